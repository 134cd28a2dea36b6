// "Enviar Pendências": the ticked orders' pending deliveries printed to PENDENCIAS.PDF and sent
// to the supplier as stored notifications or by e-mail, as the company works.
#include "PendingDeliveriesReport.h"
#include "U_Detalhe_Follow_Up.h"
#include "U_Notify.h"

#include "module/CommonRoutines.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/report/Build.h"
#include "platform/report/Output.h"
#include "platform/ui/MessageBox.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

namespace korva {

namespace {

using report::Align;
using report::Element;
using report::field;
using report::label;

// Both the file name the PDF gets inside each send's own temporary folder and the attachment name
// the notification shows, since NotificarPendencias and AbrirNotificacao take only the file name
// part of the path.
const QString pendingFile = QStringLiteral("PENDENCIAS.PDF");

// Builds a right-aligned element whose text is computed at print time by f. The summary's two uses
// ignore the int argument and read shared counters, so what prints is whatever beforePrint left in
// them.
Element expression(const QRectF &rect, const report::Font &font, std::function<QString(int)> f)
{
    Element e;
    e.kind = Element::Kind::Expression;
    e.rect = rect;
    e.font = font;
    e.align = Align::Right;
    e.compute = std::move(f);
    return e;
}

} // namespace

// The caller owns the returned definition. QRFornecedor must already be open on the orders to
// print, because the report reads it row by row and fills QRMateriais from it.
std::unique_ptr<report::Report> TF_Detalhe_Follow_up::Relatorio()
{
    return followup::pendingDeliveriesReport(*QRFornecedor, *QRMateriais);
}

// Lays out one group per ORDEM_COMPRA value of QRFornecedor: a header with the order's promised
// date, its delay and the quantity column titles, then a footer that feeds and prints that order's
// lines from QRMateriais. A summary closes the report with the order and item totals. The closures
// keep references to both queries, so the report must not outlive them.
std::unique_ptr<report::Report> followup::pendingDeliveriesReport(db::Query &QRFornecedor,
                                                                  db::Query &QRMateriais)
{
    auto r = std::make_unique<report::Report>();
    r->name = QStringLiteral("Relatorio");
    r->caption = QStringLiteral("Relação de Entregas Pendentes");
    r->margins = QMarginsF(6.35, 6.35, 6.35, 6.35);
    r->data = &QRFornecedor;
    const double width = r->printableWidth();
    const report::Font plain = report::font(9);
    const report::Font bold = report::font(9, true);
    const QString quantity = QStringLiteral("#,0.00;-#,0.00");
    const QString whole = QStringLiteral("#,0;-#,0");
    // The three quantity columns sit 30 apart, counted back from the right edge, and each field is
    // 28 wide, leaving a gap of 2. For a width of 200 they start at 110, 140 and 170, and the
    // material name gets 0 to 108.
    const double x1 = width - 90, x2 = width - 60, x3 = width - 30;

    r->pageHeader.height = 10;
    r->pageHeader.elements << label(QStringLiteral("Relação de Entregas Pendentes"),
                                    QRectF(0, 1, width, 7), report::font(16, true), Align::Center)
                           << report::hline(0, 9, width, 0.3);

    report::Group order;
    order.field = QStringLiteral("ORDEM_COMPRA");
    order.keepTogether = true;
    report::Band &head = order.header;
    head.height = 17;
    head.elements << label(QStringLiteral("Ordem Compra No:"), QRectF(0, 1, 30, 4), bold)
                  << field(QStringLiteral("ORDEM_COMPRA"), QRectF(31, 1, 30, 4), plain)
                  << label(QStringLiteral("Previsão Entrega:"), QRectF(65, 1, 30, 4), bold)
                  << field(QStringLiteral("PREVISAO_ENTREGA"), QRectF(96, 1, 25, 4), plain)
                  << label(QStringLiteral("Atraso:"), QRectF(125, 1, 14, 4), bold)
                  << field(QStringLiteral("ATRASO"), QRectF(139, 1, 15, 4), plain, Align::Right,
                           whole)
                  << report::hline(0, 6, width)
                  << label(QStringLiteral("Material"), QRectF(0, 11, 80, 4), bold)
                  << report::box(QRectF(x1, 6.5, 90, 9.5), QColor(219, 219, 219))
                  << label(QStringLiteral("Quantidade"), QRectF(x1, 6.8, 90, 4), bold,
                           Align::Center)
                  << label(QStringLiteral("Comprada"), QRectF(x1, 11, 28, 4), plain, Align::Right)
                  << label(QStringLiteral("Recebida"), QRectF(x2, 11, 28, 4), plain, Align::Right)
                  << label(QStringLiteral("Pendente"), QRectF(x3, 11, 28, 4), plain, Align::Right)
                  << report::hline(0, 16.5, width);
    // Held by shared pointer because the element that carries it is copied into the group and then
    // into the report's group list.
    auto items = std::make_shared<report::Report>();
    items->data = &QRMateriais;
    items->detail.height = 4.5;
    items->detail.elements << field(QStringLiteral("NOME"), QRectF(0, 0.3, x1 - 2, 4), plain)
                           << field(QStringLiteral("QUANTIDADE"), QRectF(x1, 0.3, 28, 4), plain,
                                    Align::Right, quantity)
                           << field(QStringLiteral("QUANTIDADE_RECEBIDA"), QRectF(x2, 0.3, 28, 4),
                                    plain, Align::Right, quantity)
                           << field(QStringLiteral("QUANTIDADE_PENDENTE"), QRectF(x3, 0.3, 28, 4),
                                    plain, Align::Right, quantity);
    Element feed;
    feed.kind = Element::Kind::SubReport;
    feed.rect = QRectF(0, 0, width, 0);
    feed.subReport = items;
    // Called with the master row whose lines should print. QRMateriais is closed first so its
    // parameters can be set again. A negative row leaves it closed, so no lines print. Each value
    // is read by row index, so QRFornecedor's own cursor is never moved while the report walks it.
    feed.feedSubReport = [&QRFornecedor, &QRMateriais](int row) {
        QRMateriais.close();
        if (row < 0)
            return;
        auto value = [&QRFornecedor, row](const char *column) {
            return QRFornecedor.valueAt(
                row, QRFornecedor.fieldByName(QString::fromLatin1(column)).index());
        };
        // The order number, year and VALOR_CONVERSAO of that row are passed as floats, whatever
        // the column types are.
        QRMateriais.paramByName(QStringLiteral("ordem_compra"))
            .setAsFloat(value("NUMERO_ORDEM_COMPRA").toDouble());
        QRMateriais.paramByName(QStringLiteral("ano_compra"))
            .setAsFloat(value("ANO_ORDEM_COMPRA").toDouble());
        QRMateriais.paramByName(QStringLiteral("valor_conversao"))
            .setAsFloat(value("VALOR_CONVERSAO").toDouble());
        QRMateriais.open();
    };
    // The lines print in the footer, so each order's items come after its header and column titles
    // and before the next order.
    order.footer.height = 1;
    order.footer.elements << feed;
    r->groups << order;

    // items bought and pending over the orders of the report, one count per order
    auto counts = std::make_shared<std::pair<qint64, qint64>>(0, 0);
    // Reset on every print, so printing again does not add onto old totals. It runs one query per
    // QRFornecedor row and counts only approved items. For example, quantities 10/10, 5/2 and 4/0
    // (bought/received) add 3 bought and 2 pending. When an order has no approved item, SUM gives
    // NULL, which is taken as 0.
    r->beforePrint = [&QRFornecedor, counts] {
        *counts = {0, 0};
        db::Query q;
        q.setSql(QStringLiteral(
            "SELECT /*PRG#1590*/ COUNT(1) COMPRADOS, SUM(CASE WHEN QUANTIDADE - "
            "QUANTIDADE_RECEBIDA > 0 THEN 1 ELSE 0 END) PENDENTES FROM KORVA_MAT.ITEM_COMPRA "
            "WHERE ANO_ORDEM_COMPRA = :ano AND NUMERO_ORDEM_COMPRA = :numero AND APROVADO = 1"));
        const int year = QRFornecedor.fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).index();
        const int number = QRFornecedor.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).index();
        for (int row = 0; row < QRFornecedor.recordCount(); ++row) {
            q.close();
            q.paramByName(QStringLiteral("ano"))
                .setAsFloat(QRFornecedor.valueAt(row, year).toDouble());
            q.paramByName(QStringLiteral("numero"))
                .setAsFloat(QRFornecedor.valueAt(row, number).toDouble());
            q.open();
            counts->first += q.field(0).asInteger();
            counts->second += q.field(1).isNull() ? 0 : q.field(1).asInteger();
        }
    };
    // Groups digits the Brazilian way: 1234 shows as "1.234".
    auto shown = [](qint64 v) { return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(v); };
    r->summary.height = 7;
    Element orders;
    orders.kind = Element::Kind::Count;
    orders.rect = QRectF(40, 1.5, 15, 4);
    orders.font = bold;
    orders.align = Align::Right;
    orders.format = whole;
    r->summary.elements << report::hline(0, 0.5, width)
                        << label(QStringLiteral("Total:"), QRectF(0, 1.5, 15, 4), bold)
                        << label(QStringLiteral("O.C.:"), QRectF(25, 1.5, 14, 4), bold) << orders
                        << label(QStringLiteral("Itens Comprados:"), QRectF(65, 1.5, 32, 4), bold)
                        << expression(QRectF(97, 1.5, 15, 4), bold,
                                      [counts, shown](int) { return shown(counts->first); })
                        << label(QStringLiteral("Itens Pendentes:"), QRectF(125, 1.5, 30, 4), bold)
                        << expression(QRectF(155, 1.5, 15, 4), bold,
                                      [counts, shown](int) { return shown(counts->second); })
                        << report::hline(0, 6.5, width);
    return r;
}

