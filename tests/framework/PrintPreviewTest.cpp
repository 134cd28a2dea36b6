// The printing windows: the preview driven from its page field, the print window's guarded
// buttons, listings built from grids, and the export to PDF and to a spreadsheet.
#include "module/ModuleTest.h"
#include "support/Modal.h"
#include "support/PdfText.h"

#include "framework/NumEdit.h"
#include "framework/U_Listagem.h"
#include "framework/U_Preview.h"
#include "framework/U_Print_Form5.h"
#include "framework/U_RelatorioExportar.h"
#include "platform/db/Query.h"
#include "platform/report/Build.h"
#include "platform/report/Layout.h"
#include "platform/report/Output.h"
#include "platform/report/PreviewDialog.h"
#include "platform/report/Viewer.h"
#include "platform/ui/GridView.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

#include <csignal>
#include <sys/resource.h>
#include <vector>

using namespace korva;
using korva::test::ModuleTest;

namespace {

// Runs work as if the disk filled up once a file reached `bytes` (the write fails instead of
// the process being signalled).
void withFilesUpTo(rlim_t bytes, const std::function<void()> &work)
{
    // Holds the limits in force before the call, so that both the soft and the hard limit can be
    // put back unchanged once work has run.
    struct rlimit before
    {
    };
    getrlimit(RLIMIT_FSIZE, &before);
    // Starts as a copy of the current limits so only the soft limit is lowered; the hard limit
    // stays as it was, which lets the later setrlimit raise the soft limit back.
    struct rlimit small = before;
    small.rlim_cur = bytes;
    // With SIGXFSZ ignored, a write past the soft limit fails with EFBIG instead of ending the
    // process, so the code under test sees an ordinary write error. The old disposition is kept
    // for restoring.
    const auto signal = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    work();
    // The limit goes back before the signal disposition, so SIGXFSZ is still ignored for as long
    // as the small limit holds.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, signal);
}

// Each TEST_P below runs once for every parameter of the suite declared by KORVA_DB_TEST_SUITE at
// the end. The fixture keeps every query opened during a test alive until the test ends.
class PrintPreviewTest : public ModuleTest
{
protected:
    void SetUp() override
    {
        // The base set up runs first, and synchronise() only after it.
        ModuleTest::SetUp();
        synchronise();
    }

    // rows 1..count with a price and a name, from a statement both engines run
    db::Query &numbers(int count)
    {
        // a report made earlier keeps reading its rows: the earlier query stays
        if (query)
            earlier.push_back(std::move(query));
        // The previous query has already been moved into earlier when needed, so a reference
        // returned by an earlier call still points to a live object. Moving a unique_ptr moves
        // only the pointer, not the Query.
        query = std::make_unique<db::Query>();
        // The recursive statement yields rows 1..count. With count 3 it gives (1, 1.5, 'Item 1'),
        // (2, 3.0, 'Item 2') and (3, 4.5, 'Item 3').
        query->setSql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                     "FROM n WHERE i < %1) "
                                     "SELECT i, i * 1.5 preco, 'Item ' || i nome FROM n")
                          .arg(count));
        // Declared before open(), so preco has Float type once the query is opened.
        query->declareField("preco", db::FieldType::Float);
        query->open();
        // The reference stays valid after later calls, because those calls move the owning pointer
        // into earlier rather than destroying the Query.
        return *query;
    }

    // a plain list of the rows, 5 mm a line: 50 lines on a portrait page
    report::Report listOf(db::Query &data)
    {
        // The report only points at data and does not own it, which is why the fixture keeps every
        // query alive.
        report::Report r;
        r.data = &data;
        // QMarginsF takes left, top, right and bottom, so the bottom margin is 12 mm. On an A4
        // portrait page, 297 − 10 − 12 = 275 mm remain. Less the 10 mm header, that is 265 mm, or
        // 53 detail lines of 5 mm. For example, 20000 rows fill 378 pages.
        r.margins = QMarginsF(10, 10, 10, 12);
        r.pageHeader.height = 10;
        r.pageHeader.elements << report::label("Lista de Preços", QRectF(0, 0, 100, 6),
                                               report::font(12, true));
        r.detail.height = 5;
        r.detail.elements << report::field("I", QRectF(0, 0, 20, 5), report::font(9))
                          << report::field("PRECO", QRectF(30, 0, 30, 5), report::font(9),
                                           report::Align::Right, "#,0.00");
        return r;
    }

    // The query made by the latest numbers() call. SpreadsheetExportTypesItsCells replaces it
    // directly.
    std::unique_ptr<db::Query> query;
    // Queries of earlier calls, kept because reports built on them may still read their rows.
    std::vector<std::unique_ptr<db::Query>> earlier;
};

// ---- preview ---------------------------------------------------------------------------------

struct ShownPreview
{
    // Attaches the report, shows the window at 900×600 and waits first for it to become active,
    // then up to 20 s for production to end. ready is false if either wait fails, and each test
    // asserts it before going on.
    explicit ShownPreview(report::Report &report)
    {
        preview.attach(report);
        // Cleared so that the resize below decides the viewport. The page-width zoom then makes a
        // page taller than this 600-pixel window, which the scroll checks depend on.
        preview.setWindowState(Qt::WindowNoState);
        preview.resize(900, 600);
        preview.show();
        preview.activateWindow();
        ready = QTest::qWaitForWindowActive(&preview);
        // the page field takes the focus at once, and its first focus produces the pages
        ready = ready && QTest::qWaitFor([&] { return !preview.ppViewer1->producing(); }, 20000);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Every key goes to the page field, because the tests drive all navigation from NumEdit1.
        QTest::keyClick(preview.NumEdit1, Qt::Key(key), modifiers);
    }
    QScrollBar *vertical() { return preview.ppViewer1->verticalScrollBar(); }
    TF_Preview preview;
    bool ready = false;
};

