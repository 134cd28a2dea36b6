// The lookup dialogs, the filter builder and the password prompt on a real database.
#include "module/ModuleTest.h"
#include "support/Modal.h"

#include "framework/C_Filter.h"
#include "framework/C_PesquisaGlobal.h"
#include "framework/C_PesquisaGlobal2.h"
#include "framework/C_PesquisaGlobal5Report.h"
#include "framework/U_AutenticaSenha.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/ui/GridView.h"
#include "platform/ui/Guard.h"

#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

using namespace korva;
using korva::test::ModuleTest;
using korva::test::whenModal;

namespace {

const QString suppliers =
    "SELECT razao_social \"Nome\", codigo_fornecedor \"Código\", nome_fantasia "
    "\"Nome Fantasia\", cgc \"CNPJ\" FROM KORVA_MAT.Fornecedor";

class LookupTest : public ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        synchronise();
        fixture->supplier(101, "Tecelagem D'Ávila Ltda");
        fixture->supplier(102, "Malharia Souza S.A.");
        fixture->supplier(103, "Botões Souza & Filhos");
        fixture->insert("korva_mat.fornecedor", {{"codigo_fornecedor", 104},
                                                 {"razao_social", "Sem Fantasia"},
                                                 {"nome_fantasia", "Aviamentos"}});
    }
};

// Checks the four shared lookup dialogs as this suite sees them: each pointer is already set, and
// none of the four objects is another one cast to a different class.
TEST_P(LookupTest, SharedInstancesExistFromStartUpToLibExit)
{
    EXPECT_NE(F_PesquisaGlobal, nullptr);
    EXPECT_NE(F_PesquisaGlobal2, nullptr);
    EXPECT_NE(F_PesquisaGlobal5, nullptr);
    EXPECT_NE(F_PesquisaGlobal5Report, nullptr);
    EXPECT_EQ(F_PesquisaGlobal5->objectName(), "F_PesquisaGlobal5");
    // four dialogs side by side: none is another
    EXPECT_EQ(qobject_cast<TF_PesquisaGlobal2 *>(F_PesquisaGlobal5), nullptr);
    EXPECT_EQ(qobject_cast<TF_PesquisaGlobal5 *>(F_PesquisaGlobal2), nullptr);
}

// The search word holds an apostrophe and is in lower case. Finding exactly one row shows that the
// quote is escaped in the generated SQL rather than ending the literal, and that the search
// ignores case.
TEST_P(LookupTest, SearchWordWithAQuoteFindsTheRowAndBreaksNothing)
{
    TF_PesquisaGlobal2 dialog;
    QVariant result;
    // The callback runs while Open below shows the dialog. It drives the dialog and must close it,
    // so the expectations inside it run before Open returns.
    whenModal([&](QWidget *) {
        dialog.Word_Search->setText("d'ávila");
        dialog.B_PesquisaClick();
        EXPECT_EQ(dialog.Query->recordCount(), 1);
        dialog.B_OK->click();
    });
    // With 2 as the second argument the result is the "Código" column, which is the supplier code
    // 101 of the only matching row.
    result = dialog.Open(suppliers, 2, 1, 1, pgWordSearch);
    EXPECT_EQ(result.toInt(), 101);
    // The second-generation dialog's comparison combo starts on "Contendo". The fifth-generation
    // test below expects "Iniciado" there instead.
    EXPECT_EQ(dialog.ComboBox2->itemText(0), "Contendo");
}

TEST_P(LookupTest, EmptyWordContainsEverythingNotNullAndEqualsNothing)
{
    TF_PesquisaGlobal2 dialog;
    int contendo = -1, igual = -1;
    whenModal([&](QWidget *) {
        // Searching "Nome Fantasia" with an empty word, the default comparison matches only
        // supplier 104, the one row where that column is set. Switching to "=" compares with an
        // empty string and matches nothing.
        dialog.ComboBox1->setCurrentText("Nome Fantasia");
        dialog.Word_Search->clear();
        dialog.B_PesquisaClick();
        contendo = dialog.Query->recordCount();
        dialog.ComboBox2->setCurrentText("=");
        dialog.B_PesquisaClick();
        igual = dialog.Query->recordCount();
        dialog.B_Cancela->click();
    });
    // Cancel makes Open return a null QVariant.
    EXPECT_TRUE(dialog.Open(suppliers, 2, 1, 1, pgWordSearch).isNull()) << "cancel gives null";
    EXPECT_EQ(contendo, 1) << "LIKE '%%' lists the rows whose column is not null";
    EXPECT_EQ(igual, 0);
}