// Handles sending the ticked orders' pending deliveries. It collects the ticks, re-reads the list
// without written-off orders, checks that there is one company and a supplier e-mail, prints the
// PDF into a private folder, then either mails it or opens a notification, depending on the
// company's setting.
void TF_Detalhe_Follow_up::SpeedButton2Click()
{
    db::Query &orders = *Q_Fornecedor;
    orders.checkBrowseMode();
    const int sel = orders.fieldByName(QStringLiteral("SEL")).index();
    const int idColumn = orders.fieldByName(QStringLiteral("ID")).index();
    // The ticks are kept by ID, not by row, because unchecking ckBaixados re-reads the list. The
    // row positions can then change, but the IDs still match.
    QSet<QString> ticked;
    for (int row = 0; row < orders.recordCount(); ++row)
        if (orders.valueAt(row, sel).toInt() == 1)
            ticked << orders.valueAt(row, idColumn).toString();
    if (ticked.isEmpty()) {
        ui::messageBox(QStringLiteral("Atenção! É necessario informar uma ordem de compra."),
                       ui::Icon::Warning);
        return;
    }
    // the list is read again without the written-off orders; the ticks are the ones made
    // before, for the orders still listed (and shown so)
    const bool baixadosRemoved = ckBaixados->isChecked();
    if (baixadosRemoved)
        ckBaixados->setChecked(false);
    // the company, its mail account and the texts come from a ticked order's row, never from
    // an order of another company that happens to be listed last
    QSet<QString> companies;
    int tickedRow = -1;
    // In clause 5 is rebuilt from the DOCUMENTO of each ticked order that is still listed after
    // the re-read.
    ClearInClause(5);
    for (orders.first(); !orders.eof(); orders.next())
        if (ticked.contains(orders.fieldByName(QStringLiteral("ID")).asString())) {
            AddInClauseValue(5, orders.fieldByName(QStringLiteral("DOCUMENTO")).asString());
            companies << orders.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asString();
            // Ends on the last ticked row in list order. The list is moved back to it below, and
            // every per-send value (company, e-mail, entity, texts) is read from that row.
            tickedRow = orders.recNo();
        }
    const auto giveUp = [&](const QString &why) {
        ui::messageBox(why, ui::Icon::Warning);
        if (baixadosRemoved)
            ckBaixados->setChecked(true);
    };
    // Reached when every ticked order dropped out of the re-read list.
    if (tickedRow < 0)
        return giveUp(QStringLiteral("Atenção! É necessario informar uma ordem de compra."));
    // A set, so two ticked orders of company 1 count once and pass. One order of company 1 and one
    // of company 2 make 2, and the send is refused.
    if (companies.size() > 1)
        return giveUp(QStringLiteral("As ordens de compra marcadas são de empresas diferentes: "
                                     "envie as pendências de cada empresa separadamente."));
    orders.moveTo(tickedRow);

    // QRFornecedor takes the list's parameter values and types by name, only for the parameters it
    // also has. Reopening it makes the report cover the same selection as the list.
    QRFornecedor->close();
    for (const db::Param &p : orders.params())
        if (db::Param *target = QRFornecedor->findParam(p.name())) {
            target->setDataType(p.dataType());
            target->setValue(p.value());
        }
    QRFornecedor->open();

    // an empty address is no address (as the ERP's server reads an empty text)
    if (orders.fieldByName(QStringLiteral("E_MAIL")).asString().isEmpty()) {
        const QString name = orders.fieldByName(QStringLiteral("NOME_FORNECEDOR")).asString();
        ui::messageBox(name.isEmpty()
                           ? QStringLiteral("Não foi possível enviar o email pois não existem "
                                            "pendências a serem enviadas!")
                           : QStringLiteral("Fornecedor ") + name +
                                 QStringLiteral(", não possui e-mail, ele não receberá a ordem de "
                                                "compra!"),
                       ui::Icon::Information);
        return;
    }
    // written in a folder of this send alone, only its user may read (two sends at once never
    // mail one supplier another's file), attached by that exact path and removed with the folder
    // once the mail went or the notification was stored
    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("korva-pendencias-XXXXXX")));
    if (!folder.isValid())
        throw db::Error(QStringLiteral("Não foi possível criar a pasta temporária do arquivo %1: "
                                       "%2")
                            .arg(pendingFile, folder.errorString()));
    // The path is fixed before the PDF is written, so the mail and the notification attach this
    // exact file.
    const QString pendingPath = folder.filePath(pendingFile);
    {
        // Scoped so the definition, and the query references its closures hold, are released as
        // soon as the PDF is written.
        const std::unique_ptr<report::Report> definition = Relatorio();
        report::writePdf(*definition, pendingPath);
    }
    const QStringList attachments{pendingPath};

    // Reopened for the chosen row's company. With no settings row, or a flag other than 1, the PDF
    // is mailed instead.
    Q_Notify->close();
    Q_Notify->paramByName(QStringLiteral("CODIGO_EMPRESA"))
        .setValue(orders.fieldByName(QStringLiteral("CODIGO_EMPRESA")).value());
    Q_Notify->open();
    const bool notify =
        !Q_Notify->isEmpty() &&
        Q_Notify->fieldByName(QStringLiteral("UTILIZA_NOTIFY_FOLLOW_UP")).asInteger() == 1;
    if (!notify) {
        // The mail path gets the attachment list and whether the written-off orders were hidden
        // for this send.
        EnviarEmailPendencias(attachments, baixadosRemoved);
        return;
    }
    // a notification goes to the supplier's entity: one without it is told before anything
    if (orders.fieldByName(QStringLiteral("ID_ENTIDADE")).isNull() ||
        orders.fieldByName(QStringLiteral("ID_ENTIDADE")).asString().trimmed().isEmpty())
        return giveUp(QStringLiteral("O fornecedor ") +
                      orders.fieldByName(QStringLiteral("NOME_FORNECEDOR")).asString() +
                      QStringLiteral(" não tem entidade cadastrada: a notificação não pode ser "
                                     "gerada."));
    // The dialog runs modally inside this call, so the folder and its PDF, which are removed when
    // this method returns, still exist while the user sends the notification.
    NotificarPendencias(pendingPath);
}