// Walks the five pages of a 230-row list with the page field's keys and the page buttons, checking
// page, scroll position, field value and status line after each step.
TEST_P(PrintPreviewTest, PageFieldKeysWalkThroughThePages)
{
    // With 53 rows a page, 230 rows make 4 full pages plus 18 rows, so there are 5 pages.
    report::Report r = listOf(numbers(230)); // 5 pages
    ShownPreview shown(r);
    ASSERT_TRUE(shown.ready);
    TF_Preview &p = shown.preview;
    EXPECT_TRUE(p.Executed);
    EXPECT_TRUE(p.NumEdit1->hasFocus());
    // An assertion rather than an expectation, because every later step counts on exactly five
    // pages.
    ASSERT_EQ(p.ppViewer1->pageCount(), 5);
    EXPECT_EQ(p.L_Status->text(), "Página 1 de 5");
    EXPECT_EQ(p.AdrockComboBox1->currentText(), "Largura da Página");
    ASSERT_GT(shown.vertical()->maximum(), 0) << "a page as wide as the window is taller than it";

    // arrows scroll one step of the viewer's scroll bar
    shown.key(Qt::Key_Down);
    // A Down arrow from the top moves by one singleStep of the vertical scroll bar.
    EXPECT_EQ(shown.vertical()->value(), shown.vertical()->singleStep());
    shown.key(Qt::Key_Up);
    EXPECT_EQ(shown.vertical()->value(), 0);

    // Page Down scrolls within the page, and at its bottom goes to the next page's top
    p.ppViewer1->gotoPage(2);
    // Page Down moves ten single steps, capped at the bottom of the page. The expected value
    // assumes gotoPage left the view at the top.
    shown.key(Qt::Key_PageDown);
    EXPECT_EQ(p.ppViewer1->currentPage(), 2);
    EXPECT_EQ(shown.vertical()->value(),
              std::min(10 * shown.vertical()->singleStep(), shown.vertical()->maximum()));
    // End without Ctrl scrolls to the bottom of the same page. That is where the next Page Down
    // must cross to page 3.
    shown.key(Qt::Key_End);
    EXPECT_EQ(shown.vertical()->value(), shown.vertical()->maximum());
    shown.key(Qt::Key_PageDown);
    EXPECT_EQ(p.ppViewer1->currentPage(), 3);
    EXPECT_EQ(shown.vertical()->value(), 0);
    // The page field follows the page the viewer shows.
    EXPECT_EQ(p.NumEdit1->value(), 3);
    // Page Up at the top of page 3 shows page 2 from its bottom
    shown.key(Qt::Key_PageUp);
    EXPECT_EQ(p.ppViewer1->currentPage(), 2);
    EXPECT_EQ(shown.vertical()->value(), shown.vertical()->maximum());

    // Ctrl alone with End and Home: last and first page; Home alone scrolls to the top
    shown.key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(p.ppViewer1->currentPage(), 5);
    EXPECT_EQ(p.L_Status->text(), "Página 5 de 5");
    shown.key(Qt::Key_Home);
    EXPECT_EQ(shown.vertical()->value(), 0);
    EXPECT_EQ(p.ppViewer1->currentPage(), 5);
    shown.key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(p.ppViewer1->currentPage(), 1);

    // a typed page number and Enter; a number past the end shows the last page
    p.NumEdit1->setText("4");
    shown.key(Qt::Key_Return);
    EXPECT_EQ(p.ppViewer1->currentPage(), 4);
    // 99 is past the last page, so the viewer shows page 5 and the field is rewritten to 5.
    p.NumEdit1->setText("99");
    shown.key(Qt::Key_Return);
    EXPECT_EQ(p.ppViewer1->currentPage(), 5);
    EXPECT_EQ(p.NumEdit1->value(), 5);

    // the page buttons
    p.B_Primeira->click();
    EXPECT_EQ(p.ppViewer1->currentPage(), 1);
    p.B_Proxima->click();
    EXPECT_EQ(p.ppViewer1->currentPage(), 2);
    // Última goes to page 5, and Anterior then steps back to 4.
    p.B_Ultima->click();
    p.B_Anterior->click();
    EXPECT_EQ(p.ppViewer1->currentPage(), 4);
}