// A title click orders the query, then a search adds a WHERE. Both parts must end up in the
// statement, and a later title click must replace only the ordering.
TEST_P(LookupTest, OrderingThenSearchingKeepsBoth)
{
    TF_PesquisaGlobal2 dialog;
    QStringList lines;
    QString first;
    whenModal([&](QWidget *) {
        dialog.DBGrid1TitleClick("Código");
        dialog.Word_Search->setText("souza");
        dialog.B_PesquisaClick();
        // sql() returns the statement as a list of lines. The checks after Open expect seven
        // lines: the WHERE marker at index 3, the condition at 4 and the ORDER BY at 6.
        lines = dialog.Query->sql();
        // Ordered by code, 102 comes before 103, so the current row after the search is "Malharia
        // Souza S.A.".
        first = dialog.Query->fieldByName("Nome").asString();
        dialog.DBGrid1TitleClick("Nome");
        EXPECT_EQ(dialog.Query->sql().at(4), lines.at(4)) << "ordering keeps the condition";
        // Escape in the grid closes the dialog like Cancel, so Open returns null.
        QTest::keyClick(dialog.DBGrid1, Qt::Key_Escape);
    });
    EXPECT_TRUE(dialog.Open(suppliers, 2, 1, 1, pgWordSearch).isNull());
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[3], "/* Clausula WHERE */");
    EXPECT_EQ(lines[4], "WHERE Upper(\"Nome\") LIKE '%SOUZA%' ");
    EXPECT_EQ(lines[6], "ORDER BY \"Código\"");
    EXPECT_EQ(first, "Malharia Souza S.A.");
}

TEST_P(LookupTest, FifthGenerationAcceptsASingleRowAtOnce)
{
    TF_PesquisaGlobal5 dialog;
    whenModal([&](QWidget *) {
        dialog.Word_Search->setText("souza");
        dialog.B_LocalizaClick(); // two rows: stays open on the first
        EXPECT_TRUE(dialog.isVisible());
        // With two matches the dialog stays open on record 0, the first of them.
        EXPECT_EQ(dialog.Query->recNo(), 0);
        dialog.Word_Search->setText("malharia");
        dialog.B_LocalizaClick(); // one row: closes with it
    });
    // "malharia" leaves only supplier 102, and the fifth-generation dialog closes with that row
    // without an OK click.
    const QVariant result = dialog.Open(suppliers, 2, 1, 3, pgWordSearch, "Nome");
    EXPECT_EQ(result.toInt(), 102);
    EXPECT_EQ(dialog.ComboBox2->itemText(0), "Iniciado");
}

