/*
 * Builds two pending purchase order reports, one line per order and one line per item, and opens
 * them on the data chosen. The constructor creates one query per report and declares the column
 * types. It then builds each report's bands once: page header and footer, group headers and
 * totals, detail and summary. open() reopens the chosen query with new parameters, stores the
 * situation and, for the synthetic report, reloads how often each supplier's promised dates moved.
 * beforePrint, reached through the lambda that addPageBands installs, loads the logo and ticks the
 * situation boxes through the Header passed to it. Both reports read their Header by reference
 * while printing, so the object must outlive any print.
 */
#include "PendingOrdersReports.h"

#include "FollowUpSql.h"

#include "framework/FrameworkServices.h"
#include "platform/db/Query.h"
#include "platform/report/Build.h"

namespace korva::followup {

namespace {

using report::Align;
using report::Band;
using report::box;
using report::Element;
using report::field;
using report::label;

// Two decimals with thousands grouping, and a leading minus for negatives; the quantity columns
// use it as well as the values.
const QString money = QStringLiteral("#,0.00;-#,0.00");
const QColor headingFill(226, 226, 226);

// Positions in Report::groups. addPageBands appends company, supplier and situation in that order,
// and buildAnalitico appends the order group fourth, so changing either order misdirects every
// r.groups[...] below.
enum GroupIndex { CompanyGroup = 0, SupplierGroup = 1, SituationGroup = 2, OrderGroup = 3 };

// A column of a report's body: its title in the column header, its field in the detail, and
// whether the totals add it up.
struct Column
{
    // Width and position share the QRectF units of the bands. x stays 0 until placeColumns runs,
    // and a column is totalled only when summed is set.
    Column(QString title, QString field, double width, Align align = Align::Left,
           QString format = QString(), bool summed = false)
        : title(std::move(title)), field(std::move(field)), width(width), align(align),
          format(std::move(format)), summed(summed)
    {}
    QString title;
    QString field;
    double width;
    Align align;
    QString format;
    bool summed;
    // Left edge of the column, written by placeColumns; the titles, details and totals all place
    // themselves from it.
    double x = 0;
};

void placeColumns(QList<Column> &columns)
{
    double x = 0;
    for (Column &c : columns) {
        c.x = x;
        x += c.width + 1.2;
    }
}

// The field must belong to one of the columns: no fallback column is returned when it does not.
const Column &columnOf(const QList<Column> &columns, const QString &field)
{
    for (const Column &c : columns)
        if (c.field == field)
            return c;
    Q_UNREACHABLE();
}

// The titles of the columns, on a shaded strip with a rule under it.
void addColumnTitles(Band &band, const QList<Column> &columns, const report::Font &font,
                     double width, double top)
{
    // The shaded strip runs from top down to the rule 0.6 above the band's bottom. The titles are
    // placed 4.2 above the bottom, so they stay at the foot of the band whatever top is.
    const double h = band.height - top;
    band.elements << box(QRectF(0, top, width, h - 0.6), headingFill);
    for (const Column &c : columns)
        band.elements << label(c.title, QRectF(c.x, band.height - 4.2, c.width, 3.5), font,
                               c.align);
    band.elements << report::hline(0, band.height - 0.6, width, 0.3);
}

// A totals line: its caption at the left, the count (when asked) under one column and the sums
// under theirs, a rule above the sums.
void addTotals(Band &band, const QList<Column> &columns, const report::Font &font, int scope,
               const Element &caption, const QString &countUnder)
{
    // scope is the group index whose rows are added up, or -1 for the whole report. An empty
    // Element caption, as in the analytic order footer, adds nothing visible.
    band.elements << caption;
    // first starts at -1 so that the first column totalled or counted sets the rule's left edge.
    // In the synthetic report the count sits under PREVISAO_ENTREGA (x 85) and the last sum under
    // QUANTIDADE_PENDENTE (x 183, width 20), so the rule runs from 85 with width 118.
    double first = -1;
    double last = 0;
    for (const Column &c : columns) {
        const bool count = c.field == countUnder;
        if (!c.summed && !count)
            continue;
        Element e;
        // The count column shows the number of rows in scope with no field and no format. Summed
        // columns print their own field in their own format.
        e.kind = count ? Element::Kind::Count : Element::Kind::Sum;
        e.field = count ? QString() : c.field;
        e.rect = QRectF(c.x, 0.8, c.width, 3.5);
        e.font = font;
        e.align = Align::Right;
        e.format = count ? QString() : c.format;
        e.scope = scope;
        band.elements << e;
        if (first < 0)
            first = c.x;
        last = c.x + c.width;
    }
    band.elements << report::hline(first, 0.3, last - first, 0.15);
}

// A text worked out while printing: compute receives the current data row and returns what to
// show.
Element expression(const QRectF &rect, const report::Font &font,
                   std::function<QString(int)> compute)
{
    Element e;
    e.kind = Element::Kind::Expression;
    e.rect = rect;
    e.font = font;
    e.compute = std::move(compute);
    return e;
}

} // namespace

// The queries are children of this object, so they are deleted with it. Both reports point at
// them, which is why they are made and typed before buildSintetico and buildAnalitico run.
PendingOrdersReports::PendingOrdersReports(QObject *parent) : QObject(parent)
{
    Q_Sintetico = new db::Query(this);
    Q_Sintetico->setObjectName(QStringLiteral("Q_Sintetico"));
    Q_Sintetico->setSql(sinteticoSql());
    Q_Analitico = new db::Query(this);
    Q_Analitico->setObjectName(QStringLiteral("Q_Analitico"));
    Q_Analitico->setSql(analiticoSql());
    // Columns both statements return, typed alike so that dates, delays and quantities format the
    // same in both reports.
    for (db::Query *q : {Q_Sintetico, Q_Analitico}) {
        for (const char *date : {"DATA_EMISSAO", "PREVISAO_ENTREGA", "DATA_BAIXA"})
            q->declareField(QLatin1String(date), db::FieldType::Date);
        q->declareField(QStringLiteral("ATRASO"), db::FieldType::Integer);
        q->declareField(QStringLiteral("CODIGO_EMPRESA"), db::FieldType::Integer);
        for (const char *number : {"VALOR_TOTAL", "QUANTIDADE_RECEBIDA", "QUANTIDADE_PENDENTE",
                                   "QUANTIDADE_RECEBIDA_SOLICITADA"})
            q->declareField(QLatin1String(number), db::FieldType::Float);
    }
    // Only the synthetic statement has the original promise and the pending value. Only the
    // analytic one, below, has the item amounts.
    Q_Sintetico->declareField(QStringLiteral("PREVISAO_ENTREGA_ORIGINAL"), db::FieldType::Date);
    Q_Sintetico->declareField(QStringLiteral("VALOR_PENDENTE"), db::FieldType::Float);
    for (const char *number :
         {"QUANTIDADE", "VALOR_UNITARIO", "VALOR_IPI", "TOTAL", "UNITARIO_INDICE", "TOTAL_INDICE"})
        Q_Analitico->declareField(QLatin1String(number), db::FieldType::Float);
    buildSintetico();
    buildAnalitico();
}

// The query is closed before its parameters change and then reopened. The returned reference is to
// a member report, which stays valid as long as this object.
report::Report &PendingOrdersReports::open(bool analytic, double company, double supplier,
                                           int situation)
{
    db::Query &q = analytic ? *Q_Analitico : *Q_Sintetico;
    q.close();
    q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(company);
    q.paramByName(QStringLiteral("FORNECEDOR")).setAsFloat(supplier);
    q.paramByName(QStringLiteral("SITUACAO")).setAsFloat(situation);
    q.open();
    // Kept for beforePrint, which ticks the box matching this value on every printed header.
    m_situation = situation;
    // the promises moved per supplier, from the history the database keeps of them
    m_promiseMoves.clear();
    // Only the synthetic report shows the moves line, so for the analytic report the map is left
    // empty.
    if (!analytic) {
        db::Query moves;
        moves.setSql(QStringLiteral(
            "SELECT /*PRG#1640*/ O.CODIGO_FORNECEDOR, COUNT(*) ALTERACOES FROM "
            "KORVA_MAT.ORDEM_COMPRA_PREVISAO_HIST H JOIN KORVA_MAT.ORDEM_COMPRA O ON "
            "O.ANO_ORDEM_COMPRA = H.ANO_ORDEM_COMPRA AND O.NUMERO_ORDEM_COMPRA = "
            "H.NUMERO_ORDEM_COMPRA WHERE H.DATA_ALTERACAO >= add_days(trunc_date(sysdate()), "
            "-365) AND (:EMPRESA = 0 OR O.CODIGO_EMPRESA = :EMPRESA) AND O.CODIGO_EMPRESA IN "
            "(SELECT CODIGO_EMPRESA FROM KORVA.EMPRESAS_PERMITIDAS) AND (:FORNECEDOR = 0 OR "
            "O.CODIGO_FORNECEDOR = :FORNECEDOR) GROUP BY O.CODIGO_FORNECEDOR"));
        moves.paramByName(QStringLiteral("EMPRESA")).setAsFloat(company);
        moves.paramByName(QStringLiteral("FORNECEDOR")).setAsFloat(supplier);
        moves.open();
        // Column 0 is the supplier code and column 1 its count. A supplier with no history gets no
        // entry and reads as 0 through QHash::value.
        for (moves.first(); !moves.eof(); moves.next())
            m_promiseMoves.insert(moves.field(0).asInteger(), moves.field(1).asInteger());
    }
    return analytic ? ppRelAnalitico : ppRelSintetico;
}

// Closes both queries whichever report was opened; reopening goes through open() again.
void PendingOrdersReports::close()
{
    Q_Sintetico->close();
    Q_Analitico->close();
}

// logoLoaded is never reset here, so the first print settles the logo. Later prints reuse that
// image, or go without one if no logo service was there the first time.
void PendingOrdersReports::beforePrint(report::Report &report, Header &header)
{
    // the logo once per report; a failure leaves the header without it, silently
    Element *logo = report.element(QStringLiteral("ppImage1"));
    if (logo && logo->visible && !header.logoLoaded) {
        header.logoLoaded = true;
        if (frameworkServices().companyLogo)
            header.logo = frameworkServices().companyLogo();
    }
    // Ticks only the box whose index equals the situation (0 Vencidas, 1 Abertas, 2 Ambas, as in
    // the Situation enum). Any other value leaves all three blank.
    for (int i = 0; i < 3; ++i)
        header.ticked[size_t(i)] = m_situation == i;
}

void PendingOrdersReports::addPageBands(report::Report &r, Header &header, const QString &title)
{
    // Orientation and margins come first, because printableWidth below depends on both.
    r.orientation = QPageLayout::Landscape;
    r.margins = QMarginsF(6.35, 6.35, 6.35, 6.35);
    // r and header are members of this object, so the captured references hold for as long as the
    // reports can print.
    r.beforePrint = [this, &r, &header] { beforePrint(r, header); };
    const double width = r.printableWidth();

    Band &top = r.pageHeader;
    top.name = QStringLiteral("ppHeaderBand1");
    top.height = 24;
    Element logo;
    logo.kind = Element::Kind::Image;
    logo.name = QStringLiteral("ppImage1");
    logo.rect = QRectF(0, 0, 34, 13);
    // Read at print time, after beforePrint has had the chance to fill header.logo.
    logo.image = [&header] { return header.logo; };
    top.elements << logo;
    top.elements << label(title, QRectF(40, 2, width - 40, 8), report::font(16, true), Align::Right,
                          QStringLiteral("ppTitulo"))
                 << report::hline(0, 14.5, width, 0.4);
    const report::Font small = report::font(7, false, true);
    top.elements << label(QStringLiteral("Empresa:"), QRectF(0, 16, 15, 3.5), small)
                 << field(QStringLiteral("CABECALHO_EMPRESA"), QRectF(15, 16, 150, 3.5), small)
                 << label(QStringLiteral("Fornecedor:"), QRectF(0, 19.8, 15, 3.5), small)
                 << field(QStringLiteral("FORNECEDOR"), QRectF(15, 19.8, 150, 3.5), small);
    const QStringList boxes{QStringLiteral("Vencidas"), QStringLiteral("Abertas"),
                            QStringLiteral("Ambas")};
    for (int i = 0; i < boxes.size(); ++i) {
        Element check;
        check.kind = Element::Kind::CheckBox;
        check.name = QStringLiteral("ppCheckBox%1").arg(i + 1);
        check.text = boxes[i];
        // The three boxes are right-aligned, 22 apart and 21 wide: x = width-66, width-44 and
        // width-22. The last one ends 1 short of the right edge.
        check.rect = QRectF(width - 66 + i * 22, 17.5, 21, 4);
        check.font = report::font(7);
        // i is captured by value, so each box reads its own slot of header.ticked.
        check.checked = [&header, i] { return header.ticked[size_t(i)]; };
        top.elements << check;
    }

    Band &foot = r.pageFooter;
    foot.name = QStringLiteral("ppFooterBand1");
    foot.height = 6;
    const report::Font footFont = report::font(7);
    foot.elements << report::hline(0, 0.5, width, 0.3)
                  << label(korva::productName(), QRectF(0, 1.8, 90, 3.5), footFont)
                  << field(QStringLiteral("USUARIO"), QRectF(100, 1.8, 60, 3.5), footFont);
    foot.elements << label(QStringLiteral("Emissão:"), QRectF(width - 80, 1.8, 13, 3.5), footFont);
    foot.elements << report::printedAt(QRectF(width - 67, 1.8, 28, 3.5), footFont,
                                       QStringLiteral("dd/MM/yyyy HH:mm"))
                  << label(QStringLiteral("Pag.:"), QRectF(width - 30, 1.8, 10, 3.5), footFont)
                  << report::pageNumber(QRectF(width - 20, 1.8, 20, 3.5), footFont);

    // company, supplier, situation: each kept on one page where it can be
    for (const char *name : {"CODIGO_EMPRESA", "NOME_FORNECEDOR", "SITUACAO"}) {
        report::Group g;
        g.field = QLatin1String(name);
        r.groups << g;
    }
}

void PendingOrdersReports::buildSintetico()
{
    report::Report &r = ppRelSintetico;
    r.name = QStringLiteral("ppRelSintetico");
    r.caption = QStringLiteral("Relação de Ordens de Compra Vencida/Abertas (Sintético)");
    r.data = Q_Sintetico;
    // addPageBands has to run before r.groups is indexed below, because it is what creates the
    // groups.
    addPageBands(r, m_sinteticoHeader, r.caption);
    const double width = r.printableWidth();
    QList<Column> columns{
        {QStringLiteral("Empresa"), QStringLiteral("CODIGO_EMPRESA"), 11, Align::Right},
        {QStringLiteral("O. Compra"), QStringLiteral("ORDEM_COMPRA"), 19},
        {QStringLiteral("Emissão"), QStringLiteral("DATA_EMISSAO"), 14},
        {QStringLiteral("Processo Compra"), QStringLiteral("PROCESSO_COMPRA"), 21},
        {QStringLiteral("Original"), QStringLiteral("PREVISAO_ENTREGA_ORIGINAL"), 14},
        {QStringLiteral("Atual"), QStringLiteral("PREVISAO_ENTREGA"), 14},
        {QStringLiteral("Atraso"), QStringLiteral("ATRASO"), 10, Align::Right},
        {QStringLiteral("Vlt. Total"), QStringLiteral("VALOR_TOTAL"), 24, Align::Right, money,
         true},
        {QStringLiteral("Vlr. Pendente"), QStringLiteral("VALOR_PENDENTE"), 24, Align::Right, money,
         true},
        {QStringLiteral("Qtde Recebida"), QStringLiteral("QUANTIDADE_RECEBIDA"), 20, Align::Right,
         money, true},
        {QStringLiteral("Qtde Pendente"), QStringLiteral("QUANTIDADE_PENDENTE"), 20, Align::Right,
         money, true},
        {QStringLiteral("Observação"), QStringLiteral("OBSERVACAO_FOLLOWUP"), 0},
    };
    placeColumns(columns);
    // Observação is declared with width 0 and receives whatever is left after placing: its x is
    // 204.2, so its width is the printable width minus 204.2.
    columns.last().width = width - columns.last().x;
    const report::Font text = report::font(7);
    const report::Font bold = report::font(7, true);

    // The column titles sit in the company group's header, so they repeat at the start of each
    // company.
    Band &titles = r.groups[CompanyGroup].header;
    titles.height = 9;
    addColumnTitles(titles, columns, bold, width, 0.5);
    const Column &original = columnOf(columns, QStringLiteral("PREVISAO_ENTREGA_ORIGINAL"));
    const Column &atual = columnOf(columns, QStringLiteral("PREVISAO_ENTREGA"));
    // A caption spanning Original and Atual, from x 69.8 to 99 (width 29.2), with a thin rule
    // under it and the column titles below.
    titles.elements << label(QStringLiteral("Prev. Entrega"),
                             QRectF(original.x, 0.9, atual.x + atual.width - original.x, 3.5), bold,
                             Align::Center)
                    << report::hline(original.x, 4.3, atual.x + atual.width - original.x, 0.15);

    Band &supplier = r.groups[SupplierGroup].header;
    supplier.height = 5;
    supplier.elements << label(QStringLiteral("Fornecedor:"), QRectF(0, 1, 18, 3.5), bold)
                      << field(QStringLiteral("NOME_FORNECEDOR"), QRectF(18, 1, 160, 3.5), bold);
    Band &supplierTotals = r.groups[SupplierGroup].footer;
    // 9.5 high, to hold the totals line at 0.8 and the promise moves line at 5.2 under it.
    supplierTotals.height = 9.5;
    addTotals(supplierTotals, columns, bold, SupplierGroup,
              label(QStringLiteral("Total Fornecedor"), QRectF(0, 0.8, 60, 3.5), bold),
              QStringLiteral("PREVISAO_ENTREGA"));
    // how often the supplier's promises moved (the code leads NOME_FORNECEDOR: "100 - Name")
    Element moves;
    moves.kind = Element::Kind::Expression;
    moves.name = QStringLiteral("ppAlteracoesPrevisao");
    moves.rect = QRectF(0, 5.2, 160, 3.5);
    moves.font = report::font(7, false, true);
    moves.compute = [this](int row) {
        // A negative row gives an empty text rather than reading the query.
        if (row < 0)
            return QString();
        const QString name =
            Q_Sintetico
                ->valueAt(row, Q_Sintetico->fieldByName(QStringLiteral("NOME_FORNECEDOR")).index())
                .toString();
        // The text before the first " - " is taken as the code. A name without that separator, or
        // with no number before it, gives 0, and the line then shows the count kept for code 0,
        // normally 0.
        const qint64 code = name.section(QStringLiteral(" - "), 0, 0).trimmed().toLongLong();
        return QStringLiteral("Previsões de entrega alteradas nos últimos 12 meses: %1")
            .arg(m_promiseMoves.value(code));
    };
    supplierTotals.elements << moves;

    Band &situation = r.groups[SituationGroup].header;
    situation.height = 4.5;
    situation.elements << field(QStringLiteral("SITUACAO"), QRectF(2, 0.6, 60, 3.5),
                                report::font(7, true, true));
    Band &situationTotals = r.groups[SituationGroup].footer;
    situationTotals.height = 5.5;
    addTotals(
        situationTotals, columns, bold, SituationGroup,
        field(QStringLiteral("SITUACAO"), QRectF(2, 0.8, 60, 3.5), report::font(7, true, true)),
        QStringLiteral("PREVISAO_ENTREGA"));

    Band &detail = r.detail;
    detail.name = QStringLiteral("ppDetailBand1");
    detail.height = 3.6;
    for (const Column &c : columns) {
        Element e = field(c.field, QRectF(c.x, 0.3, c.width, 3.2), text, c.align, c.format);
        if (c.field == QStringLiteral("OBSERVACAO_FOLLOWUP")) {
            // Clipping is turned off so that the wrapped note can grow beyond the 3.2 the other
            // fields get.
            e.wordWrap = true; // the line grows with the note
            e.clip = false;
        }
        detail.elements << e;
    }

    Band &summary = r.summary;
    summary.name = QStringLiteral("ppSummaryBand1");
    summary.height = 7;
    // Scope -1 adds up every row of the report. The final rule at 6 closes the last page's data.
    addTotals(summary, columns, bold, -1,
              label(QStringLiteral("Total"), QRectF(0, 0.8, 60, 3.5), bold),
              QStringLiteral("PREVISAO_ENTREGA"));
    summary.elements << report::hline(0, 6, width, 0.4);
}

void PendingOrdersReports::buildAnalitico()
{
    report::Report &r = ppRelAnalitico;
    r.name = QStringLiteral("ppRelAnalitico");
    r.caption = QStringLiteral("Relação de Ordem de Compra Vencida/Aberta (Analítico)");
    r.data = Q_Analitico;
    addPageBands(r, m_analiticoHeader, r.caption);
    // A fourth group, per purchase order, appended after the page groups, so it lands at
    // OrderGroup.
    report::Group order;
    order.field = QStringLiteral("ORDEM_COMPRA");
    r.groups << order;
    const double width = r.printableWidth();
    QList<Column> columns{
        {QStringLiteral("Empresa"), QStringLiteral("CODIGO_EMPRESA"), 11, Align::Right},
        {QStringLiteral("O. Compra"), QStringLiteral("ORDEM_COMPRA"), 18},
        {QStringLiteral("Emissão"), QStringLiteral("DATA_EMISSAO"), 15},
        {QStringLiteral("Prev. Entrega"), QStringLiteral("PREVISAO_ENTREGA"), 20},
        {QStringLiteral("Material"), QStringLiteral("MATERIAL"), 0},
        {QStringLiteral("Qtde"), QStringLiteral("QUANTIDADE"), 17, Align::Right, money, true},
        {QStringLiteral("Und"), QStringLiteral("UNIDADE_MEDIDA"), 8},
        {QStringLiteral("Recebido"), QStringLiteral("QUANTIDADE_RECEBIDA"), 17, Align::Right, money,
         true},
        {QStringLiteral("Unit."), QStringLiteral("VALOR_UNITARIO"), 21, Align::Right,
         QStringLiteral("#,0.000000")},
        {QStringLiteral("Valor IPI"), QStringLiteral("VALOR_IPI"), 18, Align::Right, money, true},
        {QStringLiteral("Total"), QStringLiteral("TOTAL"), 22, Align::Right, money, true},
        {QStringLiteral("Unit. Indice"), QStringLiteral("UNITARIO_INDICE"), 19, Align::Right,
         money},
        {QStringLiteral("Total Indice"), QStringLiteral("TOTAL_INDICE"), 22, Align::Right, money,
         true},
    };
    // the material takes what the other columns leave
    double others = 0;
    // The sum includes Material's own 0 width plus a 1.2 gap for each of the 13 columns, so the
    // other widths (208) and the gaps (15.6) give others = 223.6. The last column then ends 1.2
    // short of the printable width.
    for (const Column &c : std::as_const(columns))
        others += c.width + 1.2;
    // Material is found by position, so the list's order must keep it fifth. The width is set
    // before placeColumns so that the columns after it are placed from its new width.
    columns[4].width = width - others;
    placeColumns(columns);
    const report::Font text = report::font(8);
    const report::Font bold = report::font(8, true);

    Band &titles = r.groups[CompanyGroup].header;
    titles.height = 6;
    addColumnTitles(titles, columns, bold, width, 0.5);

    Band &supplier = r.groups[SupplierGroup].header;
    supplier.height = 5.5;
    supplier.elements << label(QStringLiteral("Fornecedor:"), QRectF(0, 1, 20, 4), bold)
                      << field(QStringLiteral("NOME_FORNECEDOR"), QRectF(20, 1, 160, 4), bold);
    Band &supplierTotals = r.groups[SupplierGroup].footer;
    supplierTotals.height = 6;
    addTotals(supplierTotals, columns, bold, SupplierGroup,
              label(QStringLiteral("Total Fornecedor"), QRectF(0, 0.8, 60, 4), bold), QString());

    Band &situation = r.groups[SituationGroup].header;
    situation.height = 5;
    situation.elements << field(QStringLiteral("SITUACAO"), QRectF(2, 0.6, 60, 4),
                                report::font(8, true, true));
    Band &situationTotals = r.groups[SituationGroup].footer;
    situationTotals.height = 5.5;
    // The query pointer is captured on its own, so the caption does not depend on this while
    // printing.
    db::Query *data = Q_Analitico;
    addTotals(situationTotals, columns, bold, SituationGroup,
              expression(QRectF(2, 0.8, 80, 4), report::font(8, true, true),
                         [data](int row) {
                             return QStringLiteral("Total ") +
                                    data->valueAt(
                                            row,
                                            data->fieldByName(QStringLiteral("SITUACAO")).index())
                                        .toString();
                         }),
              QString());

    Band &orderTotals = r.groups[OrderGroup].footer;
    orderTotals.height = 5;
    // Per-order subtotals with no caption and in the detail's regular font, under the same summed
    // columns as the other totals.
    addTotals(orderTotals, columns, text, OrderGroup, Element(), QString());

    Band &detail = r.detail;
    detail.name = QStringLiteral("ppDetailBand1");
    detail.height = 4;
    for (const Column &c : columns) {
        Element e = field(c.field, QRectF(c.x, 0.3, c.width, 3.6), text, c.align, c.format);
        // the order's own columns print on its first line only
        e.suppressRepeated = c.x < columnOf(columns, QStringLiteral("MATERIAL")).x;
        detail.elements << e;
    }

    Band &summary = r.summary;
    summary.name = QStringLiteral("ppSummaryBand1");
    summary.height = 7.5;
    // The grand totals count nothing, because countUnder is empty; only the summed columns appear.
    addTotals(summary, columns, bold, -1,
              label(QStringLiteral("Total"), QRectF(0, 0.8, 60, 4), bold), QString());
    summary.elements << report::hline(0, 6.5, width, 0.4);
}

} // namespace korva::followup