// Each zoom preset sets the viewer's mode or percentage and hands the focus back to the page
// field. Ctrl+Z and Ctrl+G then move the focus between the two controls.
TEST_P(PrintPreviewTest, ZoomListSetsTheViewersZoomAndGivesTheFocusBack)
{
    report::Report r = listOf(numbers(10));
    ShownPreview shown(r);
    ASSERT_TRUE(shown.ready);
    TF_Preview &p = shown.preview;
    const auto choose = [&](const QString &item) {
        // The focus is put on the combo first, so the focus check that follows shows that the
        // choice moved it back to the page field.
        p.AdrockComboBox1->setFocus();
        p.AdrockComboBox1->setCurrentIndex(p.AdrockComboBox1->findText(item));
        // setCurrentIndex emits only currentIndexChanged, not activated, so the user's choice is
        // imitated by emitting activated by hand.
        emit p.AdrockComboBox1->activated(p.AdrockComboBox1->currentIndex());
        EXPECT_TRUE(p.NumEdit1->hasFocus()) << qPrintable(item);
        return p.ppViewer1->zoomPercent();
    };
    choose("Página Inteira");
    EXPECT_EQ(p.ppViewer1->zoomMode(), report::Viewer::ZoomMode::WholePage);
    const QImage whole = p.ppViewer1->pageImage();
    // Whole page means the page image fits in the viewport's height less pageMargin above and
    // below.
    EXPECT_LE(whole.height(), p.ppViewer1->viewport()->height() - 2 * report::Viewer::pageMargin);
    EXPECT_EQ(shown.vertical()->maximum(), 0) << "the whole page shows";
    EXPECT_EQ(choose("Tamanho Normal"), choose("100%"));
    EXPECT_EQ(choose("100%"), 100);
    EXPECT_EQ(choose("50%"), 50);
    choose("Largura da Página");
    EXPECT_EQ(p.ppViewer1->zoomMode(), report::Viewer::ZoomMode::PageWidth);

    // Ctrl+Z focuses the zoom list, Ctrl+G the page field
    QTest::keyClick(p.NumEdit1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(p.AdrockComboBox1->hasFocus());
    QTest::keyClick(p.AdrockComboBox1, Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(p.NumEdit1->hasFocus());
}

// 200000 rows at 53 a page give 3774 pages. The viewer is used on its own, without the preview
// window, so that production can be watched and cancelled directly.
TEST_P(PrintPreviewTest, LongReportShowsItsProgressAndCanBeCancelled)
{
    report::Report r = listOf(numbers(200000)); // 3,774 pages
    report::Viewer viewer;
    viewer.resize(600, 400);
    QStringList statuses;
    QObject::connect(&viewer, &report::Viewer::statusChanged,
                     [&](const QString &s) { statuses << s; });
    viewer.setReport(&r);
    // produce() returns with page 1 already shown while production goes on, as the two
    // expectations below check.
    viewer.produce();
    EXPECT_EQ(viewer.currentPage(), 1) << "the first page shows at once";
    EXPECT_TRUE(viewer.producing());
    // More than 20 pages are awaited so that the cancel lands in the middle of production.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.pageCount() > 20; }, 20000));
    viewer.cancel();
    // The count is taken right after cancel(). The 50 ms wait then shows that no queued work adds
    // pages afterwards.
    const int produced = viewer.pageCount();
    EXPECT_LT(produced, 3774);
    EXPECT_FALSE(viewer.producing());
    QTest::qWait(50);
    EXPECT_EQ(viewer.pageCount(), produced) << "nothing more after the cancel";
    // At least one progress line of the form "Gerando página N..." must have been emitted along
    // the way.
    EXPECT_FALSE(statuses.filter(QRegularExpression("^Gerando página \\d+\\.\\.\\.$")).isEmpty())
        << statuses.join(", ").toStdString();
    EXPECT_EQ(viewer.status(), QString("Geração cancelada: %1 página(s) gerada(s)").arg(produced));
    // the pages produced can still be seen
    viewer.gotoPage(produced);
    EXPECT_FALSE(viewer.pageImage().isNull());
}

// A page that fails to lay out is told once, and production stops there.
TEST_P(PrintPreviewTest, APageThatFailsToLayOutIsToldOnce)
{
    report::Report r = listOf(numbers(10));
    // Every detail row throws while it is being laid out, so a failure would arise on each row if
    // production went on.
    r.detail.printIf = [](int) -> bool { throw db::Error("a linha não pôde ser calculada"); };
    report::Viewer viewer;
    viewer.resize(600, 400);
    int told = 0; // error windows shown, each closed
    // watch registers itself again from inside its own handler, so any further modal window would
    // also be closed and counted, not only the first.
    std::function<void()> watch = [&] {
        test::whenModal(
            [&](QWidget *w) {
                ++told;
                // Rejecting the dialog closes it, so the event loop and production are not held by
                // an open error window.
                static_cast<QDialog *>(w)->done(QDialog::Rejected);
                watch();
            },
            500);
    };
    watch();
    viewer.setReport(&r);
    viewer.produce();
    // Leaves 700 ms for any second error window to appear before counting.
    QTest::qWait(700);
    EXPECT_FALSE(viewer.producing());
    EXPECT_EQ(told, 1);
}

// For both Ctrl+End and the Última button, asked in the middle of production, the window goes on
// to the report's real last page. Cancelar is shown until every page exists.
TEST_P(PrintPreviewTest, TheLastPageAskedForWhileProducingIsTheReportsLastPage)
{
    // Ctrl+End or "Última página" at once: the real last page, produced up to it with the
    // progress line and "Cancelar", which goes once every page is there
    const QList<std::pair<const char *, std::function<void(TF_Preview &)>>> ways{
        {"Ctrl+End",
         [](TF_Preview &p) { QTest::keyClick(p.NumEdit1, Qt::Key_End, Qt::ControlModifier); }},
        {"Última página", [](TF_Preview &p) { QTest::mouseClick(p.B_Ultima, Qt::LeftButton); }}};
    for (const auto &[way, ask] : ways) {
        SCOPED_TRACE(way);
        // Built again in each pass. numbers() moves the previous query into earlier, so the report
        // of the first pass still has its rows.
        report::Report r = listOf(numbers(20000)); // 378 pages of 53 lines: many steps
        r.caption = QStringLiteral("Lista de Preços");
        TF_Preview preview;
        preview.attach(r);
        // The caption follows "Visualização - " in the window title.
        EXPECT_EQ(preview.windowTitle(), "Visualização - Lista de Preços");
        preview.setWindowState(Qt::WindowNoState);
        preview.resize(900, 600);
        // the pages are produced from the moment asked here, not from whenever the window
        // became active: a slow machine must not have produced them all before the key
        preview.Executed = true;
        preview.show();
        preview.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&preview));
        preview.ppViewer1->produce();
        // The ask below only tests the path taken during production if production is still running
        // here.
        ASSERT_TRUE(preview.ppViewer1->producing()) << "the pages are still being produced";
        ask(preview);
        EXPECT_TRUE(preview.B_Cancelar->isVisible());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !preview.ppViewer1->producing(); }, 60000));
        // 20000 rows at 53 a page give 377 full pages plus 19 rows, so there are 378 pages.
        EXPECT_EQ(preview.ppViewer1->pageCount(), 378);
        EXPECT_EQ(preview.ppViewer1->currentPage(), 378);
        EXPECT_EQ(preview.NumEdit1->value(), 378);
        EXPECT_EQ(preview.L_Status->text(), "Página 378 de 378");
        EXPECT_FALSE(preview.B_Cancelar->isVisible());
        // asked again with every page there: nothing to cancel
        ask(preview);
        EXPECT_FALSE(preview.B_Cancelar->isVisible());
        // Closed in each pass, so the next pass's window is the only one competing to become
        // active.
        preview.close();
    }
}

