// The report layout, checked on the pages of primitives it makes (no painter involved), and the
// PDF that the one paint produces from them.
#include "support/PdfText.h"
#include "support/TestDatabase.h"

#include "platform/db/Query.h"
#include "platform/report/Document.h"
#include "platform/report/Layout.h"
#include "platform/report/Output.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

using namespace korva;
using namespace korva::report;

namespace {

// Rows of a small stock list: a group field, a name, an amount and a note that may run long.
class ReportLayoutTest : public ::testing::Test
{
protected:
    // a group on the GRP column with a header showing it
    static Group groupOnGrp()
    {
        // The header is 6 mm tall and holds only the GRP field, so tests that add a footer or work
        // out a group's height count 6 mm for this header.
        Group g;
        g.field = "GRP";
        g.header.height = 6;
        g.header.elements << text(Element::Kind::Field, "GRP", 0, 20);
        return g;
    }

    void SetUp() override
    {
        // Each test gets a fresh sqlite database, so rows added by one test never reach another.
        m_database = std::make_unique<test::TestDatabase>("sqlite");
        m_connection = std::make_unique<db::Connection>(QStringLiteral("Data_Base"));
        m_connection->attach(&m_database->db());
        // The table lives in the korva schema, and every insert and query in the fixture names it
        // as korva.stock.
        m_database->exec("CREATE TABLE korva.stock (id INTEGER PRIMARY KEY, grp VARCHAR(10), "
                         "name VARCHAR(40), amount NUMERIC(12,2), note VARCHAR(400))");
    }

    void addRows(const QString &group, int count, double amount, const QString &note = {})
    {
        // m_nextItem keeps counting across calls, so names run Item 1, Item 2 and so on in
        // insertion order over all groups. Because open() orders by grp then id, the names on the
        // report follow that order when groups are added alphabetically.
        for (int i = 0; i < count; ++i)
            m_database->exec(QStringLiteral("INSERT INTO korva.stock (grp, name, amount, note) "
                                            "VALUES ('%1', 'Item %2', %3, '%4')")
                                 .arg(group)
                                 .arg(m_nextItem++)
                                 .arg(amount)
                                 .arg(note));
    }

    db::Query &open()
    {
        // The report built from the returned query keeps a pointer to m_query, so a test that
        // later calls setSql and open on m_query changes the rows that same report lays out.
        m_query = std::make_unique<db::Query>();
        m_query->setSql("SELECT grp, name, amount, note FROM korva.stock ORDER BY grp, id");
        m_query->open();
        return *m_query;
    }

    static Element text(Element::Kind kind, const QString &textOrField, double left, double width,
                        double height = 5)
    {
        Element e;
        // Labels carry literal text and every other kind names a field, so for Sum, Count or
        // PageNumber the string lands in field (empty for PageNumber and Count).
        e.kind = kind;
        (kind == Element::Kind::Label ? e.text : e.field) = textOrField;
        // The rectangle's top is 0 because positions are taken within the band; only left, width
        // and height differ between elements.
        e.rect = QRectF(left, 0, width, height);
        return e;
    }

    // A report with 10 mm margins all round, a 10 mm page header and footer and 5 mm details:
    // 297 - 20 - 10 - 10 = 257 mm of body on a portrait page, 51 detail lines.
    Report listReport(db::Query &data)
    {
        // The 51st detail line ends at 20 + 51 * 5 = 275 mm, above the footer top at 277; a 52nd
        // would end at 280.
        Report r;
        r.name = "Estoque";
        r.margins = QMarginsF(10, 10, 10, 10);
        r.data = &data;
        r.pageHeader.height = 10;
        r.pageHeader.elements << text(Element::Kind::Label, "Relação de Estoque", 0, 100);
        r.pageFooter.height = 10;
        // The label and the page number share the footer band. Tests look up the label "Pág.:" to
        // find where the footer was placed, and the page number prints as plain digits.
        r.pageFooter.elements << text(Element::Kind::Label, "Pág.:", 150, 10)
                              << text(Element::Kind::PageNumber, QString(), 160, 20);
        r.detail.height = 5;
        r.detail.elements << text(Element::Kind::Field, "NAME", 0, 40)
                          << text(Element::Kind::Field, "AMOUNT", 50, 30);
        return r;
    }

