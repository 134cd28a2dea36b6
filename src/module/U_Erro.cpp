/*
 * Shows errors to the user and, for accounting errors, the session's accounting inconsistencies.
 * TF_Erro is the error window the error hook calls: Translate keeps the raw text as the technical
 * message, asks the database for the message to display and shows it modally, with a context menu
 * that copies both texts. A text containing CTB_ONLINE takes another path: a database routine
 * runs, TF_ProcessarContabilizacaoInconsistencia lists this session's inconsistency rows in a grid
 * with a printable report, and the rows are cleared afterwards, also when something fails.
 */
#include "U_Erro.h"

#include "CommonRoutines.h"
#include "ModuleGlobals.h"

#include "framework/FrameworkServices.h"
#include "framework/U_Print_Form5.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/format/Format.h"
#include "platform/report/Build.h"
#include "platform/ui/GridView.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PrintDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korva {

namespace {

QString errorText(const std::exception &error)
{
    // A db::Error gives its own message; any other exception falls back to what(), read as UTF-8.
    if (const auto *e = dynamic_cast<const db::Error *>(&error))
        return e->message();
    return QString::fromUtf8(error.what());
}

// A plain statement on the shared connection.
void run(const QString &sql)
{
    // The result is discarded and a failure propagates to the caller.
    db::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    q.setSql(sql);
    q.open();
}

} // namespace

