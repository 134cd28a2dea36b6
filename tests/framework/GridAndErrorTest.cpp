// Grids, data-aware controls, re-sorting and the error window on a real database.
#include "module/ModuleTest.h"
#include "support/Modal.h"
#include "support/PdfText.h"

#include "framework/C_Global_Form.h"
#include "framework/NumEdit.h"
#include "module/CommonRoutines.h"
#include "module/U_Erro.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/format/Format.h"
#include "platform/report/Output.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/GridView.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MasterDetailView.h"
#include <QElapsedTimer>

#include <QClipboard>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace korva;
using korva::test::ModuleTest;

namespace {

// Seeds one company and family 1, then families 30, 10 and 20, inserted out of both name order and
// code order, so that any later ordering shows in which row comes first.
class FrameworkDbTest : public ModuleTest
{
protected:
    // the grids and queries write reference tables no buyer may change: as their owner
    test::TestDatabase::Login login() const override { return test::TestDatabase::Login::Owner; }
    void SetUp() override
    {
        ModuleTest::SetUp();
        synchronise();
        fixture->company(1, "Korva Têxtil");
        fixture->family(1);
        for (const auto &[code, name] :
             QList<QPair<int, QString>>{{30, "Zíper"}, {10, "Botão"}, {20, "Agulha"}})
            fixture->insert("korva_mat.familia", {{"codigo_familia", code}, {"nome", name}});
    }
};

// The WHERE clause drops family 1, which leaves Zíper, Botão and Agulha. The first call appends
// two marker comment lines and an ORDER BY line, making four lines. The second call must keep that
// count and replace only the last line.
TEST_P(FrameworkDbTest, ReorderingByATitleTwiceReplacesOnlyTheOrderingLines)
{
    db::Query q;
    q.setSql("SELECT codigo_familia, nome FROM korva_mat.familia WHERE codigo_familia > 1");
    q.open();
    orderQueryByField(q, "nome");
    EXPECT_EQ(
        q.sql(),
        (QStringList{"SELECT codigo_familia, nome FROM korva_mat.familia WHERE codigo_familia > 1",
                     "/* Clausula WHERE */", "/* Clausula ORDER BY */", "ORDER BY \"nome\""}));
    EXPECT_EQ(q.fieldByName("nome").asString(), "Agulha");
    orderQueryByField(q, "codigo_familia");
    EXPECT_EQ(q.sql().size(), 4) << "only the lines from the ORDER BY marker on are replaced";
    EXPECT_EQ(q.sql().last(), "ORDER BY \"codigo_familia\"");
    EXPECT_EQ(q.fieldByName("codigo_familia").asInteger(), 10);
}

// The query caches its updates, and afterPost applies and commits them at once. So one check-box
// click should give exactly one post, leave the query in Browse and already be visible in the
// table.
TEST_P(FrameworkDbTest, CheckColumnPostsAtOnceAndTheColourHookPaints)
{
    db::Query q;
    q.setSql("SELECT codigo_familia, nome, lote_validade_compra FROM korva_mat.familia ORDER BY "
             "codigo_familia");
    q.setCachedUpdates(true);
    db::UpdateSql upd;
    upd.modifySql =
        QStringList{"UPDATE korva_mat.familia SET lote_validade_compra = :LOTE_VALIDADE_COMPRA",
                    "WHERE codigo_familia = :OLD_CODIGO_FAMILIA"};
    q.setUpdateObject(&upd);
    int posts = 0;
    q.afterPost = [&](db::Query &x) {
        ++posts;
        x.applyUpdates(); // written at once, as the follow-up's grids do
        x.commitUpdates();
    };
    q.open();
    ui::DataSource source(&q);
    ui::GridView grid;
    grid.setDataSource(&source);
    ui::GridColumn check("Sel", "LOTE_VALIDADE_COMPRA", "");
    check.checkBox = true;
    check.editable = true;
    grid.setColumns({check, ui::GridColumn("Codigo", "CODIGO_FAMILIA", "Código"),
                     ui::GridColumn("Nome", "NOME", "Nome")});
    // The hook receives the row and fills the style. Only row 1 is painted, so row 0 must report
    // no ForegroundRole at all rather than a default colour.
    grid.queryModel()->customDraw = [](int row, int, bool, ui::CellStyle &s) {
        if (row == 1)
            s.foreground = Qt::red;
    };
    QAbstractItemModel *model = grid.model();
    // Ordered by code the rows are 1, 10, 20, 30, so row 1 is family 10. That is why the table
    // check below reads code 10.
    EXPECT_EQ(model->data(model->index(1, 2), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(model->data(model->index(0, 2), Qt::ForegroundRole).isValid());
    // Column 0 is the editable check-box column, and setting its CheckStateRole posts the row
    // through afterPost.
    ASSERT_TRUE(model->setData(model->index(1, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(q.state(), db::DataSetState::Browse);
    EXPECT_EQ(
        fixture
            ->scalar("SELECT lote_validade_compra FROM korva_mat.familia WHERE codigo_familia = 10")
            .toInt(),
        1);
}

// The edit starts on row 0 (family 1, shown as "Família 1") and must follow the cursor to row 1
// (code 10, "Botão").
TEST_P(FrameworkDbTest, DataAwareEditWritesItsFieldWhenLeft)
{
    db::Query q;
    q.setSql("SELECT codigo_familia, nome FROM korva_mat.familia ORDER BY codigo_familia");
    q.setCachedUpdates(true);
    q.open();
    ui::DataSource source(&q);
    QWidget window;
    auto *edit = new ui::DBEdit(&window);
    auto *other = new QLineEdit(&window);
    other->move(0, 40);
    edit->setDataSource(&source, "NOME");
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(edit->text(), "Família 1");
    q.next();
    EXPECT_EQ(edit->text(), "Botão") << "it follows the cursor";
    edit->setFocus();
    edit->selectAll();
    // selectAll followed by keyClicks replaces the whole text, and the first key switches the
    // query to Edit.
    QTest::keyClicks(edit, "Colchete");
    EXPECT_EQ(q.state(), db::DataSetState::Edit) << "typing starts editing";
    // Moving focus away is what writes the typed text into the field. The field is read only after
    // that.
    other->setFocus();
    EXPECT_EQ(q.fieldByName("NOME").asString(), "Colchete");
}

// guarded turns the exception thrown in the slot into the error window. Inserting code 10 again
// breaks the table key, and the window is expected to show a translated wording while
// sMensagemTecnica keeps the server text naming the table.
TEST_P(FrameworkDbTest, DatabaseErrorInASlotShowsTheServersWording)
{
    QPushButton button;
    QObject::connect(&button, &QPushButton::clicked, ui::guarded([] {
        db::Query q;
        q.setSql("INSERT INTO korva_mat.familia (codigo_familia, nome) VALUES (10, 'Outra')");
        q.exec();
    }));
    QString shown;
    test::whenModal([&](QWidget *w) {
        // Any other modal window is reported and closed so that the test cannot hang on it.
        if (w != F_Erro) {
            ADD_FAILURE() << "another window is modal: " << w->objectName().toStdString();
            w->close();
            return;
        }
        shown = F_Erro->Memo1->toPlainText();
        // Clicking SpeedButton1 is expected to close the error window and let button.click()
        // return.
        F_Erro->SpeedButton1->click();
    });
    button.click();
    EXPECT_EQ(shown, "Registro duplicado em FAMILIA: já existe um registro com esta chave.");
    EXPECT_TRUE(F_Erro->sMensagemTecnica.contains("familia", Qt::CaseInsensitive));
    // The clipboard holds both messages, each under its banner line, with a blank line between
    // them and a final newline.
    F_Erro->Copiarinformaestcnicas1Click();
    EXPECT_EQ(QApplication::clipboard()->text(), "****** Mensagem Exibida ******\n" + shown +
                                                     "\n\n****** Mensagem Técnica ******\n" +
                                                     F_Erro->sMensagemTecnica + "\n");
    // an abort is silent
    QPushButton quiet;
    // db::abort inside a guarded slot must produce no message box at all.
    QObject::connect(&quiet, &QPushButton::clicked, ui::guarded([] { db::abort(); }));
    quiet.click();
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_P(FrameworkDbTest, PostingErrorsListTheirInconsistenciesAndAlwaysCleanUp)
{
    // an ordinary error first: what it left in the message window must stay there
    test::whenModal([](QWidget *w) { w->close(); });
    F_Erro->Translate(nullptr, db::Error("KORVA-20001: Mensagem anterior"));
    ASSERT_EQ(F_Erro->Memo1->toPlainText(), "Mensagem anterior");
    // nothing recorded: no window, and the table is cleaned all the same
    const QString session = fixture->scalar("SELECT sessao_id() FROM dual").toString();
    fixture->insert("korva_fis.inconsistencia_contabilizacao", {{"id_inconsistencia", 900},
                                                                {"data", QDate(2024, 1, 1)},
                                                                {"usuario", "X"},
                                                                {"sessao", session}});
    // another buyer's list, still on that buyer's screen: neither shown nor removed here
    fixture->insert("korva_fis.inconsistencia_contabilizacao", {{"id_inconsistencia", 901},
                                                                {"data", QDate(2024, 1, 1)},
                                                                {"usuario", "X"},
                                                                {"sessao", "outra-sessao"}});
    // Counts every row outside the other session, rows with a null session included. After each
    // posting error this must fall to 0.
    const auto ours = [&] {
        return fixture
            ->scalar("SELECT count(*) FROM korva_fis.inconsistencia_contabilizacao WHERE sessao "
                     "IS NULL OR sessao <> 'outra-sessao'")
            .toInt();
    };
    const db::Error posting("Falha na contabilização CTB_ONLINE: lote 12");
    // the leftover row makes a list: it is shown once, then everything is cleaned
    int shown = 0;
    // Expects the inconsistency window rather than F_Erro, with one row from the leftover record,
    // a footer of "Total:1" and the default company name, or the all-companies text.
    test::whenModal([&](QWidget *w) {
        auto *window = qobject_cast<TF_ProcessarContabilizacaoInconsistencia *>(w);
        ASSERT_NE(window, nullptr);
        shown = window->Q_Inconsistencia->recordCount();
        EXPECT_EQ(window->cxGrid1->footerText("cxGrid1Empresa"), "Total:1");
        EXPECT_EQ(window->sEmpresaContabil, CompanyNameOrAll(GetDefaultCompany()));
        window->close();
    });
    F_Erro->Translate(nullptr, posting);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(ours(), 0);
    // No rows remain, so the call must return without a modal window and leave the count at 0.
    F_Erro->Translate(nullptr, posting); // nothing left: no window appears, nothing waits
    EXPECT_EQ(ours(), 0);
    // recorded by the posting: listed with their count
    fixture->scalar("SELECT pkg_inconsistencia_contabil_registrar(1, 'NF 1', 'NFE', '1', 'Sem "
                    "conta') FROM dual");
    fixture->scalar("SELECT pkg_inconsistencia_contabil_registrar(1, 'NF 2', 'NFE', '2', 'Sem "
                    "histórico') FROM dual");
    QTemporaryDir dir;
    QString printed;
    test::whenModal([&](QWidget *w) {
        auto *window = qobject_cast<TF_ProcessarContabilizacaoInconsistencia *>(w);
        ASSERT_NE(window, nullptr);
        shown = window->Q_Inconsistencia->recordCount();
        // the printed list, as the printer would get it
        report::writePdf(window->Relatorio, dir.filePath("inconsistencias.pdf"));
        printed = test::pdfText(dir.filePath("inconsistencias.pdf"));
        window->close();
    });
    F_Erro->Translate(nullptr, posting);
    EXPECT_EQ(shown, 2);
    // The printed period is expected to start and end on the server's current date, in the format
    // used by format::dateText.
    const QString today = format::dateText(GetServerDateTime().date());
    for (const QString &expected :
         {QString("Relação Inconsistências Contabilização"), CompanyNameOrAll(GetDefaultCompany()),
          today + " a " + today, QString("Sem histórico"), QString("Espécie"), QString("Pag.:")})
        EXPECT_TRUE(printed.contains(expected)) << expected.toStdString() << "\n"
                                                << printed.toStdString();
    EXPECT_EQ(ours(), 0);
    // Only row 901, from the other session, may remain.
    EXPECT_EQ(
        fixture->scalar("SELECT count(*) FROM korva_fis.inconsistencia_contabilizacao").toInt(), 1)
        << "the other session's list stays";
    // The inconsistency path does not touch F_Erro, so both messages from the first ordinary error
    // are still there.
    EXPECT_EQ(F_Erro->Memo1->toPlainText(), "Mensagem anterior")
        << "the message window is not used";
    EXPECT_EQ(F_Erro->sMensagemTecnica, "KORVA-20001: Mensagem anterior");
}

// In lower case the marker is not recognised, so the text is shown in F_Erro unchanged.
TEST_P(FrameworkDbTest, MarkerInLowerCaseIsAnOrdinaryError)
{
    QString shown;
    test::whenModal([&](QWidget *w) {
        shown = F_Erro->Memo1->toPlainText();
        w->close();
    });
    F_Erro->Translate(nullptr, db::Error("erro ctb_online qualquer"));
    EXPECT_EQ(shown, "erro ctb_online qualquer");
}

// A tidy business window: a banded grid with bands, footers and coloured rows, and a focused
// and an unfocused numeric edit. Saved in build/screenshots for people to look at.
TEST_P(FrameworkDbTest, ScreenshotOfABandedGridWindow)
{
    // Adds families 101 to 112. Every third one (103, 106, 109 and 112) has lote_validade_compra
    // 1, which the colour hook paints red.
    for (int n = 1; n <= 12; ++n)
        fixture->insert("korva_mat.familia", {{"codigo_familia", 100 + n},
                                              {"nome", QString("Família de teste %1").arg(n)},
                                              {"lote_validade_compra", n % 3 == 0 ? 1 : 0}});
    db::Query q;
    // valor and pendente are computed from the code, giving the sum footer and the extra bands
    // something to show.
    q.setSql("SELECT codigo_familia, nome, lote_validade_compra, codigo_familia * 1234.5 valor, "
             "codigo_familia * 3 pendente FROM korva_mat.familia ORDER BY codigo_familia");
    q.open();
    q.fieldByName("valor").setDisplayFormat(",0.00");
    ui::DataSource source(&q);
    TF_Consult_Form window;
    window.setWindowTitle("Follow-up");
    auto *code = new TNumEdit(window.clientArea());
    code->setDecimals(0);
    code->setText("1234567");
    auto *focused = new TNumEdit(window.clientArea());
    focused->setDecimals(2);
    // The text uses a comma as the decimal separator, and the edit is set to two decimals.
    focused->setText("98765,4");
    window.clientLayout()->addWidget(code);
    window.clientLayout()->addWidget(focused);
    auto *grid = new ui::GridView(window.clientArea());
    grid->setBanded(true);
    grid->setReadOnly(true);
    grid->setDataSource(&source);
    grid->setColumns({ui::GridColumn("Codigo", "CODIGO_FAMILIA", "Código"),
                      ui::GridColumn("Nome", "NOME", "Razão Social"),
                      ui::GridColumn("Qtde", "LOTE_VALIDADE_COMPRA", "Qtde", "Total Ordens Compra"),
                      ui::GridColumn("Valor", "VALOR", "Valor Total", "Total Ordens Compra"),
                      ui::GridColumn("Pendente", "PENDENTE", "Valor Pendente",
                                     "Total Ordens Compra Pendentes")});
    grid->queryModel()->rowBackground = QColor(196, 196, 255);
    grid->queryModel()->headerBold = true;
    grid->setSelectionStyle(QColor(49, 106, 197), Qt::white, true);
    grid->queryModel()->customDraw = [&](int row, int, bool, ui::CellStyle &s) {
        if (q.valueAt(row, 2).toInt() == 1)
            s.foreground = Qt::red;
    };
    // The footer items are a count of the Codigo column and a sum of Valor, each with its own
    // format.
    grid->setFooter({{"Codigo", ui::GridView::FooterItem::Kind::Count, "#,0"},
                     {"Valor", ui::GridView::FooterItem::Kind::Sum, ",0.00"}});
    grid->setColumnWidth(1, 220);
    window.clientLayout()->addWidget(grid, 1);
    window.resize(820, 520);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    focused->setFocus();
    grid->selectRow(2);
    QTest::qWait(50);
    // There are 16 rows: families 1, 10, 20 and 30 from SetUp, plus the 12 added here.
    EXPECT_EQ(grid->footerText("Codigo"), "16");
    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath("../screenshots");
    QDir().mkpath(dir);
    // GetParam names the instantiation, so each one writes its own screenshot file instead of
    // overwriting another's.
    EXPECT_TRUE(window.grab().save(dir + "/framework-window-" + QString::fromStdString(GetParam()) +
                                   ".png"));
}

KORVA_DB_TEST_SUITE(FrameworkDbTest);

} // namespace

namespace {

// Families 1 and 2, with groups 10 and 11 under family 1 and group 20 under family 2.
class MasterDetailTest : public korva::test::ModuleTest
{
protected:
    // a table of the test's own, read by its owner
    test::TestDatabase::Login login() const override { return test::TestDatabase::Login::Owner; }
    void SetUp() override
    {
        ModuleTest::SetUp();
        synchronise();
        fixture->family(1);
        fixture->family(2);
        fixture->group(1, 10);
        fixture->group(1, 11);
        fixture->group(2, 20);
    }
};

// Under each master row the detail model puts a caption row first, then the new-row line, then
// that family's groups. Family 1 therefore has 1+1+2 = 4 children and family 2 has 1+1+1 = 3, and
// child row 3 of family 1 is group 11.
TEST_P(MasterDetailTest, DetailRowsSitUnderTheirMasterWithANewRowLine)
{
    db::Query families, groups;
    families.setSql("SELECT codigo_familia, nome FROM korva_mat.familia ORDER BY codigo_familia");
    groups.setSql("SELECT codigo_familia, codigo_grupo, nome FROM korva_mat.grupo ORDER BY "
                  "codigo_familia, codigo_grupo");
    groups.setCachedUpdates(true);
    families.open();
    groups.open();
    ui::DataSource masterSource(&families), detailSource(&groups);
    ui::MasterDetailView view;
    view.setMaster(&masterSource,
                   {ui::GridColumn("Codigo", "CODIGO_FAMILIA", "Família"),
                    ui::GridColumn("Nome", "NOME", "Nome")},
                   "CODIGO_FAMILIA");
    ui::GridColumn group("Grupo", "CODIGO_GRUPO", "Grupo");
    group.editable = true;
    view.setDetail(&detailSource, {group, ui::GridColumn("NomeGrupo", "NOME", "Nome")},
                   "CODIGO_FAMILIA", "Clique aqui para incluir um novo registro");
    view.setViewNames("ViewFamilias", "ViewGrupos");
    auto *model = view.detailModel();
    ASSERT_EQ(model->rowCount(), 2);
    const QModelIndex first = model->index(0, 0);
    EXPECT_EQ(model->rowCount(first), 4) << "the captions, the new row line and two groups";
    EXPECT_EQ(model->index(0, 0, first).data().toString(), "Grupo")
        << "the nested grid's own captions";
    EXPECT_EQ(model->index(0, 1, first).data().toString(), "Nome");
    EXPECT_EQ(model->index(1, 0, first).data().toString(),
              "Clique aqui para incluir um novo registro");
    EXPECT_EQ(model->index(3, 0, first).data().toString(), "11");
    EXPECT_EQ(model->rowCount(model->index(1, 0)), 3);
    view.setMasterExpanded(0, true);
    EXPECT_TRUE(view.isFirstColumnSpanned(1, first)) << "the new row line spans the row";
    // the views and their columns are named objects
    auto *groupColumn = view.findChild<QObject *>("ViewGrupos")->findChild<QObject *>("Grupo");
    ASSERT_NE(groupColumn, nullptr);
    EXPECT_EQ(groupColumn->property("caption").toString(), "Grupo");
    EXPECT_NE(view.findChild<QObject *>("ViewFamilias")->findChild<QObject *>("Codigo"), nullptr);
    view.setMasterExpanded(0, true);
    EXPECT_TRUE(view.isMasterExpanded(0));
    view.setMasterExpanded(0, false);
    EXPECT_FALSE(view.isMasterExpanded(0));

    // Putting the current index on master row 1 should move the master query to that row.
    view.setCurrentIndex(model->index(1, 0));
    EXPECT_EQ(families.recNo(), 1) << "the master query follows the focus";
    // Inserting a detail copies the master's key (family 2) into the new group row and adds one
    // child, so the row count goes from 3 to 4.
    view.insertDetail();
    EXPECT_EQ(groups.state(), db::DataSetState::Insert);
    EXPECT_EQ(groups.fieldByName("CODIGO_FAMILIA").asInteger(), 2)
        << "the key is copied into the new row";
    EXPECT_EQ(model->rowCount(model->index(1, 0)), 4);
    EXPECT_EQ(view.focusedDetailRow(), groups.recNo());
    // Cancelling leaves the inserted row unsaved, and the query caches its updates, so nothing
    // reaches the table.
    groups.cancel();
}

TEST_P(MasterDetailTest, GridShowsAHundredThousandRows)
{
    database->exec("CREATE TABLE korva.muitas (id INTEGER PRIMARY KEY, nome VARCHAR(40), valor "
                   "NUMERIC(12,2))");
    // Postgres fills the table with generate_series, and other databases use a recursive CTE
    // counting to 100000. Both give the same rows.
    database->exec(
        isPostgres()
            ? "INSERT INTO korva.muitas SELECT g, 'Linha ' || g, g * 1.5 FROM generate_series(1, "
              "100000) g"
            : "WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < 100000) "
              "INSERT INTO korva.muitas SELECT n, 'Linha ' || n, n * 1.5 FROM g");
    db::Query q;
    q.setSql("SELECT id, nome, valor FROM korva.muitas ORDER BY id");
    q.open();
    ui::DataSource source(&q);
    ui::GridView grid;
    grid.setDataSource(&source);
    grid.resize(600, 400);
    grid.show();
    // processEvents and grab make the grid lay out and paint after scrolling, so indexAt sees the
    // final viewport.
    grid.scrollToBottom();
    QApplication::processEvents();
    grid.grab();
    // how long this takes is measured by bench_grid; here: every row is there and the grid
    // stands on the query's last row after scrolling to the bottom
    EXPECT_EQ(grid.model()->rowCount(), 100000);
    // A point 5 pixels above the bottom of the viewport must fall on one of the last ten rows.
    EXPECT_EQ(grid.indexAt(QPoint(5, grid.viewport()->height() - 5)).row() >= 99990, true);
}

KORVA_DB_TEST_SUITE(MasterDetailTest);

} // namespace