// Builds one entity from the current Q_Fornecedor row, the ticked row SpeedButton2Click moved to.
// Its tags are filled from that row's columns, and the attachment tag gets the file name only, not
// the path.
void TF_Detalhe_Follow_up::NotificarPendencias(const QString &path)
{
    db::Query &row = *Q_Fornecedor;
    auto value = [&row](const char *column) {
        return row.fieldByName(QString::fromLatin1(column)).value();
    };
    TEntidade supplier;
    supplier.idEntidade = value("ID_ENTIDADE").toString();
    supplier.adicionarTag(QStringLiteral("<LISTA_ANEXO>"), QFileInfo(path).fileName());
    supplier.adicionarTag(QStringLiteral("<NUMERO_PROCESSO>"), value("PROCESSO_COMPRA"));
    supplier.adicionarTag(QStringLiteral("<NUMERO_ORDEM_COMPRA>"), value("ORDEM_COMPRA"));
    supplier.adicionarTag(QStringLiteral("<E_MAIL_COMPRADOR>"), value("E_MAIL_COMPRADOR"));
    supplier.adicionarTag(QStringLiteral("<RAZAO_SOCIAL_EMPRESA>"), value("RAZAO_SOCIAL"));
    supplier.adicionarTag(QStringLiteral("<ENDERECO_EMPRESA>"), value("ENDERECO_EMPRESA"));
    supplier.adicionarTag(QStringLiteral("<FONE_EMPRESA>"), value("FONE"));
    supplier.adicionarTag(QStringLiteral("<RAZAO_SOCIAL_FORNECEDOR>"), value("NOME_FORNECEDOR"));
    // The entity lives on this frame and is passed by pointer. That holds only because
    // AbrirNotificacao finishes, including the modal exec, before this method returns.
    AbrirNotificacao({{supplier.idEntidade.toString(), &supplier}}, path);
}