TEST_P(LookupTest, TheMenusCarryTheItemsAndTheKeysWorkThroughThem)
{
    // captions and shortcuts of the two menus, per class
    struct Case
    {
        // The dialog is held as TPesquisaBase, so PopupMenu1 and Localizar1 are read through the
        // same members for all three classes.
        TPesquisaBase *dialog;
        const char *search;
        const char *localizar;
    };
    TF_PesquisaGlobal first;
    TF_PesquisaGlobal2 second;
    TF_PesquisaGlobal5 fifth;
    // The first two generations caption the F3 item "&Pesquisar". The fifth captions it
    // "&Localizar", and its Localizar1 has no accelerator.
    for (const Case &c :
         {Case{&first, "&Pesquisar", "&Localizar"}, Case{&second, "&Pesquisar", "&Localizar"},
          Case{&fifth, "&Localizar", "Localizar"}}) {
        QStringList items;
        // Each action is written as its caption, a space and its shortcut, and each separator as
        // "-", so the whole menu compares as one list.
        for (QAction *a : c.dialog->PopupMenu1->actions())
            items << (a->isSeparator() ? QString("-") : a->text() + " " + a->shortcut().toString());
        EXPECT_EQ(items, (QStringList{QString(c.search) + " F3", "-", "OK Return", "Cancela Esc"}))
            << c.dialog->metaObject()->className();
        EXPECT_EQ(c.dialog->Localizar1->text(), c.localizar);
        // Localizar1 is bound to Return in all three classes.
        EXPECT_EQ(c.dialog->Localizar1->shortcut(), QKeySequence(Qt::Key_Return));
    }

    // second generation: Enter anywhere on the search panel searches and goes on to the grid;
    // in the grid it confirms
    TF_PesquisaGlobal2 dialog;
    int rowsAfterEnter = -1;
    bool gridFocused = false, active = false;
    whenModal([&](QWidget *) {
        dialog.activateWindow();
        // Key clicks reach only a focused widget in an active window, so the test waits for
        // activation. The result is asserted after Open returns, because an ASSERT inside the
        // callback would leave the dialog open.
        active = QTest::qWaitForWindowActive(&dialog);
        dialog.Word_Search->setText("souza");
        dialog.ComboBox1->setFocus();
        // Return on the field combo runs the search, which finds the two Souza rows, and moves the
        // focus to the grid. A second Return in the grid confirms, so Open returns a non-null
        // value.
        QTest::keyClick(dialog.ComboBox1, Qt::Key_Return);
        rowsAfterEnter = dialog.Query->recordCount();
        gridFocused = dialog.DBGrid1->hasFocus();
        QTest::keyClick(dialog.DBGrid1, Qt::Key_Return);
    });
    const QVariant chosen = dialog.Open(suppliers, 2, 1, 1, pgWordSearch);
    ASSERT_TRUE(active);
    EXPECT_EQ(rowsAfterEnter, 2) << "Enter in the field combo searched";
    EXPECT_TRUE(gridFocused);
    EXPECT_FALSE(chosen.isNull()) << "Enter in the grid confirmed";

    // without the word search F3 does nothing
    TF_PesquisaGlobal2 single;
    bool f3Offered = true;
    whenModal([&](QWidget *) {
        f3Offered = single.Pesquisar1->isEnabled();
        single.B_Cancela->click();
    });
    // With pgSingle there is no word search, and Pesquisar1 is disabled.
    single.Open(suppliers, 2, 1, 1, pgSingle);
    EXPECT_FALSE(f3Offered);
}

TEST_P(LookupTest, AStatementTheDatabaseRefusesGoesBackToTheCaller)
{
    TF_PesquisaGlobal dialog;
    // The statement names a table that does not exist, so opening the query fails before any
    // dialog is shown.
    dialog.Query->setSql("SELECT * FROM korva_mat.nao_existe");
    bool shown = false;
    // The watcher gets a 500 ms limit. If a dialog does appear, it is recorded and closed so the
    // test cannot hang.
    const QPointer<QTimer> watch = whenModal(
        [&](QWidget *w) {
            shown = true;
            w->close();
        },
        500);
    // The db::Error raised by the query propagates out of Open to the caller.
    EXPECT_THROW(dialog.Open(), db::Error);
    // Waiting beyond the 500 ms gives the watcher every chance to fire.
    QTest::qWait(600);
    // A pending timer would otherwise fire after this function returns and write into a local that
    // no longer exists.
    if (watch) // it captures `shown`
        watch->deleteLater();
    EXPECT_FALSE(shown) << "no empty dialog opens";
}

TEST_P(LookupTest, OkOnAnEmptyListIsNull)
{
    TF_PesquisaGlobal5 dialog;
    whenModal([&](QWidget *) {
        dialog.Word_Search->setText("inexistente");
        // "inexistente" matches no supplier, so OK is pressed on an empty grid and Open must
        // return null.
        dialog.B_LocalizaClick();
        dialog.B_OK->click();
    });
    EXPECT_TRUE(dialog.Open(suppliers, 2, 1, 3, pgWordSearch, "").isNull());
}

