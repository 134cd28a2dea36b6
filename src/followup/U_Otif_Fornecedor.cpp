/*
 * Builds a read-only dialog that explains a supplier's delivery score for one period and scope.
 * The constructor computes the score once with otif::score and lays out a table of counts, one
 * column for the original promise and one for the current promise, with the OTIF figures on the
 * last row. Below the table is a grid of orders, fed by a query whose SQL and parameters also come
 * from otif for the same period and scope. Everything is built and the query is opened inside the
 * constructor, so the dialog needs no further calls before it is shown.
 */
#include "U_Otif_Fornecedor.h"

#include "platform/db/Query.h"
#include "platform/format/Format.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/GridView.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace korva {

namespace otif = followup::otif;

TF_Otif_Fornecedor::TF_Otif_Fornecedor(const otif::Period &period, const otif::Scope &scope,
                                       const QString &supplierName, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("F_Otif_Fornecedor"));
    setWindowTitle(QStringLiteral("Entregas no Prazo e Completas - %1").arg(supplierName));
    const otif::Score score = otif::score(period, scope);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Itens com previsão de entrega de %1 a %2, já vencida")
                       .arg(format::dateText(period.from), format::dateText(period.to)),
                   this));
    auto *counts = new QGridLayout();
    counts->addWidget(new QLabel(QStringLiteral("<b>Previsão Original</b>"), this), 0, 1,
                      Qt::AlignRight);
    counts->addWidget(new QLabel(QStringLiteral("<b>Previsão Atual</b>"), this), 0, 2,
                      Qt::AlignRight);
    // Each row pairs a caption with a pointer to an int member of otif::Counts, so one loop reads
    // the same member from both score.original and score.current; adding an entry here adds it to
    // both columns.
    const QList<std::pair<QString, int otif::Counts::*>> rows{
        {QStringLiteral("Itens devidos"), &otif::Counts::due},
        {QStringLiteral("Completos no prazo"), &otif::Counts::onTime},
        {QStringLiteral("Completos com atraso"), &otif::Counts::late},
        {QStringLiteral("Incompletos, ordem baixada"), &otif::Counts::shortLines},
        {QStringLiteral("Ainda pendentes, vencidos"), &otif::Counts::openOverdue},
        {QStringLiteral("Sem data de recebimento (fora da conta)"), &otif::Counts::unknown}};
    // Row 0 holds the column headings, so the counts start at row 1. After the loop, line is the
    // row just below the last count, which is where the OTIF row goes.
    int line = 1;
    for (const auto &[caption, member] : rows) {
        counts->addWidget(new QLabel(caption, this), line, 0);
        counts->addWidget(new QLabel(QString::number(score.original.*member), this), line, 1,
                          Qt::AlignRight);
        counts->addWidget(new QLabel(QString::number(score.current.*member), this), line, 2,
                          Qt::AlignRight);
        ++line;
    }
    counts->addWidget(new QLabel(QStringLiteral("<b>OTIF</b>"), this), line, 0);
    lblOtifOriginal = new QLabel(otif::text(score.original), this);
    lblOtifOriginal->setObjectName(QStringLiteral("lblOtifOriginal"));
    lblOtifAtual = new QLabel(otif::text(score.current), this);
    lblOtifAtual->setObjectName(QStringLiteral("lblOtifAtual"));
    for (QLabel *label : {lblOtifOriginal, lblOtifAtual})
        label->setStyleSheet(QStringLiteral("QLabel { color: navy; font-weight: bold; }"));
    counts->addWidget(lblOtifOriginal, line, 1, Qt::AlignRight);
    counts->addWidget(lblOtifAtual, line, 2, Qt::AlignRight);
    // Only the caption column stretches, so the two number columns stay narrow and right-aligned.
    counts->setColumnStretch(0, 1);
    layout->addLayout(counts);

    layout->addWidget(new QLabel(QStringLiteral("Ordens que reduziram o índice"), this));
    Q_Ordens = new db::Query(this);
    Q_Ordens->setObjectName(QStringLiteral("Q_Ordens"));
    Q_Ordens->setSql(otif::ordersSql());
    Q_Ordens->declareField(QStringLiteral("PROMESSA_ORIGINAL"), db::FieldType::Date);
    Q_Ordens->declareField(QStringLiteral("PROMESSA_ATUAL"), db::FieldType::Date);
    // The query is bound with the same period and scope as the score, so the listed orders match
    // the counts above.
    otif::bindParameters(*Q_Ordens, period, scope);
    DS_Ordens = new ui::DataSource(Q_Ordens, this);
    cxGridOrdens = new ui::GridView(this);
    cxGridOrdens->setObjectName(QStringLiteral("cxGridOrdens"));
    cxGridOrdens->setReadOnly(true);
    cxGridOrdens->setDataSource(DS_Ordens);
    cxGridOrdens->setColumns(
        {{"cxGridOrdensOrdem", "ORDEM_COMPRA", "Ordem Compra"},
         {"cxGridOrdensDocumento", "NUMERO_ORDEM", "Documento"},
         {"cxGridOrdensPrevOriginal", "PROMESSA_ORIGINAL", "Prev. Original"},
         {"cxGridOrdensPrevAtual", "PROMESSA_ATUAL", "Prev. Atual"},
         {"cxGridOrdensForaOriginal", "FORA_ORIGINAL", "Itens fora (Original)"},
         {"cxGridOrdensForaAtual", "FORA_ATUAL", "Itens fora (Atual)"}});
    // Stretch factor 1 gives the grid all the extra height of the dialog.
    layout->addWidget(cxGridOrdens, 1);
    // The query is opened only after its SQL, date fields and parameters are set and the grid is
    // attached to its data source.
    Q_Ordens->open();
    resize(720, 480);
}

} // namespace korva