    static QList<Page> pagesOf(Report &report)
    {
        QList<Page> pages;
        // The callback copies each page it is handed and answers true every time, so the list
        // holds every page the layout made, in order.
        forEachPage(report, [&](const Page &p) {
            pages << p;
            return true;
        });
        return pages;
    }

    // the texts laid out at a given height band of a page, by the top of their rectangles
    static double topOf(const Page &page, const QString &text)
    {
        // Only text primitives count, and their lines joined with newlines must equal the whole
        // text. The first match wins, and -1 means the text is not on the page.
        for (const Primitive &p : page.items)
            if (p.kind == Primitive::Kind::Text && p.lines.join(u'\n') == text)
                return p.rect.top();
        return -1;
    }

    std::unique_ptr<test::TestDatabase> m_database;
    std::unique_ptr<db::Connection> m_connection;
    std::unique_ptr<db::Query> m_query;
    int m_nextItem = 1;
};

TEST_F(ReportLayoutTest, DetailLinesFillPagesBetweenHeaderAndFooter)
{
    // 120 rows at 51 lines a page give 51 + 51 + 18, hence three pages.
    addRows("A", 120, 1);
    Report r = listReport(open());
    const QList<Page> pages = pagesOf(r);
    // 51 + 51 + 18 lines
    ASSERT_EQ(pages.size(), 3);
    for (int i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].number, i + 1);
        // texts() follows the page's order: the page header label comes first and the page number
        // last.
        EXPECT_EQ(pages[i].texts().first(), "Relação de Estoque");
        EXPECT_EQ(pages[i].texts().last(), QString::number(i + 1));
        // the footer stands at the bottom margin however full the page is
        EXPECT_DOUBLE_EQ(topOf(pages[i], "Pág.:"), 297 - 10 - 10);
    }
    // Details start under the top margin and the page header: 10 + 10 = 20 mm.
    EXPECT_DOUBLE_EQ(topOf(pages[0], "Item 1"), 20);
    EXPECT_DOUBLE_EQ(topOf(pages[0], "Item 51"), 20 + 50 * 5);
    EXPECT_DOUBLE_EQ(topOf(pages[1], "Item 52"), 20);
    // Item 120 is the 18th line of page three, so it stands 17 lines down: 20 + 85 = 105.
    EXPECT_DOUBLE_EQ(topOf(pages[2], "Item 120"), 20 + 17 * 5);
}

TEST_F(ReportLayoutTest, TitleOnlyOnTheFirstPageAndSummaryAfterTheLastRow)
{
    addRows("A", 60, 2);
    Report r = listReport(open());
    r.title.height = 15;
    r.title.elements << text(Element::Kind::Label, "Título", 0, 50);
    r.summary.height = 5;
    r.summary.elements << text(Element::Kind::Label, "Total", 0, 40);
    // The sum over all 60 rows of amount 2 is 120, which the format prints as 120,00, with a comma
    // for decimals.
    Element total = text(Element::Kind::Sum, "AMOUNT", 50, 30);
    total.format = "#,0.00";
    r.summary.elements << total;
    const QList<Page> pages = pagesOf(r);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_DOUBLE_EQ(topOf(pages[0], "Título"), 20);
    // The title pushes the first detail down by its 15 mm: 20 + 15 = 35.
    EXPECT_DOUBLE_EQ(topOf(pages[0], "Item 1"), 35);
    EXPECT_FALSE(pages[1].texts().contains("Título"));
    // (257 - 15) / 5 = 48 lines on the first page, 12 on the second, then the summary
    EXPECT_DOUBLE_EQ(topOf(pages[1], "Item 49"), 20);
    // The 60 - 48 = 12 lines on page two end at 20 + 60 = 80, where the summary band starts.
    EXPECT_DOUBLE_EQ(topOf(pages[1], "Total"), 20 + 12 * 5);
    EXPECT_TRUE(pages[1].texts().contains("120,00"));
}