// A typed page number, and a Page Down past the last page produced, both make the viewer produce
// up to the requested page instead of stopping at what exists.
TEST_P(PrintPreviewTest, PageDownAndATypedPageGoPastThePagesProducedSoFar)
{
    report::Report r = listOf(numbers(20000));
    TF_Preview preview;
    preview.attach(r);
    preview.setWindowState(Qt::WindowNoState);
    preview.resize(900, 600);
    preview.show();
    preview.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&preview));
    report::Viewer &viewer = *preview.ppViewer1;
    // a typed page beyond what is produced
    preview.NumEdit1->setValue(350);
    QTest::keyClick(preview.NumEdit1, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.currentPage() == 350; }, 60000));
    EXPECT_EQ(preview.NumEdit1->value(), 350);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer.producing(); }, 60000));
    // Once production ends, the status line shows the total of 378 while page 350 stays current.
    EXPECT_EQ(preview.L_Status->text(), "Página 350 de 378");

    // cancelled early, Page Down at the end of the pages produced goes on producing
    report::Report again = listOf(numbers(20000));
    TF_Preview second;
    second.attach(again);
    second.setWindowState(Qt::WindowNoState);
    second.resize(900, 600);
    second.Executed = true; // produced from here on, however slowly the window came up
    second.show();
    second.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    report::Viewer &v = *second.ppViewer1;
    v.produce();
    // Cancelled at once, leaving only what produce() made before returning. Earlier tests show
    // that this is at least page 1.
    v.cancel();
    const int produced = v.pageCount();
    ASSERT_LT(produced, 378);
    v.gotoPage(produced);
    // The view is put at the bottom of the last page produced, so Page Down must ask for a page
    // that does not exist yet.
    v.verticalScrollBar()->setValue(v.verticalScrollBar()->maximum());
    QTest::keyClick(second.NumEdit1, Qt::Key_PageDown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.currentPage() == produced + 1; }, 60000));
    preview.close();
    second.close();
}

TEST_P(PrintPreviewTest, PrintingThePreviewSendsTheChosenPages)
{
    report::Report r = listOf(numbers(230));
    ShownPreview shown(r);
    ASSERT_TRUE(shown.ready);
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("impresso.pdf"));
    // printTo returns how many pages it sent: pages 2 and 3 give 2.
    EXPECT_EQ(shown.preview.printTo(printer, 2, 3), 2);
    const QString text = test::pdfText(dir.filePath("impresso.pdf"));
    // pdfText separates pages with form feeds, so two pages give two of them.
    EXPECT_EQ(text.count(u'\f'), 2);
    EXPECT_TRUE(text.contains("51")) << "page 2 starts with row 51";
    EXPECT_FALSE(text.contains("Item"));
    // Page 1's first row would read "1" followed by "1,50". Finding no such pair shows that page 1
    // was not printed.
    EXPECT_FALSE(QRegularExpression("\\b1\\s+1,50").match(text).hasMatch()) << "page 1 left out";
}

// ---- the print window ------------------------------------------------------------------------

// A report window whose preview handler records what it sees.
class CountingPrintForm : public TF_Print_Form5
{
public:
    // Adds a whole-number field for the supplier to the client area before FormCreate() runs, and
    // records whatever its exit handler sees.
    CountingPrintForm()
    {
        supplier = new TNumEdit(clientArea());
        supplier->setDecimals(0);
        clientLayout()->addWidget(supplier);
        // Runs when the field is left. With refuse set, it puts the focus back into the field, as
        // a lookup that finds nothing would.
        connect(supplier, &TNumEdit::exited, this, [this] {
            exitedValue = supplier->value();
            if (refuse) // as a lookup that finds nothing: the field is cleared and focused again
                supplier->setFocus();
        });
        FormCreate();
    }
    // Records each run, its sender and the exit value seen at that moment. It then clicks both
    // buttons from inside the handler. The tests expect runs to stay at 1, so those nested clicks
    // must be ignored while a report runs.
    void B_VisualizaClick(QObject *sender) override
    {
        ++runs;
        senders << sender;
        seenExit = exitedValue;
        B_Visualiza->click(); // a second click while the report runs
        B_Imprime->click();
    }
    TNumEdit *supplier;
    int runs = 0;
    QList<QObject *> senders;
    // -1 means the field's exit has never run. 42 or 7 show which typed value it saw.
    double exitedValue = -1;
    // exitedValue as it stood when the handler began.
    double seenExit = -1;
    bool refuse = false;
};