TF_Erro::TF_Erro(QObject *owner)
{
    // No Qt parent, so it stays a top-level dialog; its lifetime follows owner through the
    // destroyed connection below.
    setParent(nullptr);
    setObjectName(QStringLiteral("F_Erro"));
    setWindowTitle(QStringLiteral("Mensagem"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral("TF_Erro { background: white; border: 1px solid #9aa8c0; }"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    if (owner)
        connect(owner, &QObject::destroyed, this, [this] { delete this; });

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("Image1"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(40, 40));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon);
    auto *right = new QVBoxLayout();
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setStyleSheet(QStringLiteral("QPlainTextEdit { color: navy; background: white; }"));
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    right->addWidget(Memo1, 1);
    SpeedButton1 = new QPushButton(QStringLiteral("&OK"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setFlat(true);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    SpeedButton1->setStyleSheet(QStringLiteral("QPushButton { color: navy; font-weight: bold; }"));
    right->addWidget(SpeedButton1, 0, Qt::AlignRight);
    layout->addLayout(right, 1);
    resize(460, 200);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Copiarinformaestcnicas1 = PopupMenu1->addAction(QStringLiteral("Copiar informações técnicas"));
    Copiarinformaestcnicas1->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    Fechar1 = PopupMenu1->addAction(QStringLiteral("Fechar"));
    Fechar1->setObjectName(QStringLiteral("Fechar1"));
    // Return and Enter close the window; adding the action to the window makes its shortcuts work
    // without the menu being open.
    Fechar1->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    Fechar1->setShortcutContext(Qt::WindowShortcut);
    addAction(Fechar1);
    // Right-clicking the message opens the menu at the click position.
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->exec(Memo1->mapToGlobal(p)); });
    connect(SpeedButton1, &QPushButton::clicked, this,
            ui::guarded([this] { SpeedButton1Click(); }));
    connect(Fechar1, &QAction::triggered, this, ui::guarded([this] { SpeedButton1Click(); }));
    connect(Copiarinformaestcnicas1, &QAction::triggered, this,
            ui::guarded([this] { Copiarinformaestcnicas1Click(); }));
}

void TF_Erro::SpeedButton1Click()
{
    // Ends the modal loop that Translate started with exec.
    done(QDialog::Accepted);
}

QString TF_Erro::technicalInformation() const
{
    const QString memo = Memo1->toPlainText();
    // Example: memo "A" and technical text "B" give the lines "****** Mensagem Exibida ******",
    // "A", an empty line, "****** Mensagem Técnica ******", "B"; with an empty memo the first
    // heading is followed straight by the empty line.
    return QStringLiteral("****** Mensagem Exibida ******\n") +
           (memo.isEmpty() ? QString() : memo + u'\n') + u'\n' +
           QStringLiteral("****** Mensagem Técnica ******\n") + sMensagemTecnica + u'\n';
}

void TF_Erro::Copiarinformaestcnicas1Click()
{
    QApplication::clipboard()->setText(technicalInformation());
}

void TF_Erro::Translate(QObject *, const std::exception &error)
{
    const QString text = errorText(error);
    // Any text without CTB_ONLINE takes the ordinary path and shows one message.
    if (!text.contains(QStringLiteral("CTB_ONLINE"))) {
        // The raw text is kept for copying before the memo gets the database's wording.
        sMensagemTecnica = text;
        db::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.setSql(QStringLiteral("select pkg_erro_mensagem_erro(:1) mensagem from dual"));
        q.paramByName(QStringLiteral("1")).setAsString(text);
        q.open();
        // When the function returns no row the memo is empty; exec blocks until OK, Return, Enter
        // or Fechar.
        Memo1->setPlainText(q.isEmpty() ? QString()
                                        : q.fieldByName(QStringLiteral("mensagem")).asString());
        exec();
        return;
    }
    // Runs before the window is built, so the list it reads holds what this routine produced.
    run(QStringLiteral("SELECT pkg_inconsistencia_contabil_grava_inconsistencia() FROM dual"));
    // cleanUp runs on both paths: after the window closes, or before a failure is thrown on.
    auto cleanUp = [] {
        run(QStringLiteral("SELECT pkg_inconsistencia_contabil_zera_inconsistencia() FROM dual"));
        db::Query clear;
        clear.setDatabaseName(QStringLiteral("Data_Base"));
        // this session's list only: another buyer's is still on its screen
        clear.setSql(QStringLiteral(
            "DELETE FROM KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO WHERE SESSAO = SESSAO_ID()"));
        clear.exec();
    };
    try {
        // Parented to the hidden application window, which is null before the first
        // synchronisation.
        auto window =
            std::make_unique<TF_ProcessarContabilizacaoInconsistencia>(module::applicationWindow());
        // Reopened to read the rows present now; an empty list shows no window but still gets
        // cleaned up.
        window->Q_Inconsistencia->close();
        window->Q_Inconsistencia->open();
        if (!window->Q_Inconsistencia->isEmpty())
            window->exec();
    } catch (...) {
        cleanUp();
        // The original exception goes on to the caller after the clean-up.
        throw;
    }
    cleanUp();
}

// ---- accounting inconsistencies -----------------------------------------------------------------

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget *parent)
    : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    addDivider();
    B_Imprime = addToolButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                              QStringLiteral("Imprimir o relatório"));
    connect(B_Imprime, &QToolButton::clicked, this, ui::guarded([this] { B_ImprimeClick(); }));

    Q_Inconsistencia = new db::Query(this);
    Q_Inconsistencia->setObjectName(QStringLiteral("Q_Inconsistencia"));
    // Only this session's rows, by date and then kind; DESCRICAO keeps the first 250 characters
    // for the grid, while the report prints the full DESCRICAO_ERRO.
    Q_Inconsistencia->setSql(
        QStringList{QStringLiteral("SELECT i.*, substr(i.descricao_erro, 1, 250) descricao"),
                    QStringLiteral("  FROM korva_fis.inconsistencia_contabilizacao i"),
                    QStringLiteral(" WHERE i.sessao = sessao_id()"),
                    QStringLiteral(" ORDER BY i.data, i.especie")});
    // Read as a date-time for the grid and report columns.
    Q_Inconsistencia->declareField(QStringLiteral("DATA"), db::FieldType::DateTime);
    DS_Inconsistencia = new ui::DataSource(Q_Inconsistencia, this);
    DS_Inconsistencia->setObjectName(QStringLiteral("DS_Inconsistencia"));
    cxGrid1 = new ui::GridView(clientArea());
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setReadOnly(true);
    cxGrid1->setDataSource(DS_Inconsistencia);
    cxGrid1->setColumns({{"cxGrid1Empresa", "CODIGO_EMPRESA", "Empresa"},
                         {"cxGrid1Data", "DATA", "Data"},
                         {"cxGrid1Chave", "CHAVE", "Chave"},
                         {"cxGrid1Especie", "ESPECIE", "Espécie"},
                         {"cxGrid1Documento", "DOCUMENTO", "Documento"},
                         {"cxGrid1Descricao", "DESCRICAO", "Descrição"}});
    // The footer counts the rows under the company column.
    cxGrid1->setFooter({{"cxGrid1Empresa", ui::GridView::FooterItem::Kind::Count, "Total:,0"}});
    clientLayout()->addWidget(cxGrid1);
    PrintDialog1 = new ui::PrintDialog(this);
    PrintDialog1->setObjectName(QStringLiteral("PrintDialog1"));
    // The report is built before FormCreate fills the texts its header shows.
    buildReport();
    resize(820, 420);
    FormCreate();
    Q_Inconsistencia->open();
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate()
{
    TF_Single_Form5::FormCreate();
    // GetDefaultCompany's int is widened to the double CompanyNameOrAll takes.
    sEmpresaContabil = CompanyNameOrAll(GetDefaultCompany());
    // Both ends are the server's current date, so the period names a single day; the server time
    // is read twice.
    sPeriodoContabil = format::dateText(GetServerDateTime().date()) + QStringLiteral(" a ") +
                       format::dateText(GetServerDateTime().date());
}