TEST_F(ReportLayoutTest, LandscapeTurnsThePageAndShortensTheBody)
{
    addRows("A", 60, 1);
    Report r = listReport(open());
    // Landscape swaps the sides of the page, so the usable width becomes 297 - 20 mm and the page
    // height 210.
    r.orientation = QPageLayout::Landscape;
    EXPECT_DOUBLE_EQ(r.printableWidth(), 297 - 20);
    const QList<Page> pages = pagesOf(r);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_DOUBLE_EQ(pages[0].size.width(), 297);
    EXPECT_DOUBLE_EQ(pages[0].size.height(), 210);
    // 210 - 20 - 20 = 170 mm of body: 34 lines
    EXPECT_DOUBLE_EQ(topOf(pages[1], "Item 35"), 20);
    // The footer top is 210 minus the 10 mm bottom margin minus the 10 mm footer, which gives 190.
    EXPECT_DOUBLE_EQ(topOf(pages[0], "Pág.:"), 210 - 20);
}

TEST_F(ReportLayoutTest, GroupSumsAndCountsRestartAtEachGroupAndTheSummaryKeepsAll)
{
    addRows("A", 3, 10);
    addRows("B", 2, 2.5);
    Report r = listReport(open());
    Group g = groupOnGrp();
    g.footer.height = 6;
    Element sum = text(Element::Kind::Sum, "AMOUNT", 50, 30);
    sum.format = "#,0.00";
    // Scope 0 ties the sum and the count to the first entry of r.groups, so they restart at each
    // GRP value. Scope -1, on the copy in the summary, runs over every row, as the expected 35,00
    // = 30,00 + 5,00 shows.
    sum.scope = 0;
    Element count = text(Element::Kind::Count, QString(), 90, 20);
    count.scope = 0;
    g.footer.elements << text(Element::Kind::Label, "Subtotal", 0, 40) << sum << count;
    r.groups << g;
    Element total = sum;
    total.scope = -1;
    r.summary.height = 6;
    r.summary.elements << text(Element::Kind::Label, "Total", 0, 40) << total;
    const QStringList texts = pagesOf(r).first().texts();
    // Texts come in band order and, within a band, in element order. The page header comes first,
    // then the group header and each detail's name and amount. After them come the group footer's
    // label, sum and count, then the summary, and the page footer last. Unformatted amounts print
    // as 10 and 2,5.
    const QStringList expected{
        "Relação de Estoque", "A",     "Item 1", "10",    "Item 2", "10",    "Item 3", "10",
        "Subtotal",           "30,00", "3",      "B",     "Item 4", "2,5",   "Item 5", "2,5",
        "Subtotal",           "5,00",  "2",      "Total", "35,00",  "Pág.:", "1"};
    EXPECT_EQ(texts, expected);
}

TEST_F(ReportLayoutTest, GroupThatDoesNotFitTheRestOfThePageStartsTheNextOne)
{
    // 40 lines of A leave 257 - 6 - 40*5 - 6 = 45 mm; group B needs 6 + 10*5 + 6 = 62 mm
    addRows("A", 40, 1);
    addRows("B", 10, 1);
    Report r = listReport(open());
    Group g = groupOnGrp();
    g.footer.height = 6;
    g.footer.elements << text(Element::Kind::Label, "Fim", 0, 20);
    r.groups << g;

    // keepTogether is left at its default here, and the result shows B's header moved to the top
    // of page two.
    QList<Page> pages = pagesOf(r);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_FALSE(pages[0].texts().contains("B"));
    EXPECT_DOUBLE_EQ(topOf(pages[1], "B"), 20);

    // without keep-together the group starts where the page has room
    r.groups[0].keepTogether = false;
    pages = pagesOf(r);
    ASSERT_EQ(pages.size(), 2);
    // There are still two pages, but B now starts on page one and runs on into page two.
    EXPECT_TRUE(pages[0].texts().contains("B"));
}

TEST_F(ReportLayoutTest, GroupLongerThanAPageStartsWhereItIs)
{
    addRows("A", 10, 1);
    addRows("B", 80, 1);
    Report r = listReport(open());
    Group g = groupOnGrp();
    // With no footer, A takes 6 + 10 * 5 = 56 mm. B needs 6 + 80 * 5 = 406 mm, more than the 257
    // mm of any page's body.
    r.groups << g;
    const QList<Page> pages = pagesOf(r);
    // moving B to a page of its own would not make it fit: it follows A on the first page
    EXPECT_DOUBLE_EQ(topOf(pages[0], "B"), 20 + 6 + 10 * 5);
}