TEST_P(LookupTest, FirstGenerationAlternatesAscendingAndDescending)
{
    TF_PesquisaGlobal dialog;
    QStringList names;
    whenModal([&](QWidget *) {
        dialog.DBGrid1TitleClick("Nome");
        names << dialog.Query->fieldByName("Nome").asString();
        dialog.DBGrid1TitleClick("Nome");
        names << dialog.Query->fieldByName("Nome").asString();
        EXPECT_TRUE(dialog.Query->sqlText().contains("DESC /* ORDER DESC */"));
        dialog.Word_Search->setText("souza");
        // The search keeps the descending order. Of the two Souza rows, "Malharia" (102) therefore
        // sorts ahead of "Botões" (103) and is the one confirmed.
        dialog.B_PesquisaClick();
        EXPECT_EQ(dialog.Query->recordCount(), 2);
        dialog.B_OK->click();
    });
    // The first generation takes no Open arguments. The statement with its :wordsearch parameter,
    // ResultField and WordSearch are set on the instance first.
    dialog.Query->setSql(
        "SELECT razao_social \"Nome\", codigo_fornecedor \"Código\" FROM korva_mat.fornecedor "
        "WHERE upper(razao_social) like :wordsearch");
    // ResultField 2 picks the code column for the result, and GetResults(1) later reads the name
    // of the same confirmed row.
    dialog.ResultField = 2;
    dialog.WordSearch = true;
    const QVariant result = dialog.Open();
    EXPECT_EQ(names, (QStringList{"Botões Souza & Filhos", "Tecelagem D'Ávila Ltda"}));
    EXPECT_EQ(result.toInt(), 102) << "the search keeps the descending order";
    EXPECT_EQ(dialog.GetResults(1).toString(), "Malharia Souza S.A.");
}

TEST_P(LookupTest, FirstGenerationRecoversFromAnOrderingTheDatabaseRejects)
{
    TF_PesquisaGlobal dialog;
    QString before, after;
    int rows = -1;
    whenModal([&](QWidget *) {
        before = dialog.Query->sqlText();
        // the ORDER BY of the subquery cuts the text apart; as in the grid, the click is guarded
        ui::runGuarded([&] { dialog.DBGrid1TitleClick("Nome"); });
        after = dialog.Query->sqlText();
        rows = dialog.Query->recordCount();
        dialog.B_Cancela->click();
    });
    // The ORDER BY inside the subquery makes the click build a statement the database rejects. The
    // dialog must show "Erro no filtro!" and go back to the previous text with all four rows.
    dialog.Query->setSql(
        "SELECT razao_social \"Nome\" FROM korva_mat.fornecedor WHERE codigo_fornecedor IN "
        "(SELECT codigo_fornecedor FROM korva_mat.fornecedor ORDER BY 1)");
    dialog.WordSearch = false;
    dialog.Open();
    // boxes holds the message boxes shown during the test, and exactly one is expected.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Erro no filtro!");
    EXPECT_EQ(after, before) << "the previous text is back";
    EXPECT_EQ(rows, 4);
}

TEST_P(LookupTest, MultipleSelectionWithASingleRowReturnsItUnmarked)
{
    // This dialog is set up through its shared parametrosPesquisa rather than Open arguments. The
    // SEL column, which starts at 0, carries each row's mark for multiple selection.
    auto &p = F_PesquisaGlobal5Report->parametrosPesquisa;
    p.Sql = "SELECT 0 SEL, codigo_fornecedor CODIGO, razao_social NOME FROM korva_mat.fornecedor "
            "WHERE codigo_fornecedor = 102";
    p.utilizaMultiplasSelecao = true;
    p.ResultField = 1;
    // No callback is queued: with multiple selection and a single row, Open returns that row's
    // code as soon as it shows the dialog.
    const auto list = F_PesquisaGlobal5Report->Open(); // the one row is accepted at show time
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(*list, QStringList{"102"});
    // Open clears parametrosPesquisa afterwards, so a caller must fill the parameters again before
    // every Open.
    EXPECT_TRUE(F_PesquisaGlobal5Report->parametrosPesquisa.Sql.isEmpty())
        << "parameters are reset";
}