void TF_ProcessarContabilizacaoInconsistencia::buildReport()
{
    using namespace report;
    Relatorio.name = QStringLiteral("Relatorio");
    Relatorio.caption = QStringLiteral("Relação Inconsistências Contabilização");
    Relatorio.data = Q_Inconsistencia;
    Relatorio.margins = QMarginsF(6.35, 6.35, 6.35, 19.05);
    Relatorio.beforePrint = [this] { RelatorioBeforePrint(); };
    // The printable width follows from the margins; full-width lines and the last column are laid
    // out against it.
    const double width = Relatorio.printableWidth();
    // the columns: company, date, key, kind, document, then the description to the right edge
    const double x[] = {0, 16, 44, 64, 86, 112};
    const Font heading = report::font(8, true);
    Band &header = Relatorio.pageHeader;
    header.height = 30;
    header.elements
        << label(QStringLiteral("Relação Inconsistências Contabilização"), QRectF(0, 1, width, 7),
                 report::font(14, true), Align::Right)
        << hline(0, 10, width, 0.4)
        << label(QStringLiteral("Empresa:"), QRectF(0, 12, 16, 4.5), report::font(9, false, true))
        << label(QString(), QRectF(16, 12, width - 16, 4.5), report::font(9, false, true),
                 Align::Left, QStringLiteral("pplbEmpresa"))
        << label(QStringLiteral("Período:"), QRectF(0, 17, 16, 4.5), report::font(9, false, true))
        << label(QString(), QRectF(16, 17, width - 16, 4.5), report::font(9, false, true),
                 Align::Left, QStringLiteral("pplbPeriodo"))
        << hline(0, 23.5, width, 0.2);
    const QStringList titles{QStringLiteral("Empresa"),   QStringLiteral("Data"),
                             QStringLiteral("Chave"),     QStringLiteral("Espécie"),
                             QStringLiteral("Documento"), QStringLiteral("Descrição")};
    for (int i = 0; i < titles.size(); ++i) {
        // Each title runs from its column's edge to 2 before the next; the last runs to the page
        // width. Example: title 1 spans 16 to 42, width 26, the same as the DATA field below;
        // title 0 spans 0 to 14, matching the company field.
        const double right = i + 1 < titles.size() ? x[i + 1] - 2 : width;
        // Company and key are right-aligned, as their detail fields are.
        header.elements << label(titles[i], QRectF(x[i], 24.5, right - x[i], 4), heading,
                                 i == 0 || i == 2 ? Align::Right : Align::Left);
    }
    header.elements << hline(0, 29.3, width, 0.2);

    const Font text = report::font(8);
    Band &detail = Relatorio.detail;
    detail.height = 4.2;
    detail.elements << field(QStringLiteral("CODIGO_EMPRESA"), QRectF(x[0], 0.4, 14, 3.6), text,
                             Align::Right)
                    << field(QStringLiteral("DATA"), QRectF(x[1], 0.4, 26, 3.6), text)
                    << field(QStringLiteral("CHAVE"), QRectF(x[2], 0.4, 18, 3.6), text,
                             Align::Right)
                    << field(QStringLiteral("ESPECIE"), QRectF(x[3], 0.4, 20, 3.6), text)
                    << field(QStringLiteral("DOCUMENTO"), QRectF(x[4], 0.4, 24, 3.6), text);
    Element description =
        field(QStringLiteral("DESCRICAO_ERRO"), QRectF(x[5], 0.4, width - x[5], 3.6), text);
    description.wordWrap = true; // the band grows with the whole description
    // Not clipped, so wrapped lines are not cut at the 3.6 height.
    description.clip = false;
    detail.elements << description;

    Band &footer = Relatorio.pageFooter;
    footer.height = 6;
    footer.elements
        << hline(0, 0.5, width, 0.3)
        << label(productName(), QRectF(0, 1.5, 100, 4), report::font(9))
        << label(QStringLiteral("Emissão:"), QRectF(width - 70, 1.5, 15, 4), report::font(9))
        << printedAt(QRectF(width - 55, 1.5, 22, 4), report::font(9), QStringLiteral("dd/MM/yyyy"))
        << label(QStringLiteral("Pag.:"), QRectF(width - 28, 1.5, 10, 4), report::font(9))
        << pageNumber(QRectF(width - 18, 1.5, 18, 4), report::font(9));
}

void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint()
{
    // Fills the two empty header labels by the names buildReport gave them, with the texts
    // FormCreate worked out.
    Relatorio.element(QStringLiteral("pplbEmpresa"))->text = sEmpresaContabil;
    Relatorio.element(QStringLiteral("pplbPeriodo"))->text = sPeriodoContabil;
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick()
{
    // The user picks the printer in the dialog before the report is printed.
    printReport(*PrintDialog1, Relatorio);
}

} // namespace korva