TEST_F(ReportLayoutTest, OuterGroupHeaderMovesWithAnInnerGroupThatDoesNotFit)
{
    // groups by the first letter and by the whole code: the header of "X" must not stay alone
    // at the foot of the first page when its first inner group moves to the next one
    addRows("A1", 45, 1);
    addRows("X1", 10, 1); // fits a page, not the 20 mm left on the first
    addRows("X2", 50, 1); // makes "X" as a whole longer than a page
    Report r = listReport(open());
    // The outer group breaks on the FIRST column, which the SQL below computes as the first letter
    // of grp.
    Group outer;
    outer.field = "FIRST";
    outer.header.height = 6;
    outer.header.elements << text(Element::Kind::Field, "FIRST", 0, 20);
    Group inner;
    inner.field = "GRP";
    inner.header.height = 6;
    inner.header.elements << text(Element::Kind::Field, "GRP", 30, 20);
    r.groups << outer << inner;
    // The report already points at m_query, so resetting its SQL and reopening it feeds the new
    // columns to the layout. FIRST must be in the result for the outer group to break on it.
    m_query->setSql(
        "SELECT substr(grp, 1, 1) first, grp, name, amount FROM korva.stock ORDER BY grp, id");
    m_query->open();
    const QList<Page> pages = pagesOf(r);
    // A takes 6 + 6 + 45 * 5 = 237 mm, leaving 20. X1 needs 6 + 10 * 5 = 56 mm, so X and X1 open
    // page two and the lines of X2 run on into page three.
    ASSERT_EQ(pages.size(), 3);
    EXPECT_FALSE(pages[0].texts().contains("X"));
    EXPECT_DOUBLE_EQ(topOf(pages[1], "X"), 20);
    // The inner header sits right under the outer one: 20 + 6 = 26.
    EXPECT_DOUBLE_EQ(topOf(pages[1], "X1"), 26);
}

TEST_F(ReportLayoutTest, GroupThatAlmostFillsAPageStaysUnderItsOuterHeader)
{
    addRows("A1", 49, 1);
    Report r = listReport(open());
    // listReport only keeps a pointer to the query, so the report reads the columns of the SQL set
    // here.
    m_query->setSql(
        "SELECT substr(grp, 1, 1) first, grp, name, amount FROM korva.stock ORDER BY grp, id");
    m_query->open();
    Group outer;
    outer.field = "FIRST";
    outer.header.height = 6;
    outer.header.elements << text(Element::Kind::Field, "FIRST", 0, 20);
    Group inner;
    inner.field = "GRP";
    inner.header.height = 6;
    inner.header.elements << text(Element::Kind::Field, "GRP", 30, 20);
    inner.footer.height = 4;
    inner.footer.elements << text(Element::Kind::Label, "Fim", 0, 20);
    r.groups << outer << inner;
    // the inner group takes 6 + 49 * 5 + 4 = 255 of the 257 mm of a page's body: more than
    // the 251 left under the outer header, but moving it would leave that header alone
    const QList<Page> pages = pagesOf(r);
    // Page one holds both headers and all 49 lines: 20 + 6 + 6 + 245 = 277, the footer top, so the
    // inner footer is pushed to page two.
    ASSERT_EQ(pages.size(), 2);
    EXPECT_DOUBLE_EQ(topOf(pages[0], "A"), 20);
    EXPECT_DOUBLE_EQ(topOf(pages[0], "A1"), 26);
    EXPECT_TRUE(pages[1].texts().contains("Fim"));
}

TEST_F(ReportLayoutTest, DetailGrowsWithAWrappedNote)
{
    const QString note = "Entregar na portaria dois, aos cuidados do almoxarifado central, "
                         "somente em dias úteis pela manhã";
    // Only the first row has a note. The second has none, so its top shows how far the first row's
    // detail grew.
    addRows("A", 1, 1, note);
    addRows("A", 1, 1);
    Report r = listReport(open());
    Element memo = text(Element::Kind::Field, "NOTE", 90, 40);
    memo.wordWrap = true;
    r.detail.elements << memo;
    const Page page = pagesOf(r).first();
    // lineHeight and wrapText are the functions the layout measures with, so the expected height
    // is computed with the element's own font.
    const double line = lineHeight(memo.font);
    const QStringList lines = wrapText(note, memo.font, 40);
    ASSERT_GT(lines.size(), 2);
    // Joining with single spaces gives the note back, so wrapping breaks only at spaces and drops
    // them.
    EXPECT_EQ(lines.join(u' '), note);
    for (const QString &l : lines)
        EXPECT_LE(textWidth(l, memo.font), 40.0 + 1e-9);
    // the next line starts under the last line of the note, not 5 mm under the first
    EXPECT_NEAR(topOf(page, "Item 2"), 20 + std::max(5.0, lines.size() * line), 1e-9);
}

