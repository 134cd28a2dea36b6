// The list and record windows on a real table: rights, the view-only switch, the save cycle in
// one transaction, the close question, deletion, filtering and ordering by a column title.
#include "module/ModuleTest.h"
#include "support/Modal.h"

#include "framework/C_GridWindows.h"
#include "framework/FrameworkServices.h"
#include "module/CommonRoutines.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/GridView.h"
#include "platform/ui/Translation.h"

#include <QApplication>
#include <QMenu>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using namespace korva;
using korva::test::ModuleTest;
using korva::test::whenModal;

namespace {

// This program number keys the rights rows written by rights() and the korva.programa row inserted
// in SetUp. FormWindow and ListWindow use it as well.
constexpr int program = 9001;

// A record window with one field and one grid over the payment forms.
template <class Base> class FormWindow : public Base
{
public:
    // The DataSource is created without a query, and each test attaches the fixture's query to it.
    // FirstTabField points at descricao, which is where a later test expects focus to land after
    // the show step.
    FormWindow()
    {
        this->setObjectName(QStringLiteral("F_FormaTeste"));
        source = new ui::DataSource(nullptr, this);
        descricao = new ui::DBEdit(this);
        descricao->setObjectName(QStringLiteral("DBEdit1"));
        descricao->setDataSource(source, QStringLiteral("DESCRICAO"));
        grid = new ui::DBGrid(this);
        grid->setObjectName(QStringLiteral("DBGrid1"));
        grid->setReadOnly(false);
        this->clientLayout()->addWidget(descricao);
        this->clientLayout()->addWidget(grid);
        this->FirstTabField = descricao;
        this->Programa = program;
    }
    ui::DataSource *source;
    ui::DBEdit *descricao;
    ui::DBGrid *grid;
};

// Logs in as the session user with company 1 and seeds payment forms 1, 2 and 3. It opens a query
// with cached updates whose UpdateSql holds one insert, one update and one delete statement, so
// the changes are written only when the windows apply them.
class GridWindowsTest : public ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        synchronise();
        user = sessionUser();
        fixture->company(1);
        fixture->user(user, {1});
        for (const auto &[code, text] : {std::pair{1, "A vista"}, {2, "30 dias"}, {3, "60 dias"}})
            fixture->insert("korva_mat.forma_pagamento",
                            {{"codigo_forma_pagamento", code}, {"descricao", text}});
        fixture->insert("korva.programa", {{"programa", program}, {"descricao", "Formas"}});
        query = std::make_unique<db::Query>();
        query->setSql("SELECT codigo_forma_pagamento, descricao, tipo FROM "
                      "korva_mat.forma_pagamento ORDER BY codigo_forma_pagamento");
        query->setCachedUpdates(true);
        update = new db::UpdateSql(query.get());
        update->insertSql = {"INSERT INTO korva_mat.forma_pagamento (codigo_forma_pagamento, "
                             "descricao, tipo) VALUES (:CODIGO_FORMA_PAGAMENTO, :DESCRICAO, "
                             ":TIPO)"};
        update->modifySql = {"UPDATE korva_mat.forma_pagamento SET descricao = :DESCRICAO, tipo = "
                             ":TIPO WHERE codigo_forma_pagamento = :OLD_CODIGO_FORMA_PAGAMENTO"};
        update->deleteSql = {"DELETE FROM korva_mat.forma_pagamento WHERE "
                             "codigo_forma_pagamento = :OLD_CODIGO_FORMA_PAGAMENTO"};
        query->setUpdateObject(update);
        query->open();
    }
    void TearDown() override
    {
        // The query is released before the base TearDown runs.
        query.reset();
        ModuleTest::TearDown();
    }

    // Deleting the program's rows first means each call replaces the flags instead of adding a
    // second row.
    void rights(bool noInsert, bool noUpdate, bool noDelete)
    {
        database->db().exec(
            QStringLiteral("DELETE FROM korva.usuario_programa WHERE programa = %1").arg(program));
        fixture->insert("korva.usuario_programa", {{"username", user},
                                                   {"programa", program},
                                                   {"no_insert", int(noInsert)},
                                                   {"no_update", int(noUpdate)},
                                                   {"no_delete", int(noDelete)}});
    }
    // Reads the table, not the cached query, so it shows only what was really written.
    QString stored(int code)
    {
        return fixture
            ->scalar("SELECT descricao FROM korva_mat.forma_pagamento WHERE "
                     "codigo_forma_pagamento = ?",
                     {code})
            .toString();
    }
    int count()
    {
        return fixture->scalar("SELECT COUNT(*) FROM korva_mat.forma_pagamento").toInt();
    }
    // Leaves the cursor on the matching row, or at eof if no row has that code.
    void moveTo(int code)
    {
        for (query->first(); !query->eof(); query->next())
            if (query->fieldByName("CODIGO_FORMA_PAGAMENTO").asInteger() == code)
                return;
    }
    // what the user types into the field, without leaving it
    template <class W> void type(W &window, const QString &text)
    {
        // The text is typed but focus stays in the field, so it has not yet been written to the
        // query.
        window.descricao->setFocus();
        window.descricao->selectAll();
        QTest::keyClicks(window.descricao, text);
    }

    QString user;
    std::unique_ptr<db::Query> query;
    db::UpdateSql *update = nullptr;
};