TEST_P(LookupTest, MarkedRowsAndTheActiveFilter)
{
    // Entities 1 and 2 are active and entity 3 is not, which lets the ATIVO column tell the
    // situation check boxes apart.
    fixture->insert("korva_ven.entidade", {{"id_entidade", 1},
                                           {"codigo_entidade", 1},
                                           {"nome", "Ativa Um"},
                                           {"tipo", "F"},
                                           {"ativa", 1}});
    fixture->insert("korva_ven.entidade", {{"id_entidade", 2},
                                           {"codigo_entidade", 2},
                                           {"nome", "Ativa Dois"},
                                           {"tipo", "F"},
                                           {"ativa", 1}});
    fixture->insert("korva_ven.entidade", {{"id_entidade", 3},
                                           {"codigo_entidade", 3},
                                           {"nome", "Inativa"},
                                           {"tipo", "F"},
                                           {"ativa", 0}});
    auto &p = F_PesquisaGlobal5Report->parametrosPesquisa;
    p.Sql = "SELECT 0 SEL, codigo_entidade CODIGO, nome NOME, ativa ATIVO FROM korva_ven.entidade";
    p.utilizaMultiplasSelecao = true;
    int activeRows = -1, both = -1;
    whenModal([&](QWidget *) {
        auto *d = F_PesquisaGlobal5Report;
        // On show, only the two active rows are listed. Clicking chkInativos adds the inactive
        // one, giving three.
        activeRows = d->Query->recordCount();
        d->chkInativos->click();
        both = d->Query->recordCount();
        // markAll(1) marks every row. One row is then unmarked by writing "0" to its SEL field and
        // posting, which leaves two marked.
        d->markAll(1);
        d->Query->moveTo(2);
        d->Query->edit();
        d->Query->fieldByName("SEL").setValue("0");
        d->Query->post();
        d->chkAtivos->setChecked(false);
        d->chkInativos->setChecked(false);
        // With both situations unchecked, Localizar shows only the warning and leaves the marks
        // alone. OK then returns the two codes still marked.
        d->B_LocalizaClick(); // neither situation: a message, nothing searched
        d->B_OK->click();
    });
    const auto list = F_PesquisaGlobal5Report->Open();
    EXPECT_EQ(activeRows, 2) << "the list starts with the active rows";
    EXPECT_EQ(both, 3);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->size(), 2);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Informe uma das situações, \"Ativo\" ou \"Inativo\" !");
}

// ---- filter builder ---------------------------------------------------------------------------

class FilterTest : public LookupTest
{
protected:
    // Company 1, a session user bound to it and two purchase orders for suppliers 101 and 102 are
    // added. `main` is then opened on the base statement so the tests can ask the engine for the
    // names it reports.
    void SetUp() override
    {
        LookupTest::SetUp();
        fixture->company(1);
        fixture->user(sessionUser(), {1}); // the orders of company 1 are the session's
        fixture->index(1, "REAL", true);
        fixture->order(2024, 1, 1, 101, {{"data_emissao", QDate(2024, 3, 5)}});
        fixture->order(2024, 2, 1, 102, {{"data_emissao", QDate(2024, 3, 6)}});
        main.setSql(base);
        main.open();
    }
    const QString base =
        "SELECT numero_ordem_compra NUMERO, codigo_fornecedor CODIGO, numero_ordem NOME, "
        "data_emissao EMISSAO FROM korva_mat.ordem_compra";
    db::Query main;
    // a field's name as the engine reports it (PostgreSQL folds unquoted aliases to lower case)
    QString name(const QString &field) { return main.fieldByName(field).fieldName(); }
    // quoted puts the reported name in double quotes, the form the filter writes into criteria and
    // orderings.
    QString quoted(const QString &field) { return "\"" + name(field) + "\""; }
};

TEST_P(FilterTest, EmptyCriterionWrapsTheBaseStatement)
{
    TF_FiltroGlobal filter;
    filter.SQL_MAINTABLE = base;
    // With no criterion, Filtro only wraps SQL_MAINTABLE as the derived table X. composed(true)
    // ends in " where 1 = 0", a statement that returns no rows.
    const QString result = filter.Filtro(main, true);
    EXPECT_EQ(result, "SELECT * FROM ( " + base + ") X");
    EXPECT_TRUE(filter.composed(true).endsWith(" where 1 = 0"));
}

TEST_P(FilterTest, CriterionAndExtraConditionAndOrdering)
{
    TF_FiltroGlobal filter;
    filter.SQL_MAINTABLE = base;
    filter.MemoWhere->setPlainText(quoted("CODIGO") + " = 101");
    filter.CONDICAO_EXTRA = "NUMERO > 0";
    filter.setOrderingText(name("NOME") + " desc," + name("CODIGO"));
    const QString result = filter.Filtro(main, true);
    EXPECT_EQ(result, "SELECT * FROM ( " + base + ") X where (" + quoted("CODIGO") +
                          " = 101) AND (NUMERO > 0)"
                          "/* Clausula ORDER BY */ order by " +
                          quoted("NOME") + " desc," + name("CODIGO"));
    main.setSql(result);
    main.open();
    // The built statement runs and finds only the order from supplier 101.
    EXPECT_EQ(main.recordCount(), 1);
}