TEST_F(ReportLayoutTest, WrapKeepsLineBreaksAndCutsWordsWiderThanTheBox)
{
    const Font font;
    // An explicit line break starts a new line even when both words would fit in 100.
    EXPECT_EQ(wrapText("um\ndois", font, 100), (QStringList{"um", "dois"}));
    const QStringList cut = wrapText(QString(60, u'W'), font, 20);
    ASSERT_GT(cut.size(), 1);
    // Joining with nothing gives back all 60 letters, so a word wider than the box is cut without
    // losing or adding characters.
    EXPECT_EQ(cut.join(QString()), QString(60, u'W'));
    for (const QString &l : cut)
        EXPECT_LE(textWidth(l, font), 20.0 + 1e-9);
}

TEST_F(ReportLayoutTest, ABandTallerThanTheRoomLeftGoesOnAfterTheFooterEveryLineOnce)
{
    // a 150-line note on the third row: more than a page of body, and starting low on one
    QStringList note;
    // Each line is distinct, so counting how often each one is printed shows whether a line is
    // lost or repeated across pages.
    for (int i = 1; i <= 150; ++i)
        note << QStringLiteral("linha %1 da observação").arg(i);
    addRows("A", 2, 1);
    addRows("A", 1, 1, note.join(u'\n'));
    addRows("A", 2, 1);
    Report r = listReport(open());
    // With a 120 mm title, the third row starts at 20 + 120 + 2 * 5 = 150 mm, which leaves 127 mm
    // before the footer top at 277.
    r.title.height = 120; // the long band starts well down the first page
    Element wrapped = text(Element::Kind::Field, "NOTE", 90, 60, 5);
    wrapped.wordWrap = true;
    r.detail.elements << wrapped;
    const QList<Page> pages = pagesOf(r);
    ASSERT_GE(pages.size(), 3);
    QMap<QString, int> printed;
    for (const Page &page : pages) {
        EXPECT_EQ(page.texts().first(), "Relação de Estoque") << "a new page header first";
        // The footer's top is the page height minus the bottom margin minus the footer height,
        // which is 277 on a portrait page. Nothing else may reach below it.
        const double footerTop = page.size.height() - r.margins.bottom() - r.pageFooter.height;
        for (const Primitive &p : page.items) {
            // The footer label and any text equal to the page number are skipped, since they stand
            // in the footer band.
            if (p.kind != Primitive::Kind::Text || p.lines.value(0) == "Pág.:" ||
                p.lines.value(0) == QString::number(page.number))
                continue;
            // A primitive's bottom is its top plus its line count times its font's line height.
            EXPECT_LE(p.rect.top() + p.lines.size() * lineHeight(p.font), footerTop + 1e-6)
                << "drawn below the footer on page " << page.number << ": "
                << p.lines.value(0).toStdString();
            for (const QString &line : p.lines)
                ++printed[line];
        }
    }
    for (const QString &line : std::as_const(note))
        EXPECT_EQ(printed.value(line), 1) << line.toStdString();
    // Each of the five rows' names must appear exactly once, including the two after the long
    // note.
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(printed.value(QStringLiteral("Item %1").arg(i)), 1);
}