// With only the update right removed, the record window must open view-only. New and save are
// disabled, exit stays enabled and the grid is read-only. Closing must discard the typed text
// without a question and leave the query in Browse with nothing pending.
TEST_P(GridWindowsTest, WithoutTheUpdateRightTheRecordWindowOnlyShowsAndPutsItAllBackLater)
{
    rights(false, true, false);
    FormWindow<TF_DetailGrid5> window;
    window.source->setQuery(query.get());
    moveTo(2);
    struct Seen
    {
        bool novo, grava, sair, novo1, grava1, gridReadOnly;
    } seen{};
    // The handler runs while AlteraRegistro has the window open as a modal one, and closing it
    // with B_Sair lets AlteraRegistro return.
    whenModal([&](QWidget *) {
        seen = {window.B_Novo->isEnabled(), window.B_Grava->isEnabled(), window.B_Sair->isEnabled(),
                window.Novo1->isEnabled(),  window.Grava1->isEnabled(),  window.grid->isReadOnly()};
        window.descricao->setFocus();
        QTest::keyClicks(window.descricao, "mudado");
        window.B_Sair->click();
    });
    window.AlteraRegistro(*query);
    EXPECT_FALSE(seen.novo);
    EXPECT_FALSE(seen.grava);
    EXPECT_TRUE(seen.sair);
    EXPECT_FALSE(seen.novo1);
    EXPECT_FALSE(seen.grava1);
    EXPECT_TRUE(seen.gridReadOnly);
    EXPECT_TRUE(boxes.isEmpty()) << "closing a view-only window asks nothing";
    EXPECT_EQ(stored(2), "30 dias");
    EXPECT_EQ(query->state(), db::DataSetState::Browse);
    EXPECT_FALSE(query->updatesPending());

    // the next new record gives every control back
    rights(false, false, false);
    // Once the right is granted again, opening a new record must enable every control. Exiting at
    // once saves nothing, so the table still has 3 rows.
    whenModal([&](QWidget *) {
        seen = {window.B_Novo->isEnabled(), window.B_Grava->isEnabled(), window.B_Sair->isEnabled(),
                window.Novo1->isEnabled(),  window.Grava1->isEnabled(),  window.grid->isReadOnly()};
        window.B_Sair->click();
    });
    window.NovoRegistro(*query);
    EXPECT_TRUE(seen.novo);
    EXPECT_TRUE(seen.grava);
    EXPECT_TRUE(seen.novo1);
    EXPECT_TRUE(seen.grava1);
    EXPECT_FALSE(seen.gridReadOnly);
    EXPECT_EQ(window.SavedObjectsCount, 0);
    EXPECT_EQ(count(), 3);
}