TEST_P(FilterTest, DatesBecomeToDateTextThatRunsAndBadDatesAreRefused)
{
    TF_FiltroGlobal filter;
    filter.SQL_MAINTABLE = base;
    // takeFirst hands out the answers in order: first a valid date typed without leading zeros,
    // then 31 February.
    QStringList answers{"5/3/2024", "31/02/2024"};
    ui::setInputResponder(
        [&](const QString &) -> std::optional<QString> { return answers.takeFirst(); });
    // This first Filtro call fills ListFieldWhere with the fields of `main`.
    filter.Filtro(main, true); // fills the field lists
    filter.ListFieldWhere->setCurrentItem(
        filter.ListFieldWhere->findItems(name("EMISSAO"), Qt::MatchExactly).first());
    // "5/3/2024" is padded to "05/03/2024" and wrapped in TO_DATE with the 'DD-MM-YYYY' mask.
    filter.MemoWhere->setPlainText(filter.Expressao("Valor igual a", "="));
    EXPECT_EQ(filter.MemoWhere->toPlainText(),
              " " + quoted("EMISSAO") + " = TO_DATE('05/03/2024', 'DD-MM-YYYY')");
    // The impossible date raises a box and a db::Abort instead of returning an expression.
    EXPECT_THROW(filter.Expressao("Valor igual a", "="), db::Abort);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Data Inválida!\n\rEstilo válido : DD/MM/AAAA");
    ui::setInputResponder({});
    // Only order 1 was issued on 5 March 2024, so the criterion keeps one row.
    main.setSql(filter.Filtro(main, true));
    main.open();
    EXPECT_EQ(main.recordCount(), 1) << "the date criterion runs on the database";
}

TEST_P(FilterTest, QuotesInValuesAndTheCheckAgainstTheDatabase)
{
    TF_FiltroGlobal filter;
    filter.SQL_MAINTABLE = base;
    ui::setInputResponder(
        [](const QString &) -> std::optional<QString> { return QString("D'Ávila"); });
    filter.Filtro(main, true);
    filter.ListFieldWhere->setCurrentItem(
        filter.ListFieldWhere->findItems(name("NOME"), Qt::MatchExactly).first());
    // The apostrophe in the answer is doubled inside the SQL literal.
    EXPECT_EQ(filter.Expressao("Valor igual a", "="), " " + quoted("NOME") + " = 'D''Ávila'");
    ui::setInputResponder({});
    // Filtro runs the criterion against the database. An unknown column leads to the "Erro no
    // filtro!" box and a db::Abort.
    filter.MemoWhere->setPlainText("NAO_EXISTE = 1");
    EXPECT_THROW(filter.Filtro(main, true), db::Abort);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.startsWith(
        "Erro no filtro!\rVerifique se o CRITÉRIO DE SELEÇÃO não possui erros.\r"));
}

TEST_P(FilterTest, RestaurarAndOrderingLists)
{
    TF_FiltroGlobal filter;
    filter.SQL_MAINTABLE = base;
    filter.MemoWhere->setPlainText(quoted("CODIGO") + " = 101");
    filter.setOrderingText(name("NOME") + " desc");
    filter.Filtro(main, true);
    // A field already used in the ordering is taken out of ListFieldOrder.
    EXPECT_TRUE(filter.ListFieldOrder->findItems(name("NOME"), Qt::MatchExactly).isEmpty());
    filter.MemoWhere->setPlainText("outra coisa");
    // SpeedButton2 brings back the criterion from the last Filtro call, replacing the edited text.
    filter.SpeedButton2->click();
    EXPECT_EQ(filter.MemoWhere->toPlainText(), quoted("CODIGO") + " = 101");
    filter.ListFieldOrderSelect->setCurrentRow(0);
    // Removing the selected ordering entry returns the field to ListFieldOrder under its bare
    // name, without " desc".
    filter.B_Remove->click();
    EXPECT_EQ(filter.ListFieldOrder->findItems(name("NOME"), Qt::MatchExactly).size(), 1)
        << "back without desc";
    // AjustaOrdenacao moves a " desc" that sits inside the quotes to after the closing quote.
    EXPECT_EQ(TF_FiltroGlobal::AjustaOrdenacao("\"Razão Social desc\""), "\"Razão Social\" desc");
}