TEST_F(ReportLayoutTest, ANumberWiderThanItsColumnIsPrintedWholeAndATextIsCut)
{
    addRows("A", 1, 1);
    m_database->exec("UPDATE korva.stock SET amount = 1234567.5");
    Report r = listReport(open());
    r.detail.elements.clear();
    Element amount = text(Element::Kind::Field, "AMOUNT", 0, 15);
    // Formatted this way, 1234567.5 reads 1.234.567,500000, which is wider than the 15 mm column.
    amount.format = "#,##0.000000";
    amount.align = Align::Right;
    amount.clip = true;
    Element name = text(Element::Kind::Label, "Um nome longo demais para a coluna", 20, 15);
    name.clip = true;
    Element broken = text(Element::Kind::Label, "primeira\nsegunda", 40, 40);
    r.detail.elements << amount << name << broken;
    const Page page = pagesOf(r).first();
    auto find = [&](const QString &start) -> const Primitive * {
        for (const Primitive &p : page.items)
            if (p.kind == Primitive::Kind::Text && p.lines.value(0).startsWith(start))
                return &p;
        return nullptr;
    };
    const Primitive *number = find("1.234.567");
    ASSERT_TRUE(number);
    EXPECT_EQ(number->lines, QStringList{"1.234.567,500000"});
    EXPECT_FALSE(number->clip);
    // The number is kept whole and unclipped by printing it in a smaller font, small enough to fit
    // the 15 mm width.
    EXPECT_LT(number->font.pointSize, amount.font.pointSize);
    EXPECT_LE(textWidth(number->lines[0], number->font), 15);
    const Primitive *cut = find("Um nome");
    ASSERT_TRUE(cut);
    // Text is handled the other way: the label keeps its font size and is marked for clipping to
    // its rectangle.
    EXPECT_TRUE(cut->clip);
    EXPECT_EQ(cut->font.pointSize, name.font.pointSize);
    // a line break in a single-line text does not print over the row below
    const Primitive *oneLine = find("primeira");
    ASSERT_TRUE(oneLine);
    // Without wordWrap the line break becomes a space, so the element stays on one line.
    EXPECT_EQ(oneLine->lines, QStringList{"primeira segunda"});
}

TEST_F(ReportLayoutTest, AVeryLongWordIsCutIntoPiecesThatFillTheirWidth)
{
    // The word is 20002 characters cut at 30 mm; it ends in yz, so the join check also covers the
    // tail of the last piece.
    const QString word = QString(20000, u'x') + QStringLiteral("yz");
    const Font f;
    const QStringList lines = wrapText(word, f, 30);
    EXPECT_EQ(lines.join(QString()), word);
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_LE(textWidth(lines[i], f), 30);
        if (i + 1 < lines.size()) {
            // Every piece but the last must be full: one more x would overflow 30 mm, so the
            // cutter does not stop early.
            EXPECT_GT(textWidth(lines[i] + u'x', f), 30) << "line " << i << " is not full";
        }
    }
}

TEST_F(ReportLayoutTest, RepeatedValuesPrintOnlyOnTheFirstLineOfTheirGroup)
{
    m_database->exec("INSERT INTO korva.stock (grp, name, amount) VALUES "
                     "('A', 'Parafuso', 1), ('A', 'Porca', 1), ('B', 'Arruela', 1)");
    Report r = listReport(open());
    Group g;
    // The group has no header or footer. It only marks where GRP changes, and suppressRepeated
    // uses that to decide when to print the value again.
    g.field = "GRP";
    r.groups << g;
    Element grp = text(Element::Kind::Field, "GRP", 100, 20);
    grp.suppressRepeated = true;
    r.detail.elements << grp;
    const QStringList texts = pagesOf(r).first().texts();
    // Each detail prints its name, its amount, then GRP. The Porca row prints no GRP because it
    // repeats A within the same group, and Arruela prints B as the first row of its group.
    EXPECT_EQ(texts.mid(1, 8),
              (QStringList{"Parafuso", "1", "A", "Porca", "1", "Arruela", "1", "B"}));
}