// Checks that BotaoClicado is false before and after a run, so the nested clicks in the handler
// are ignored while the next click outside it runs again.
TEST_P(PrintPreviewTest, SecondClickWhileAReportRunsDoesNothing)
{
    CountingPrintForm form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(form.windowTitle(), "Relatorio");
    EXPECT_FALSE(form.BotaoClicado);
    form.B_Visualiza->click();
    EXPECT_EQ(form.runs, 1);
    EXPECT_EQ(form.senders, (QList<QObject *>{form.B_Visualiza}));
    EXPECT_FALSE(form.BotaoClicado) << "set back however the handler ends";
    form.B_Visualiza->click();
    EXPECT_EQ(form.runs, 2);
}

TEST_P(PrintPreviewTest, EnterMovesToTheNextParameterAndSairCloses)
{
    CountingPrintForm form;
    auto *second = new QLineEdit(form.clientArea());
    form.clientLayout()->addWidget(second);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.supplier->setFocus();
    // Return in a parameter field moves the focus to the next one in the client area.
    QTest::keyClick(form.supplier, Qt::Key_Return);
    EXPECT_TRUE(second->hasFocus());
    form.B_Sair->click();
    // Sair leaves the form hidden.
    EXPECT_FALSE(form.isVisible());
}

// The field being edited must finish its exit check before the report runs. When the check refuses
// the value, the click is dropped.
TEST_P(PrintPreviewTest, FieldBeingEditedRunsItsExitCheckBeforeTheReport)
{
    CountingPrintForm form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.supplier->setFocus();
    // The field still has the focus when the button is clicked. The report sees 42 only if the
    // click ends the edit first.
    QTest::keyClicks(form.supplier, "42");
    form.B_Visualiza->click();
    EXPECT_EQ(form.runs, 1);
    EXPECT_EQ(form.seenExit, 42) << "the report saw the field's exit done";

    // an exit check that refuses the value keeps the focus, and the click is abandoned
    form.refuse = true;
    form.supplier->setFocus();
    QTest::keyClicks(form.supplier, "7");
    form.B_Visualiza->click();
    // Still 1: the refused exit kept the focus, so the handler was not called a second time.
    EXPECT_EQ(form.runs, 1);
    EXPECT_TRUE(form.supplier->hasFocus());
}

TEST_P(PrintPreviewTest, PreviewWindowIsReleasedAfterTheReport)
{
    report::Report r = listOf(numbers(10));
    TF_Print_Form5 form;
    // A QPointer becomes null when its widget is deleted, so it tells a deleted preview window
    // apart from a merely hidden one.
    QPointer<QWidget> seen;
    test::whenModal([&](QWidget *w) {
        seen = w;
        EXPECT_EQ(w->objectName(), "F_Preview");
        EXPECT_EQ(w->windowTitle(), "Visualização");
        w->close();
    });
    // Preview shows the window modally, and the handler above closes it. When Preview returns, the
    // window must already be gone.
    form.Preview(nullptr, r);
    EXPECT_TRUE(seen.isNull()) << "the preview window is gone once it closes";
}

// ---- listings --------------------------------------------------------------------------------

TEST_P(PrintPreviewTest, ListingTurnsToLandscapeAndLeavesOutColumnsThatDoNotFit)
{
    db::Query &data = numbers(3);
    ui::DataSource source(&data);
    ui::GridView grid;
    grid.setDataSource(&source);
    grid.setColumns(
        {{"colI", "I", "Número"}, {"colPreco", "PRECO", "Preço"}, {"colNome", "NOME", "Nome"}});
    grid.setWindowTitle("Forma de Pagamento");
    // Widths in grid units. Each column starts 10 units after the previous one, from 1: 1, 311 and
    // 921.
    const QList<int> widths{300, 600, 200};
    for (int c = 0; c < widths.size(); ++c)
        grid.setColumnWidth(c, widths[c]);

    TF_Listagem5 listing;
    // Taken before CriaRelatorio, to measure how far the turn to landscape moved the footer label.
    const QRectF footerBefore = listing.element("QRLabel3").rect;
    listing.CriaRelatorio(&grid);
    report::Report &r = listing.QuickRep1;
    // 1 + 300 + 10 + 600 = 911 units: more than the 718 of a portrait page, less than landscape
    EXPECT_EQ(r.orientation, QPageLayout::Landscape);
    // Millimetres per grid unit, used to turn column positions into report coordinates.
    const double unit = TF_Relatorio_Default::unitMm;
    // what stood at the right edge of the portrait page stands at the landscape page's: the
    // title, the page number, the lines across the page
    EXPECT_NEAR(listing.element("QRLabel3").rect.left() - footerBefore.left(), 297 - 210, 1e-9);
    for (const char *atTheEdge : {"QRLabel1", "QRSysData2", "ShapeRodape"})
        EXPECT_NEAR(listing.element(atTheEdge).rect.right(), r.printableWidth(), 1e-9) << atTheEdge;
    // A title is set so that the laid-out first page can show where the title's text ends up.
    listing.element("QRLabel1").text = "Listagem Números";
    report::Layout layout(r);
    report::Page page;
    ASSERT_TRUE(layout.nextPage(page));
    // Finds the laid-out text that starts with "Listagem". Its right edge must sit on the right
    // margin of the landscape page.
    for (const report::Primitive &p : page.items)
        if (p.kind == report::Primitive::Kind::Text &&
            p.lines.value(0).startsWith(QStringLiteral("Listagem"))) {
            EXPECT_NEAR(p.rect.right(), page.size.width() - r.margins.right(), 1e-9);
        }
    // the third column would end at 921 + 200 units, past the landscape page: left out
    QStringList titles;
    for (const report::Element &e : listing.ColumnHeaderBand1().elements)
        titles << e.text;
    EXPECT_EQ(titles, (QStringList{"Número", "Preço"}));
    ASSERT_EQ(listing.DetailBand1().elements.size(), 2);
    // Column 2 starts at 1 + 300 + 10 = 311 units.
    EXPECT_NEAR(listing.DetailBand1().elements[1].rect.left(), 311 * unit, 1e-9);
    // numbers at the right in the column grid's listing, texts too
    EXPECT_EQ(listing.DetailBand1().elements[1].align, report::Align::Right);

    // a narrower column after one that did not fit still takes its place
    grid.setColumnWidth(2, 100);
    TF_Listagem5 second;
    second.CriaRelatorio(&grid);
    EXPECT_EQ(second.ColumnHeaderBand1().elements.size(), 3);

    // the grid window's listing is titled after the window
    auto titled = createGridListing(&grid, &grid);
    EXPECT_EQ(titled->element("QRLabel1").text, "Listagem Forma de Pagamento");
}