TEST_P(FilterTest, ACancelledInputBoxIsAnEmptyAnswer)
{
    TF_FiltroGlobal filter;
    filter.SQL_MAINTABLE = base;
    // Returning nullopt acts like a cancelled input box.
    ui::setInputResponder([](const QString &) -> std::optional<QString> { return std::nullopt; });
    filter.Filtro(main, true);
    // no field chosen: the comparison still says so after a cancel, as after an empty answer
    EXPECT_EQ(filter.Expressao("Valor igual a", "="), "");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Selecione um campo disponível!");
    // the period is appended even with both values empty
    filter.ListFieldWhere->setCurrentItem(
        filter.ListFieldWhere->findItems(name("NOME"), Qt::MatchExactly).first());
    // With both period answers cancelled, BETWEEN is still appended, using two empty literals.
    filter.findChild<QToolButton *>("btnPeriodo")->click();
    EXPECT_EQ(filter.MemoWhere->toPlainText(), " " + quoted("NOME") + " BETWEEN '' AND ''");
    ui::setInputResponder({});
}

TEST_P(FilterTest, FieldsAreListedInTheOrderPeopleRead)
{
    db::Query fields;
    // The aliases mix upper and lower case and begin with an accented letter.
    fields.setSql(
        "SELECT 1 \"Data\", 2 \"código\", 3 \"Cidade\", 4 \"ÁREA\", 5 \"Zona\" FROM dual");
    fields.open();
    TF_FiltroGlobal filter;
    filter.SQL_MAINTABLE = fields.sqlText();
    filter.Filtro(fields, true);
    QStringList listed;
    for (int i = 0; i < filter.ListFieldWhere->count(); ++i)
        listed << filter.ListFieldWhere->item(i)->text();
    // The expected order ignores case and sorts Á with A. Code-point order would instead put
    // "código" after "Zona" and "ÁREA" last.
    EXPECT_EQ(listed, (QStringList{"ÁREA", "Cidade", "código", "Data", "Zona"}));
}

TEST(PasswordPrompt, BlankIsRefusedPaddedIsKept)
{
    QList<QString> messages;
    // Every message box text is recorded and answered with Ok.
    ui::setMessageResponder([&](const ui::MessageRecord &r) {
        messages << r.text;
        return ui::Button::Ok;
    });
    TF_AutenticaSenha prompt;
    EXPECT_EQ(prompt.edtSenha->echoMode(), QLineEdit::Password);
    prompt.show();
    EXPECT_LT(prompt.B_Confirma->x(), prompt.B_Sair->x()) << "Cancelar to the right of Confirmar";
    EXPECT_TRUE(prompt.B_Sair->isVisible());
    // A password of only spaces counts as blank: a message appears, Autenticou stays false and the
    // prompt stays open.
    prompt.edtSenha->setText("   ");
    prompt.B_Confirma->click();
    EXPECT_EQ(messages, QList<QString>{"Informe a senha e confirme!"});
    EXPECT_FALSE(prompt.Autenticou);
    EXPECT_TRUE(prompt.isVisible());
    // A password with surrounding spaces is accepted, and its text is kept untrimmed.
    prompt.edtSenha->setText("  s3nha  ");
    prompt.B_Confirma->click();
    EXPECT_TRUE(prompt.Autenticou);
    EXPECT_EQ(prompt.edtSenha->text(), "  s3nha  ");
    // Shown again, Sair sets Autenticou back to false.
    prompt.show();
    prompt.B_Sair->click();
    EXPECT_FALSE(prompt.Autenticou);
    ui::setMessageResponder({});
}

// Both fixtures use TEST_P, so each suite is instantiated here with the parameters this macro
// supplies.
KORVA_DB_TEST_SUITE(LookupTest);
KORVA_DB_TEST_SUITE(FilterTest);

} // namespace