TEST_P(GridWindowsTest, ARowInsertedWithoutTheUpdateRightIsDroppedWithoutAQuestion)
{
    rights(false, true, false);
    FormWindow<TF_DetailGrid2> window;
    window.source->setQuery(query.get());
    whenModal([&](QWidget *) {
        // The values go straight into the query fields, but without the update right the row is
        // dropped on exit, in the table and in the query alike.
        query->fieldByName("CODIGO_FORMA_PAGAMENTO").setValue(9);
        query->fieldByName("DESCRICAO").setValue("Nunca gravada");
        window.B_Sair->click();
    });
    window.NovoRegistro(*query);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(query->recordCount(), 3);
}

// Novo writes row 4 and opens a fresh insert, focused again on descricao. Grava then writes row 5
// and closes the window. No update is left pending.
TEST_P(GridWindowsTest, NovoSavesTheRowAndStartsAFreshOneAndGravaSavesAndCloses)
{
    rights(false, false, false);
    FormWindow<TF_DetailGrid5> window;
    window.source->setQuery(query.get());
    whenModal([&](QWidget *) {
        query->fieldByName("CODIGO_FORMA_PAGAMENTO").setValue(4);
        query->fieldByName("TIPO").setValue("PR");
        type(window, "90 dias");
        window.B_Novo->click(); // the typed text is written before the save
        EXPECT_EQ(query->state(), db::DataSetState::Insert);
        EXPECT_EQ(window.focusWidget(), window.descricao) << "the show step ran again";
        query->fieldByName("CODIGO_FORMA_PAGAMENTO").setValue(5);
        query->fieldByName("TIPO").setValue("VI");
        type(window, "120 dias");
        window.B_Grava->click();
    });
    window.NovoRegistro(*query);
    EXPECT_EQ(stored(4), "90 dias");
    EXPECT_EQ(stored(5), "120 dias");
    EXPECT_FALSE(query->updatesPending());
    EXPECT_FALSE(window.isVisible());
}