// A data grid's listing prints only its visible columns, in a 9-point font, and adds the issue
// date and the page number.
TEST_P(PrintPreviewTest, DataGridListingPrintsItsVisibleColumns)
{
    db::Query &data = numbers(60);
    ui::DataSource source(&data);
    ui::DBGrid grid;
    grid.setDataSource(&source);
    // Column 2 is NOME, so no "Item n" text may reach the PDF.
    grid.setColumnHidden(2, true);
    TF_Listagem listing;
    listing.CriaRelatorio(&grid);
    listing.element("QRLabel1").text = "Listagem Preços";
    EXPECT_EQ(listing.QuickRep1.orientation, QPageLayout::Portrait);
    ASSERT_EQ(listing.DetailBand1().elements.size(), 2);
    EXPECT_EQ(listing.DetailBand1().elements[0].font.pointSize, 9);
    QTemporaryDir dir;
    // writePdf returns the number of pages it wrote. The 60 rows of this listing take two pages.
    EXPECT_EQ(report::writePdf(listing.QuickRep1, dir.filePath("l.pdf")), 2);
    const QString text = test::pdfText(dir.filePath("l.pdf"));
    // The title is counted once per page.
    EXPECT_EQ(text.count("Listagem Preços"), 2);
    EXPECT_TRUE(text.contains("90,00") || text.contains("90")) << text.toStdString();
    EXPECT_FALSE(text.contains("Item 1")) << "the hidden column is left out";
    EXPECT_TRUE(text.contains("Emissão:"));
    EXPECT_TRUE(text.contains("Página:"));
}

// ---- export ----------------------------------------------------------------------------------

// Stands for the desktop's program for a kind of file.
class UrlRecorder : public QObject
{
    Q_OBJECT
public slots:
    // QDesktopServices::setUrlHandler calls this slot with the URL in place of the platform's
    // handler, so opening a file only records it.
    void open(const QUrl &url) { urls << url; }

public:
    QList<QUrl> urls;
};

TEST_P(PrintPreviewTest, PdfExportAsksBeforeOverwritingAndTellsWhenDone)
{
    report::Report r = listOf(numbers(10));
    TF_Print_Form5 form;
    QTemporaryDir dir;
    const QString path = dir.filePath("rel.pdf");
    // The target does not exist yet, so no overwrite question comes before the success message.
    form.exportar_pdf(r, path);
    // boxes records each message box the code shows, and answer is the button given to any
    // question among them, as the uses below show.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().text, "Relatório exportado com sucesso");
    EXPECT_TRUE(test::pdfText(path).contains("Lista de Preços"));

    // declined: the file stays as it was, and nothing more is said
    QFile::resize(path, 5);
    // No leaves the file at 5 bytes and shows no success message. Yes lets it be written again.
    answer = ui::Button::No;
    form.exportar_pdf(r, path);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.last().text,
              "O Arquivo informado já existe. \r\nDeseja sobrescrever o arquivo existente?");
    EXPECT_EQ(boxes.last().icon, ui::Icon::Warning);
    EXPECT_EQ(QFileInfo(path).size(), 5);
    answer = ui::Button::Yes;
    form.exportar_pdf(r, path);
    EXPECT_EQ(boxes.last().text, "Relatório exportado com sucesso");
    EXPECT_GT(QFileInfo(path).size(), 5);
}

// The export dialog refuses an empty path. With PDF chosen, it writes the typed path with ".pdf"
// appended and nothing under the bare name.
TEST_P(PrintPreviewTest, ExportDialogAddsPdfToTheTypedPath)
{
    report::Report r = listOf(numbers(3));
    TF_RelatorioExportar dialog;
    dialog.ppRelatorio = &r;
    // The query just opened by numbers(3).
    dialog.Q_Registro = query.get();
    dialog.show();
    EXPECT_EQ(dialog.cxComboFormaExportar->currentText(), "Excel");
    EXPECT_EQ(dialog.B_Localiza->text(), "&Salvar");
    dialog.SalvarClick();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().text,
              "Não foi informado o caminho para salvar o arquivo. Por favor, verifique!");
    QTemporaryDir dir;
    dialog.caminho->setText(dir.filePath("rel"));
    dialog.cxComboFormaExportar->setCurrentText("PDF");
    dialog.SalvarClick();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("rel.pdf")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("rel")));
}