// Opens the notification dialog for the given entities, with the file at path attached when one is
// given. The dialog is owned here and deleted when exec returns.
void TF_Detalhe_Follow_up::AbrirNotificacao(const QList<QPair<QString, TEntidade *>> &entidades,
                                            const QString &path)
{
    // An empty entity list only warns; no dialog is created.
    if (entidades.isEmpty()) {
        ui::messageBox(QStringLiteral("ATENÇÃO: Não existe(m) Fornecedor(es) Selecionado(s)."),
                       ui::Icon::Warning);
        return;
    }
    const std::unique_ptr<TF_Notify> notify(new TF_Notify(this));
    notify->gerenciarNotificacoes(
        2, QStringLiteral("KORVA_MAT.PROCESSO_COMPRA"), entidades,
        Q_Fornecedor->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat(), true);
    // An empty path opens the dialog with no attachment.
    if (!path.isEmpty()) {
        TAnexo file;
        file.caminhoArquivo = path;
        file.nomeArquivo = QFileInfo(path).fileName();
        file.tamanhoArquivo = TF_Notify::getTamanhoArquivoFormatado(path);
        notify->adicionarAnexo(file, 0);
    }
    // Relies on Q_Notify still holding the company's settings row from SpeedButton2Click. The
    // subject and message are filled in only when that row names an automatic text above 0. A
    // closed or empty Q_Notify leaves them blank.
    if (Q_Notify->isActive() && !Q_Notify->isEmpty() &&
        Q_Notify->fieldByName(QStringLiteral("ID_AUTO_TEXTO_FOLLOW_UP")).asFloat() > 0) {
        notify->edtAssunto->setText(Q_Notify->fieldByName(QStringLiteral("ASSUNTO")).asString());
        notify->meMensagens->appendPlainText(
            Q_Notify->fieldByName(QStringLiteral("MENSAGEM")).asString());
    }
    notify->exec();
}

} // namespace korva