TEST_P(GridWindowsTest, AFailingSaveWritesNothingAndKeepsTheTypedRowEditable)
{
    rights(false, false, false);
    FormWindow<TF_DetailGrid2> window;
    window.source->setQuery(query.get());
    moveTo(1);
    int commits = 0;
    // This hook is replaced inside the handler before it could run, and the first save fails
    // before reaching it, so commits must stay 0.
    window.OnCommit = [&](bool deleting) {
        EXPECT_FALSE(deleting);
        ++commits;
    };
    QString error;
    whenModal([&](QWidget *) {
        // a constraint of the table refuses the row
        query->fieldByName("TIPO").setValue("XX");
        type(window, "Alterada");
        try {
            window.Grava();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(query->state(), db::DataSetState::Edit);
        EXPECT_EQ(query->fieldByName("DESCRICAO").asString(), "Alterada");
        // a hook failing inside the transaction undoes the written row too
        query->fieldByName("TIPO").setValue("VI");
        // A hook that throws after the row is written must also roll the row back. After that the
        // close question is answered No, so the table keeps its original description and tipo.
        window.OnCommit = [](bool) { throw db::Error("falha depois da gravação"); };
        EXPECT_THROW(window.Grava(), db::Error);
        EXPECT_EQ(query->state(), db::DataSetState::Edit);
        answer = ui::Button::No;
        window.B_Sair->click();
    });
    window.AlteraRegistro(*query);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(stored(1), "A vista");
    EXPECT_EQ(fixture
                  ->scalar("SELECT tipo FROM korva_mat.forma_pagamento WHERE "
                           "codigo_forma_pagamento = 1")
                  .toString(),
              "PR");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Dados alterados. Deseja gravar o registro?");
}

TEST_P(GridWindowsTest, ClosingAfterTypingAsksAndTheAnswerDecides)
{
    rights(false, false, false);
    FormWindow<TF_DetailGrid5> window;
    window.source->setQuery(query.get());
    // Cancel keeps the window open and stores nothing. No closes without saving. Yes closes and
    // saves "Trinta". Each round starts again from row 2.
    struct Case
    {
        ui::Button answer;
        bool staysOpen;
        QString stored;
    };
    for (const Case &c :
         {Case{ui::Button::Cancel, true, "30 dias"}, Case{ui::Button::No, false, "30 dias"},
          Case{ui::Button::Yes, false, "Trinta"}}) {
        SCOPED_TRACE(int(c.answer));
        moveTo(2);
        boxes.clear();
        bool open = false;
        whenModal([&](QWidget *) {
            type(window, "Trinta"); // still in the field: not yet written
            answer = c.answer;
            window.B_Sair->click();
            open = window.isVisible();
            // When Cancel has kept the window open, it is closed again with No so that
            // AlteraRegistro returns.
            if (open) {
                answer = ui::Button::No;
                window.B_Sair->click();
            }
        });
        window.AlteraRegistro(*query);
        EXPECT_EQ(open, c.staysOpen);
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_EQ(boxes[0].text, "Dados alterados. Deseja gravar o registro?");
        EXPECT_EQ(stored(2), c.stored);
        EXPECT_FALSE(query->updatesPending());
    }
}

TEST_P(GridWindowsTest, DeletionAsksAndAFailureBringsTheRowBack)
{
    FormWindow<TF_DetailGrid5> window;
    moveTo(3);
    // Answering No to the delete question must leave all three rows.
    answer = ui::Button::No;
    window.ExcluiRegistro(*query);
    EXPECT_EQ(count(), 3);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Deseja excluir registro?");

    // The hook throws only when deleting. The row must then come back in the query, with nothing
    // pending and the table unchanged.
    window.OnCommit = [](bool deleting) {
        if (deleting)
            throw db::Error("recusada");
    };
    EXPECT_THROW(window.ExcluiRegistro(*query, false, 6), db::Error);
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(query->recordCount(), 3);
    EXPECT_FALSE(query->updatesPending());

    window.OnCommit = [](bool) {};
    moveTo(3);
    // Per its own comment 7 is not Yes, so nothing is deleted, while 6 deletes the row from both
    // the table and the query.
    window.ExcluiRegistro(*query, false, 7); // not Yes
    EXPECT_EQ(count(), 3);
    window.ExcluiRegistro(*query, false, 6);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(query->recordCount(), 2);
}

TEST_P(GridWindowsTest, TheQuestionsFollowTheLanguage)
{
    FormWindow<TF_DetailGrid5> five;
    FormWindow<TF_DetailGrid2> two;
    ui::LangDispatcher *languages = frameworkServices().languages;
    ASSERT_NE(languages, nullptr);
    // Each active language id is paired with its expected questions, and the generation 2 delete
    // question stays the same for every language. The last case is 1, which leaves the dispatcher
    // on the wording the other tests expect.
    const QList<std::tuple<int, QString, QString>> cases{
        {2, "Desea borrar el registro?", "Desea gravar el registro?"},
        {3, "Do you delete record?", "Do you save record?"},
        {1, "Deseja excluir registro?", "Dados alterados. Deseja gravar o registro?"}};
    for (const auto &[language, deletion, save] : cases) {
        languages->setActiveLanguage(language);
        EXPECT_EQ(five.deleteQuestion(), deletion);
        EXPECT_EQ(five.saveQuestion(), save);
        EXPECT_EQ(two.deleteQuestion(), "Deseja excluir registro?");
    }
}

TEST_P(GridWindowsTest, EachGenerationLaysItsToolbarOut)
{
    // Lists the toolbar from left to right, showing each separator as "|" and each other action as
    // the object name of its widget.
    auto layout = [](TF_Global_Form &window) {
        QStringList items;
        for (QAction *a : window.ToolBar1->actions())
            items << (a->isSeparator() ? QString("|")
                                       : window.ToolBar1->widgetForAction(a)->objectName());
        return items.join(' ');
    };
    FormWindow<TF_DetailGrid5> five;
    FormWindow<TF_DetailGrid2> two;
    EXPECT_EQ(layout(five), "Panel_Separator_1 ToolButton_Separador B_Novo B_Grava | B_Sair");
    EXPECT_EQ(layout(two), "B_Novo B_Grava B_Sair");
}

// While the record is only being consulted, both save and new are disabled. Once the window
// closes, both are enabled again.
TEST_P(GridWindowsTest, ConsultaRegistroShowsWithoutSaving)
{
    rights(false, false, false);
    FormWindow<TF_DetailGrid2> window;
    window.source->setQuery(query.get());
    moveTo(1);
    bool grava = true, novo = true;
    whenModal([&](QWidget *) {
        grava = window.B_Grava->isEnabled() || window.Grava1->isEnabled();
        novo = window.B_Novo->isEnabled() || window.Novo1->isEnabled();
        window.B_Sair->click();
    });
    window.ConsultaRegistro(*query);
    EXPECT_FALSE(grava);
    EXPECT_FALSE(novo);
    EXPECT_TRUE(window.B_Grava->isEnabled());
    EXPECT_TRUE(window.Novo1->isEnabled());
}

TEST_P(GridWindowsTest, ExecutaOnExitRunsTheFieldsExitHandlerOnceAndItCanStopTheSave)
{
    rights(false, false, false);
    FormWindow<TF_DetailGrid5> window;
    window.source->setQuery(query.get());
    moveTo(1);
    int exits = 0;
    window.descricao->OnExit = [&] {
        ++exits;
        if (query->fieldByName("DESCRICAO").asString() == "Proibida")
            throw db::Error("descrição proibida");
    };
    whenModal([&](QWidget *) {
        type(window, "Proibida");
        EXPECT_THROW(window.B_GravaClick(), db::Error); // refused: the window stays
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(exits, 1);
        EXPECT_EQ(window.descricao->OnExit != nullptr, true);
        type(window, "Permitida");
        window.B_Grava->click();
    });
    window.AlteraRegistro(*query);
    EXPECT_EQ(exits, 2);
    EXPECT_EQ(stored(1), "Permitida");
}

// ---- list window -------------------------------------------------------------------------------

class ListWindow : public TF_EntryGrid2
{
public:
    // setWindowProgram ties the window to the program's rights. MainTable and Grid hand the query
    // and grid to the base list window.
    ListWindow(db::Query *query)
    {
        setObjectName(QStringLiteral("F_ListaTeste"));
        setWindowProgram(this, program);
        source = new ui::DataSource(query, this);
        grid = new ui::DBGrid(this);
        grid->setDataSource(source);
        clientLayout()->addWidget(grid);
        MainTable = query;
        Grid = grid;
    }
    ui::DataSource *source;
    ui::DBGrid *grid;
};

TEST_P(GridWindowsTest, TheListWindowFollowsTheRights)
{
    struct Case
    {
        bool noInsert, noUpdate, noDelete;
    };
    // The cases cover all rights granted, none granted, only insert refused and only delete
    // refused. Closing the query first checks that showing the window opens it again.
    for (const Case &c : {Case{false, false, false}, Case{true, true, true},
                          Case{true, false, false}, Case{false, false, true}}) {
        rights(c.noInsert, c.noUpdate, c.noDelete);
        query->close();
        ListWindow window(query.get());
        window.show();
        EXPECT_EQ(window.B_Novo->isEnabled(), !c.noInsert);
        EXPECT_EQ(window.Novo1->isEnabled(), !c.noInsert);
        EXPECT_EQ(window.B_Altera->text(), c.noUpdate ? "&Visualiza" : "&Altera");
        EXPECT_EQ(window.B_Exclui->isEnabled(), !c.noDelete);
        EXPECT_EQ(window.Exclui1->isEnabled(), !c.noDelete);
        EXPECT_TRUE(query->isActive());
        EXPECT_EQ(CurrentWindowName, "F_ListaTeste");
        // the same flags answer the rights check of a window of that program
        EXPECT_EQ(HasUserRight("delete", "F_ListaTeste"), !c.noDelete);
        window.close();
    }
}

TEST_P(GridWindowsTest, FilteringAndOrderingByATitle)
{
    rights(false, false, false);
    ListWindow window(query.get());
    window.show();
    int opened = 0;
    QObject::connect(query.get(), &db::Query::opened, [&] { ++opened; });

    // Only codes 2 and 3 remain. Applying the same condition again must not reopen the query, so
    // opened stays at 1.
    window.AplicaFiltro("CODIGO_FORMA_PAGAMENTO > 1");
    EXPECT_EQ(query->recordCount(), 2);
    EXPECT_EQ(window.ULTIMA_CONDICAO_EXTRA, "CODIGO_FORMA_PAGAMENTO > 1");
    EXPECT_EQ(opened, 1);
    window.AplicaFiltro("CODIGO_FORMA_PAGAMENTO > 1"); // nothing changes: not reopened
    EXPECT_EQ(opened, 1);

    int column = -1;
    // Finds the grid column bound to DESCRICAO by comparing each column's field index.
    for (int c = 0; c < window.grid->queryModel()->columnCount(); ++c)
        if (window.grid->queryModel()->fieldIndexOf(c) == query->fieldByName("DESCRICAO").index())
            column = c;
    ASSERT_GE(column, 0);
    auto descriptions = [&] {
        QStringList out;
        for (int r = 0; r < query->recordCount(); ++r)
            out << query->valueAt(r, query->fieldByName("DESCRICAO").index()).toString();
        return out;
    };
    // The first click on the title sorts ascending and the second descending. The ORDER BY that is
    // kept starts with a quoted field name.
    window.OnCliqueTitulo(window.grid, column);
    EXPECT_EQ(descriptions(), QStringList({"30 dias", "60 dias"}));
    window.OnCliqueTitulo(window.grid, column);
    EXPECT_EQ(descriptions(), QStringList({"60 dias", "30 dias"}));
    EXPECT_TRUE(window.ULTIMO_ORDER_BY_Filtro.startsWith('"'));
    window.close();
}

TEST_P(GridWindowsTest, AtualizaValueFieldsReadsTheRowAgainWithoutAPendingChange)
{
    ListWindow window(query.get());
    window.show();
    moveTo(2);
    database->db().exec("UPDATE korva_mat.forma_pagamento SET descricao = 'Mudou no servidor' "
                        "WHERE codigo_forma_pagamento = 2");
    // Reads the current row again by its code, so the value changed on the server shows up with
    // nothing pending and the query in Browse. The update object's modifySql must still be the
    // fixture's UPDATE statement.
    window.AtualizaValueFields("CODIGO_FORMA_PAGAMENTO");
    EXPECT_EQ(query->fieldByName("DESCRICAO").asString(), "Mudou no servidor");
    EXPECT_FALSE(query->updatesPending());
    EXPECT_EQ(query->state(), db::DataSetState::Browse);
    EXPECT_EQ(update->modifySql.join(' ').left(6), "UPDATE");
    EXPECT_TRUE(update->modifySql.join(' ').contains("forma_pagamento"));
    window.close();
}

KORVA_DB_TEST_SUITE(GridWindowsTest);

} // namespace