// The cells of the first sheet as "A1:type:value", read from the file by Python's zipfile.
QStringList sheetCells(const QString &path)
{
    // Runs a Python 3 script that opens the file as a zip archive and reads the shared strings, if
    // present, and the first sheet. It prints one line per cell as reference, type and value. A
    // cell without a t attribute counts as type n, and a shared-string index is replaced by its
    // text. For example, the integer 7 in A2 prints as "A2:n:7".
    QProcess p;
    p.start("/usr/bin/python3",
            {"-c",
             "import re,sys,zipfile\n"
             "z=zipfile.ZipFile(sys.argv[1])\n"
             "names=z.namelist()\n"
             "shared=re.findall(r'<t[^>]*>([^<]*)</t>',z.read('xl/sharedStrings.xml').decode()) "
             "if 'xl/sharedStrings.xml' in names else []\n"
             "x=z.read('xl/worksheets/sheet1.xml').decode()\n"
             "for ref,attrs,body in re.findall(r'<c r=\"(\\w+)\"([^>]*)>(.*?)</c>',x):\n"
             "  t=re.search(r't=\"(\\w+)\"',attrs); t=t.group(1) if t else 'n'\n"
             "  v=re.search(r'<v>([^<]*)</v>',body) or re.search(r'<t[^>]*>([^<]*)</t>',body)\n"
             "  v=v.group(1) if v else ''\n"
             "  if t=='s': v=shared[int(v)]\n"
             "  print(ref+':'+t+':'+v)\n",
             path});
    // Waits up to 30 s. If Python is missing or fails, no output comes and the list is empty,
    // which the size assertion in the test then reports.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// A one-row query of an integer, a float, a text, a date and a null is exported. Each value must
// land in the sheet with its type, under the fields' display labels.
TEST_P(PrintPreviewTest, SpreadsheetExportTypesItsCells)
{
    // Replaces the fixture's query directly. No report holds the one it drops.
    query = std::make_unique<db::Query>();
    query->setSql("SELECT 7 codigo, 2.5 preco, 'Botão' nome, trunc_date(sysdate()) dia, "
                  "CAST(NULL AS VARCHAR(10)) vazio FROM dual");
    query->declareField("codigo", db::FieldType::Integer);
    query->declareField("preco", db::FieldType::Float);
    query->declareField("dia", db::FieldType::Date);
    query->open();
    // Only preco gets a display label. The other headers fall back to the field names, whose case
    // is left open by the check on A1.
    query->setDisplayLabel("preco", "Preço Unitário");
    TF_Print_Form5 form;
    QTemporaryDir dir;
    const QString path = dir.filePath("planilha.xlsx");
    // No to the closing question, so the spreadsheet is not opened here.
    answer = ui::Button::No;
    form.exportar_excel2(*query, path);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().text, "Exportação concluída! \r\nDeseja visualizar a planilha?");
    EXPECT_EQ(boxes.last().title, ".:: Processo Concluído ::.");
    EXPECT_EQ(boxes.last().icon, ui::Icon::Question);
    const QStringList cells = sheetCells(path);
    ASSERT_GE(cells.size(), 9) << cells.join(' ').toStdString();
    // the fields' display names in the first row (a field without one: its name), then one
    // typed cell per value
    EXPECT_TRUE(cells[0].startsWith("A1:")) << cells[0].toStdString();
    EXPECT_TRUE(cells[0].endsWith(":CODIGO") || cells[0].endsWith(":codigo"));
    EXPECT_EQ(cells.filter(QRegularExpression("^B1:(s|inlineStr|str):Preço Unitário$")).size(), 1)
        << cells.join(' ').toStdString();
    EXPECT_TRUE(cells.contains("A2:n:7"));
    EXPECT_TRUE(cells.contains("B2:n:2.5"));
    EXPECT_TRUE(cells.filter(QRegularExpression("^C2:(s|inlineStr|str):Botão$")).size() == 1)
        << cells.join(' ').toStdString();
    // a date is a number of days with a date style
    EXPECT_EQ(cells.filter(QRegularExpression("^D2:n:\\d+(\\.0+)?$")).size(), 1)
        << cells.join(' ').toStdString();
    EXPECT_TRUE(cells.filter("E2:").isEmpty()) << "a null value leaves the cell empty";

    // Yes opens it with the desktop's program for spreadsheets
    answer = ui::Button::Yes;
    UrlRecorder opener;
    // File URLs go to opener, so a Yes must send exactly one URL, the exported file's.
    QDesktopServices::setUrlHandler("file", &opener, "open");
    form.exportar_excel2(*query, path);
    EXPECT_EQ(opener.urls, (QList<QUrl>{QUrl::fromLocalFile(path)}));
    // nothing that opens it: the user is told
    QObject nobody;
    // nobody has no open slot, so the attempt to open the file fails and the code must show its
    // warning.
    QDesktopServices::setUrlHandler("file", &nobody, "open");
    form.exportar_excel2(*query, path);
    // Removed so that later tests get the platform's own handler for files.
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_EQ(boxes.last().text, "Não foi possível iniciar o Microsoft Excel ou o OpenOffice.\r\n"
                                 "Verifique se algum destes softwares estão instalado!");
    EXPECT_EQ(boxes.last().title, ".:: Advertência ::.");
    EXPECT_EQ(boxes.last().icon, ui::Icon::Warning);
}

// A path under a missing folder cannot be written. The user gets an information box, not an
// exception.
TEST_P(PrintPreviewTest, SpreadsheetThatCannotBeWrittenIsReported)
{
    db::Query &data = numbers(2);
    TF_Print_Form5 form;
    form.exportar_excel2(data, "/nonexistent/folder/planilha.xlsx");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().text, "Erro ao Gerar Arquivo! Por favor verifique se esta instalado o "
                                 "programa: Office ou OpenOffice.");
    EXPECT_EQ(boxes.last().icon, ui::Icon::Information);
}