TEST_F(ReportLayoutTest, SubReportPrintsTheRowsFedForEachGroup)
{
    addRows("A", 2, 1);
    addRows("B", 1, 1);
    db::Query &data = open();
    Report r = listReport(data);
    auto sub = std::make_shared<Report>();
    db::Query notes;
    // The :grp parameter ties the sub-report's rows to the outer group, and the starred name tells
    // its lines apart from the details' lines.
    notes.setSql("SELECT name || '*' starred FROM korva.stock WHERE grp = :grp ORDER BY id");
    sub->data = &notes;
    sub->detail.height = 5;
    sub->detail.elements << text(Element::Kind::Field, "STARRED", 0, 40);
    Group g = groupOnGrp();
    Element feed;
    feed.kind = Element::Kind::SubReport;
    // The element's height is 0, and the sub-report's own detail bands give the space it takes.
    feed.rect = QRectF(20, 0, 100, 0);
    feed.subReport = sub;
    // The layout calls this with the index of the outer row where the group header is printed. The
    // query is closed before its parameter changes and is reopened to fetch the group's rows.
    feed.feedSubReport = [&](int row) {
        notes.close();
        notes.paramByName("grp").setAsString(data.valueAt(row, 0).toString());
        notes.open();
    };
    g.header.elements << feed;
    r.groups << g;
    // After the page header, each group's header value is followed by its sub-report lines and
    // then by that group's details.
    const Page page = pagesOf(r).first();
    EXPECT_EQ(page.texts().mid(1, 12),
              (QStringList{"A", "Item 1*", "Item 2*", "Item 1", "1", "Item 2", "1", "B", "Item 3*",
                           "Item 3", "1", "Pág.:"}));
    // the sub-report's lines stand to the right by its element's left
    for (const Primitive &p : page.items) {
        if (p.lines.value(0).endsWith(u'*')) {
            // The left is the 10 mm margin plus the element's left of 20.
            EXPECT_DOUBLE_EQ(p.rect.left(), 10 + 20);
        }
    }
}

TEST_F(ReportLayoutTest, PageLaidOutAgainFromItsStartIsTheSamePage)
{
    // a preview goes back to pages laid out before: sums carried over pages must come out equal
    addRows("A", 70, 1.5);
    addRows("B", 70, 2);
    Report r = listReport(open());
    Group g = groupOnGrp();
    g.footer.height = 6;
    Element sum = text(Element::Kind::Sum, "AMOUNT", 50, 30);
    sum.scope = 0;
    g.footer.elements << sum;
    r.groups << g;
    QList<QStringList> straight;
    // The straight run is the reference, laid out once from the first page to the last.
    for (const Page &p : pagesOf(r))
        straight << p.texts();

    Document document(r);
    // The order 3, 1, 2, 3, 2 goes back and forth, so each page is asked for after later ones, and
    // every time it must match the straight run, sums carried over pages included.
    document.produceAll();
    ASSERT_EQ(document.pageCount(), straight.size());
    for (int n : {3, 1, 2, 3, 2})
        EXPECT_EQ(document.page(n).texts(), straight[n - 1]) << "page " << n;
}

// ---- the PDF file -----------------------------------------------------------------------------

using test::pdfText;

TEST_F(ReportLayoutTest, PdfHoldsEveryPageWithItsAccentedTexts)
{
    addRows("A", 120, 1);
    Report r = listReport(open());
    QTemporaryDir dir;
    const QString path = dir.filePath("estoque.pdf");
    // writePdf returns the number of pages written, the same three that the layout makes for 120
    // rows.
    EXPECT_EQ(writePdf(r, path), 3);
    // pdfText is the test helper that reads the text back out of the file.
    const QString text = pdfText(path);
    EXPECT_EQ(text.count("Relação de Estoque"), 3);
    EXPECT_TRUE(text.contains("Item 120"));
    // The page header label appears once for each of the three pages.
    EXPECT_EQ(text.count(u'\f'), 3); // one form feed per page
}

TEST_F(ReportLayoutTest, CancelledPdfLeavesTheEarlierFileAlone)
{
    addRows("A", 120, 1);
    Report r = listReport(open());
    QTemporaryDir dir;
    const QString path = dir.filePath("estoque.pdf");
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    // The callback gets the number of pages done so far and answers false once two are done.
    // writePdf then returns 0, and the file at path keeps its earlier bytes.
    EXPECT_EQ(writePdf(r, path, [](int pages) { return pages < 2; }), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("earlier"));
}

TEST_F(ReportLayoutTest, PdfToAFolderThatDoesNotExistIsAnError)
{
    addRows("A", 1, 1);
    Report r = listReport(open());
    // A path whose folder is missing makes writePdf throw OutputError instead of returning a
    // count.
    EXPECT_THROW(writePdf(r, "/nonexistent/folder/estoque.pdf"), OutputError);
}

} // namespace