// An export that fails partway must leave the old file's bytes in place and no other file in the
// folder. So the workbook cannot be written straight over the target.
TEST_P(PrintPreviewTest, ASpreadsheetThatFailsToBeWrittenLeavesTheOldFileWhole)
{
    db::Query &data = numbers(3000);
    QTemporaryDir dir;
    const QString path = dir.filePath("planilha.xlsx");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("a planilha de ontem");
    }
    // the disk fills up while the workbook is written: files may not grow past 4 KB
    TF_Print_Form5 form;
    // 3000 rows make a workbook far larger than 4096 bytes, so the write fails midway.
    withFilesUpTo(4096, [&] { form.exportar_excel2(data, path); });
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().icon, ui::Icon::Information) << boxes.last().text.toStdString();
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "a planilha de ontem");
    // Hidden files are listed too, so a leftover dot-named temporary file would also fail the
    // check.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"planilha.xlsx"})
        << "nothing left behind";
}

// writePdf reports a write cut short by throwing report::OutputError, whose message starts with
// "Não foi possível gravar o arquivo". The old PDF must stay whole.
TEST_P(PrintPreviewTest, APdfCutShortByAFullDiskIsToldAndLeavesTheOldFileWhole)
{
    report::Report r = listOf(numbers(3000));
    QTemporaryDir dir;
    const QString path = dir.filePath("lista.pdf");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("o PDF de ontem");
    }
    // the disk fills up while the pages are written: files may not grow past 8 KB
    QString told;
    // 3000 rows give about 57 pages, well past 8192 bytes.
    withFilesUpTo(8192, [&] {
        try {
            report::writePdf(r, path);
        } catch (const report::OutputError &e) {
            told = QString::fromStdString(e.what());
        }
    });
    EXPECT_TRUE(told.startsWith("Não foi possível gravar o arquivo")) << told.toStdString();
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "o PDF de ontem");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"lista.pdf"})
        << "nothing left behind";
}

// A symbolic link at the output path must be replaced by the new file, for both a PDF and a
// spreadsheet. The file it pointed to keeps its content.
TEST_P(PrintPreviewTest, ALinkPlantedWhereAFileGoesIsReplacedAndWhatItPointsToIsUntouched)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("senhas.txt");
    {
        QFile kept(target);
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("não mexa");
    }
    struct Case
    {
        const char *what;
        QString file;
        std::function<void(const QString &)> write;
    };
    db::Query &data = numbers(20);
    // Used as the file URL handler so the spreadsheet is not opened after it is written. Having no
    // open slot, it receives nothing.
    QObject nobody; // the spreadsheet is not opened after it is written
    const Case cases[] = {
        {"a PDF", "lista.pdf",
         [&](const QString &path) {
             report::Report r = listOf(data);
             report::writePdf(r, path);
         }},
        {"a spreadsheet", "planilha.xlsx",
         [&](const QString &path) {
             TF_Print_Form5 form;
             QDesktopServices::setUrlHandler("file", &nobody, "open");
             form.exportar_excel2(data, path);
             QDesktopServices::unsetUrlHandler("file");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(c.file);
        // QFile::link creates a symbolic link at path that points to target.
        ASSERT_TRUE(QFile::link(target, path));
        c.write(path);
        QFile kept(target);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(kept.readAll()), "não mexa");
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        // More than 100 bytes shows that real output, not an empty file, now stands at the link's
        // former place.
        EXPECT_GT(QFileInfo(path).size(), 100);
    }
    // Only the two outputs and the untouched target remain. Neither link survives, and no
    // temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"lista.pdf", "planilha.xlsx", "senhas.txt"}))
        << "nothing left behind";
}

// Saving from the preview appends ".pdf" to a name typed without it, before asking whether to
// replace an existing file. Answering No keeps the old file.
TEST_P(PrintPreviewTest, TheListingPreviewSavesWithPdfAddedBeforeAskingToReplace)
{
    report::Report r = listOf(numbers(3));
    r.caption = QStringLiteral("Listagem Preços");
    QTemporaryDir dir;
    const QString existing = dir.filePath("lista.pdf");
    {
        QFile old(existing);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("de ontem");
    }
    report::PreviewDialog preview(r);
    EXPECT_EQ(preview.windowTitle(), "Listagem Preços");
    QStringList asked;
    test::whenModal([&](QWidget *w) {
        auto *files = qobject_cast<QFileDialog *>(w);
        ASSERT_TRUE(files) << w->objectName().toStdString();
        files->setDirectory(dir.path());
        // Typed without an extension. The question must still name lista.pdf, which only happens
        // if the extension is added before the check for an existing file.
        files->findChild<QLineEdit *>("fileNameEdit")->setText("lista");
        // the dialog asks before replacing lista.pdf: the buyer says No, then gives up
        test::whenModal(
            [&](QWidget *question) {
                auto *box = qobject_cast<QMessageBox *>(question);
                ASSERT_TRUE(box);
                asked << box->text();
                // No keeps the file dialog open instead of writing. The dialog is then rejected,
                // so nothing is saved.
                box->button(QMessageBox::No)->click();
            },
            10000, files);
        // A direct invocation runs accept here, synchronously. The nested handler answers the
        // replace question inside this call, before reject() below runs.
        QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
        files->reject();
    });
    preview.save();
    // Exactly one question, so accepting the dialog asked only once about replacing the file.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains("lista.pdf")) << asked[0].toStdString();
    QFile old(existing);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "de ontem");
}

// Creates the suite's instances, one for each parameter, and so one run of every TEST_P in this
// file for each.
KORVA_DB_TEST_SUITE(PrintPreviewTest);

} // namespace

#include "PrintPreviewTest.moc"
