// An order's payment schedule edited line by line from the order window, and the payment forms
// kept in their list window, on a real database.
#include "OrderFixture.h"
#include "support/CuttingProxy.h"

#include "amendment/U_Compra_Direta_Altera_Pagamento.h"
#include "amendment/U_DistribuicaoUtilizacao.h"
#include "amendment/U_Forma_Pagamento.h"
#include "framework/U_Listagem.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/engines/Engine.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/GridView.h"

#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>

using namespace korva;
using korva::test::OrderAmendmentTest;
using korva::test::whenModal;

namespace {

// Order 2026/1 issued on 10/03/2026; form 1 is given no due date, form 2 is.
class PaymentScheduleTest : public OrderAmendmentTest
{
protected:
    void SetUp() override
    {
        OrderAmendmentTest::SetUp();
        // The third argument goes into forma_pagamento.data; it is the flag that decides whether
        // lines of this form keep a due date (see the due-date test, where form 1 drops it).
        form(1, "A VISTA", 0);
        form(2, "30 DIAS", 1);
        // The emission date 10/03/2026 is the one the due-date test compares against: 09/03 is
        // refused for form 2, 10/03 is accepted.
        order({{"tipo_frete", "F"}, {"data_emissao", QDate(2026, 3, 10)}});
    }
    // Inserts one payment form straight into the database, before any window reads the list.
    void form(int code, const QString &description, int date)
    {
        fixture->insert(
            "korva_mat.forma_pagamento",
            {{"codigo_forma_pagamento", code}, {"descricao", description}, {"data", date}});
    }
    // Inserts a payment line of order 2026/1 behind the window's back; with no `due` given the
    // QVariant is null and the line is stored without a date.
    void line(int form, double percentage, const QVariant &due = QVariant())
    {
        fixture->insert("korva_mat.pagamento_ordem", {{"ano_ordem_compra", 2026},
                                                      {"numero_ordem_compra", 1},
                                                      {"codigo_forma_pagamento", form},
                                                      {"data", due},
                                                      {"percentual_pagamento", percentage}});
    }
    // the order window shown, its lists open, without its own modal loop
    TF_Compra_Direta_Altera &shown()
    {
        // The order window is shown but not run modally, so each test drives the line buttons
        // itself.
        TF_Compra_Direta_Altera &w = open();
        w.show();
        // The header is put in edit state before any line window is opened from it.
        w.Q_Ordem_Compra->edit();
        return w;
    }
    // types a payment form's code and leaves the field the way the buyer does
    void typeForm(TF_Compra_Direta_Altera_Pagamento &p, const QString &code)
    {
        EXPECT_TRUE(QTest::qWaitForWindowActive(&p)); // focus moves only in the active window
        p.DBEdit1->setFocus();
        // Selecting everything first makes the typed code replace what the field holds instead of
        // being appended to it.
        p.DBEdit1->selectAll();
        QTest::keyClicks(p.DBEdit1, code);
        // Moving the focus away is what makes the field be left, so whatever it does on exit (the
        // form looked up, the date field enabled or not) has run before the caller reads the
        // window.
        p.DBEdit2->setFocus();
    }
    // Reads one value from the database as a double, for sums and single percentages.
    double stored(const QString &sql) { return fixture->scalar(sql).toDouble(); }
};

TEST_P(PaymentScheduleTest, ANewLineProposesWhatIsStillMissingToAHundred)
{
    // `stored` are the percentages already on the order; `proposed` is what the new line must be
    // given when its window opens.
    struct Case
    {
        QList<double> stored;
        double proposed;
    };
    // at the column's four places: three lines of 32,12 + 33,33 + 34,55 leave exactly 0
    for (const Case &c : {Case{{}, 100}, Case{{70}, 30}, Case{{40, 60}, 0}, Case{{100}, 0},
                          Case{{32.12, 33.33, 34.55}, 0}, Case{{33.3333, 33.3333}, 33.3334}}) {
        // Each case starts from an order with no lines, so only that case's percentages count.
        QSqlQuery(database->db()).exec("DELETE FROM korva_mat.pagamento_ordem");
        // a line is told by its form and due date: each its own day
        int day = 0;
        for (double p : c.stored)
            line(2, p, QDate(2026, 4, 9).addDays(day++));
        TF_Compra_Direta_Altera &w = shown();
        // -1 matches no expected proposal, so a payment window that never opened fails the check.
        double proposed = -1;
        // Runs while the payment window is open: the proposal is read before anything is typed,
        // and "Sair" with the answer No leaves without storing the new line.
        whenModal([&](QWidget *) {
            proposed = w.Q_Pagamento_Ordem->fieldByName("PERCENTUAL_PAGAMENTO").asFloat();
            answer = ui::Button::No;
            w.F_Pagamento->B_Sair->click();
        });
        // Opens the payment window for a new line; the callback above runs inside its modal loop.
        // Trace: stored {33.3333, 33.3333} proposes 100 - 66.6666 = 33.3334.
        w.b_adiciona2Click();
        // The number of stored lines tells which case failed.
        EXPECT_DOUBLE_EQ(proposed, c.proposed) << c.stored.size();
    }
}

TEST_P(PaymentScheduleTest, TwoLinesAddingToAHundredAreStoredAndTheCloseWarnsOfNothing)
{
    // 70 % already stored, so the line added below brings the total to 100.
    line(1, 70);
    TF_Compra_Direta_Altera &w = shown();
    // The percentage is shown with a decimal comma, two places and a percent sign.
    EXPECT_EQ(w.Q_Pagamento_Ordem->fieldByName("PERCENTUAL_PAGAMENTO").displayText(), "70,00 %");
    bool dateEnabled = false;
    whenModal([&](QWidget *) {
        TF_Compra_Direta_Altera_Pagamento &p = *w.F_Pagamento;
        // Form 2 takes a due date, so the date field must be enabled once the code field is left.
        typeForm(p, "2");
        dateEnabled = p.DBDateEdit1->isEnabled();
        // The due date is set on the line's field directly rather than typed.
        w.Q_Pagamento_Ordem->fieldByName("DATA").setValue(QDate(2026, 4, 9));
        p.B_Grava->click();
    });
    w.b_adiciona2Click();
    EXPECT_TRUE(dateEnabled);
    // No message at all was shown while saving, not even a warning about the total.
    EXPECT_TRUE(boxes.isEmpty()) << texts().join("|").toStdString();
    EXPECT_DOUBLE_EQ(stored("SELECT SUM(percentual_pagamento) FROM korva_mat.pagamento_ordem"),
                     100);
    EXPECT_EQ(fixture
                  ->scalar("SELECT data FROM korva_mat.pagamento_ordem WHERE "
                           "codigo_forma_pagamento = 2")
                  .toDate(),
              QDate(2026, 4, 9));
    // The list holds both lines after the save, and the current record is the new one, shown with
    // its form's description.
    EXPECT_EQ(w.Q_Pagamento_Ordem->recordCount(), 2);
    EXPECT_EQ(w.Q_Pagamento_Ordem->fieldByName("DESCRICAO_FORMA_PAGAMENTO").asString(), "30 DIAS");

    // Any question asked on closing is answered No; the test only checks which warnings came up.
    answer = ui::Button::No;
    w.close();
    // 70 + 30 make 100, so the warning about the sum must not be among the texts.
    EXPECT_FALSE(texts().contains(
        QStringLiteral("ATENÇÃO: A soma dos percentuais de pagamento é diferente de 100% !")));
}

// The network fails while the save's COMMIT is on its way: the server stored the line, its
// answer never came. What became of the commit is asked of the server, at once when the session
// comes back at once, else when the buyer saves again: the line is stored once either way.
TEST_P(PaymentScheduleTest, ALineWhoseCommitAnswerWasLostIsStoredOnce)
{
    if (!isPostgres())
        GTEST_SKIP() << "an embedded database has no network to lose";
    // The server's host and port are what the proxy forwards to.
    const engines::Target server = engines::parseTarget(database->spec());
    for (const bool backAtOnce : {true, false}) {
        SCOPED_TRACE(backAtOnce ? "the session back at once" : "the server away for a while");
        // Each pass starts from the one 70 % line, so the count below sees only this pass's line
        // of form 2.
        QSqlQuery(database->db()).exec("DELETE FROM korva_mat.pagamento_ordem");
        line(1, 70);
        // Every byte of the session opened below goes through this proxy, which is how the test
        // loses the commit's answer.
        test::CuttingProxy proxy(server.host, server.port);
        // One connection name per pass, so the second pass does not reuse the first pass's
        // connection.
        const QString name = QStringLiteral("through-proxy-%1").arg(int(backAtOnce));
        {
            QSqlDatabase through = database->openLoginThrough(login(), proxy.port(), name);
            // The module is put on the proxied session, so the window opened next saves through
            // the proxy.
            module::synchronise(&through);
            TF_Compra_Direta_Altera &w = shown();
            // The proxy forwards the COMMIT and then cuts, so the server has stored the line but
            // its answer never arrives.
            proxy.cutAfter("COMMIT");
            // While refusing, no new session can be made, so the reconnection after the cut fails
            // until the buyer saves again.
            proxy.setRefusing(!backAtOnce);
            // Only the messages of this pass are looked at.
            boxes.clear();
            bool closed = false;
            whenModal([&](QWidget *) {
                TF_Compra_Direta_Altera_Pagamento &p = *w.F_Pagamento;
                typeForm(p, "2");
                w.Q_Pagamento_Ordem->fieldByName("DATA").setValue(QDate(2026, 4, 9));
                answer = ui::Button::No; // not now
                p.B_Grava->click();
                if (!backAtOnce) {
                    // told that nobody knows; the line still on screen; later the buyer saves
                    // again and takes the offer to reconnect
                    EXPECT_TRUE(p.isVisible());
                    EXPECT_TRUE(texts().join("|").contains(db::ConnectionLost::uncertainText()))
                        << texts().join("|").toStdString();
                    proxy.setRefusing(false);
                    answer = ui::Button::Yes;
                    p.B_Grava->click();
                }
                // The window closes by itself only when the save went through; if it is still open
                // it is closed here so the modal loop ends and the checks below still run.
                closed = !p.isVisible();
                if (!closed)
                    p.close();
            });
            w.b_adiciona2Click();
            // Proves the cut really happened, so a pass that stored the line without losing
            // anything cannot pass by accident.
            EXPECT_TRUE(proxy.cut());
            EXPECT_TRUE(closed) << texts().join("|").toStdString();
            // Exactly one line of form 2: asking the server what became of the commit must not
            // store the line a second time.
            EXPECT_EQ(fixture
                          ->scalar("SELECT count(*) FROM korva_mat.pagamento_ordem WHERE "
                                   "codigo_forma_pagamento = 2")
                          .toInt(),
                      1);
            // The line's dataset holds no change still waiting to be written.
            EXPECT_FALSE(w.Q_Pagamento_Ordem->updatesPending());
            // The window and the global pointer to it are dropped, so the next pass opens a fresh
            // window on the test's session.
            window.reset();
            F_Compra_Direta_Altera = nullptr;
            synchronise(); // the module back on the test's own session
        }
        // The proxied connection is removed once nothing uses it any more.
        engines::close(name);
    }
}

TEST_P(PaymentScheduleTest, ADueDateBeforeTheEmissionIsRefusedOnlyWhenTheFormTakesADate)
{
    struct Case
    {
        // The code typed into the form field, as text.
        QString form;
        // The due date set before the form is typed.
        QDate due;
        // Whether the refusal message must come up and nothing be stored.
        bool refused;
        QVariant stored; // the date the line is stored with
    };
    // the refusal is shown with no transaction open: no other writer waits for the answer
    QStringList askedInTransaction;
    // Every message is recorded as usual, and also noted when any open connection is in a
    // transaction at that moment.
    ui::setMessageResponder([this, &askedInTransaction](const ui::MessageRecord &r) {
        boxes << r;
        for (db::Connection *connection : db::Connection::all())
            if (connection->inTransaction())
                askedInTransaction << r.text;
        // The test's chosen answer is returned, as the default responder does.
        return answer;
    });
    // Form 2 on the emission day is stored with that date; form 2 a day earlier is refused; form 1
    // a day earlier is accepted and stored with no date, since form 1 takes none.
    for (const Case &c :
         {Case{"2", QDate(2026, 3, 10), false, QDate(2026, 3, 10)},
          Case{"2", QDate(2026, 3, 9), true, {}}, Case{"1", QDate(2026, 3, 9), false, {}}}) {
        QSqlQuery(database->db()).exec("DELETE FROM korva_mat.pagamento_ordem");
        boxes.clear();
        // A new order window each case.
        TF_Compra_Direta_Altera &w = shown();
        whenModal([&](QWidget *) {
            TF_Compra_Direta_Altera_Pagamento &p = *w.F_Pagamento;
            // The date is set before the form is typed, so in the form-1 case the date is already
            // there when the form is chosen and still is not stored.
            w.Q_Pagamento_Ordem->fieldByName("DATA").setValue(c.due);
            typeForm(p, c.form);
            p.B_Grava->click();
            // Refused, the window stays open with the new line still being inserted; it is left
            // with "Sair", answering No.
            if (p.isVisible()) {
                EXPECT_EQ(w.Q_Pagamento_Ordem->state(), db::DataSetState::Insert);
                answer = ui::Button::No;
                p.B_Sair->click();
            }
        });
        w.b_adiciona2Click();
        const QStringList refusal{
            QStringLiteral("Data de Vencimento menor que a data de emissão da Ordem de Compra!")};
        // Only the first message is compared, since leaving after a refusal may ask more.
        EXPECT_EQ(texts().mid(0, 1), c.refused ? refusal : QStringList()) << c.form.toStdString();
        // A refused line leaves the table empty; an accepted one stores a single row.
        const int count = fixture->scalar("SELECT COUNT(*) FROM korva_mat.pagamento_ordem").toInt();
        EXPECT_EQ(count, c.refused ? 0 : 1);
        if (!c.refused) {
            EXPECT_EQ(fixture->scalar("SELECT data FROM korva_mat.pagamento_ordem").toDate(),
                      c.stored.toDate());
        }
    }
    // No message, the refusal included, came up while any connection had a transaction open.
    EXPECT_EQ(askedInTransaction, QStringList());
}

TEST_P(PaymentScheduleTest, ALineStoredWithoutADueDateCanBeChangedAndDeleted)
{
    // The dateless line, 60 %, is the one changed and deleted below.
    line(1, 60);
    // A second line, with a date, must come out of both steps untouched.
    line(2, 40, QDate(2026, 4, 9));
    TF_Compra_Direta_Altera &w = shown();
    db::Query &lines = *w.Q_Pagamento_Ordem;
    // The first record is expected to be the dateless line; the assert stops the test if it is
    // not.
    lines.first();
    ASSERT_TRUE(lines.fieldByName("DATA").isNull());
    whenModal([&](QWidget *) {
        lines.fieldByName("PERCENTUAL_PAGAMENTO").setValue(55);
        // Saves the change to 55 % from the open line window.
        w.F_Pagamento->B_Grava->click();
    });
    // Opens the line window on the current record; the callback above runs inside it.
    w.b_modifica2Click();
    EXPECT_TRUE(boxes.isEmpty()) << texts().join("|").toStdString();
    // Only form 1's line moved to 55; form 2's stayed at 40, so the update found the dateless row
    // without touching the other.
    EXPECT_DOUBLE_EQ(stored("SELECT percentual_pagamento FROM korva_mat.pagamento_ordem WHERE "
                            "codigo_forma_pagamento = 1"),
                     55);
    EXPECT_DOUBLE_EQ(stored("SELECT percentual_pagamento FROM korva_mat.pagamento_ordem WHERE "
                            "codigo_forma_pagamento = 2"),
                     40);

    // Yes confirms the deletion question.
    answer = ui::Button::Yes;
    lines.first();
    w.b_exclui2Click();
    // The deletion asks exactly one question and shows nothing else.
    EXPECT_EQ(texts(), QStringList({"Deseja excluir registro?"}));
    EXPECT_EQ(fixture->scalar("SELECT COUNT(*) FROM korva_mat.pagamento_ordem").toInt(), 1);
    // The list drops the deleted line too, not just the database.
    EXPECT_EQ(lines.recordCount(), 1);
}

TEST_P(PaymentScheduleTest, ASecondLineOfOneFormAndDateIsRefusedSoEachLineChangesAlone)
{
    line(2, 50, QDate(2026, 4, 9));
    TF_Compra_Direta_Altera &w = shown();
    db::Query &lines = *w.Q_Pagamento_Ordem;
    // With the line dataset as its main table, Grava and Cancela can be called without opening the
    // window modally.
    w.F_Pagamento->MainTable = &lines;
    // one alike line would make both unchangeable: the database refuses it
    lines.insert();
    lines.fieldByName("CODIGO_FORMA_PAGAMENTO").setValue(2);
    lines.fieldByName("DATA").setValue(QDate(2026, 4, 9));
    lines.fieldByName("PERCENTUAL_PAGAMENTO").setValue(50);
    // The database refuses the twin line; Grava lets its error through and the message names the
    // table.
    try {
        w.F_Pagamento->Grava();
        ADD_FAILURE() << "a line alike to a stored one was accepted";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.message().contains("pagamento_ordem", Qt::CaseInsensitive))
            << e.message().toStdString();
    }
    // The refused insert left the one stored line alone.
    EXPECT_EQ(stored("SELECT COUNT(*) FROM korva_mat.pagamento_ordem"), 1);
    // The pending insert is dropped and the window's own state cancelled before the stored line is
    // edited.
    lines.cancel();
    w.F_Pagamento->Cancela();
    // the stored line changes alone
    lines.first();
    lines.edit();
    lines.fieldByName("PERCENTUAL_PAGAMENTO").setValue(30);
    w.F_Pagamento->Grava();
    // The sum is 30 only if exactly one row took the new value.
    EXPECT_DOUBLE_EQ(stored("SELECT SUM(percentual_pagamento) FROM korva_mat.pagamento_ordem"), 30);
}

TEST_P(PaymentScheduleTest, PaymentFormsAreKeptInTheirListWindow)
{
    TF_Forma_Pagamento list;
    list.show();
    db::Query &forms = *list.Q_Forma_Pagamento;
    // The two forms from SetUp.
    ASSERT_EQ(forms.recordCount(), 2);
    // The grid's listing carries the window's title.
    EXPECT_EQ(createGridListing(&list, list.DBGrid1)->element("QRLabel1").text,
              "Listagem Forma de Pagamento");

    QString descriptionShown;
    whenModal([&](QWidget *) {
        TF_Forma_Pagamento_Detalhe &d = *list.F_Detalhe;
        // A new form starts with TIPO "PR" and DATA 0.
        EXPECT_EQ(forms.fieldByName("TIPO").asString(), "PR");
        EXPECT_EQ(forms.fieldByName("DATA").asInteger(), 0);
        forms.fieldByName("CODIGO_FORMA_PAGAMENTO").setValue(3);
        d.DBEdit2->setFocus();
        // Typed in lower case, the description is shown and stored in upper case.
        QTest::keyClicks(d.DBEdit2, "boleto");
        descriptionShown = d.DBEdit2->text();
        // Ticking the box sets the form's DATA to 1.
        d.cbData->click();
        d.B_Grava->click();
    });
    // "Novo" opens the detail window modally; the callback above runs inside it.
    list.B_Novo->click();
    EXPECT_EQ(descriptionShown, "BOLETO");
    EXPECT_TRUE(boxes.isEmpty()) << texts().join("|").toStdString();
    EXPECT_EQ(fixture
                  ->scalar("SELECT descricao FROM korva_mat.forma_pagamento WHERE "
                           "codigo_forma_pagamento = 3")
                  .toString(),
              "BOLETO");
    EXPECT_EQ(fixture
                  ->scalar("SELECT data FROM korva_mat.forma_pagamento WHERE "
                           "codigo_forma_pagamento = 3")
                  .toInt(),
              1);
    // the list shows the new values without being read again
    EXPECT_EQ(forms.fieldByName("DESCRICAO_DATA").asString(), "Sim");
    // TIPO "PR" is shown as "A Prazo".
    EXPECT_EQ(forms.fieldByName("DESCRICAO_TIPO").asString(), "A Prazo");

    // Yes confirms the deletion of the current record, the new form 3.
    answer = ui::Button::Yes;
    list.B_Exclui->click();
    // Three forms less the deleted one leave the two from SetUp.
    EXPECT_EQ(fixture->scalar("SELECT COUNT(*) FROM korva_mat.forma_pagamento").toInt(), 2);
}

// The payment forms are every company's: where the server lets the buyer change none (the
// administrator gave it no right on their program), the list offers no change, only viewing.
TEST_P(PaymentScheduleTest, PaymentFormsTheServerKeepsFromTheBuyerAreOfferedForViewingOnly)
{
    if (!isPostgres())
        GTEST_SKIP() << "a SQLite file has no users: whoever opens it may write every table";
    // Lower-cased, the name matches how the server stores a role name that is not quoted.
    const QString name = test::TestDatabase::loginName(login()).toLower();
    const QString prefix = erpdb::rolePrefix(database->db());
    // Builds, for example, "REVOKE <prefix>_forma_pagamento_insert, ..._update, ..._delete FROM
    // <login>", and the matching GRANT ... TO.
    auto roles = [&](const char *verb, const char *direction) {
        database->exec(QStringLiteral("%1 %2_forma_pagamento_insert, %2_forma_pagamento_update, "
                                      "%2_forma_pagamento_delete %3 %4")
                           .arg(QLatin1String(verb), prefix, QLatin1String(direction), name));
    };
    roles("REVOKE", "FROM");
    // The rights are given back when the test ends, even when a check fails.
    const auto giveBack = qScopeGuard([&] { roles("GRANT", "TO"); });
    TF_Forma_Pagamento list;
    list.show();
    // The forms can still be read.
    EXPECT_EQ(list.Q_Forma_Pagamento->recordCount(), 2);
    // With no write right, adding and deleting are switched off and the change button only views.
    EXPECT_FALSE(list.B_Novo->isEnabled());
    EXPECT_FALSE(list.B_Exclui->isEnabled());
    EXPECT_EQ(list.B_Altera->text(), "&Visualiza");
}

// The buyer's round through an order opened from the follow-up (locked header): one line's
// quantity and discounts, a direct-application line spread over two accounts, a payment line,
// and the header saved; the database holds each change and the totals the rules give.
TEST_P(PaymentScheduleTest, AnOrderAmendedFromTheFollowUpKeepsEveryChangeAndItsTotals)
{
    // One group of accounts with the two accounts 3.1 and 3.2, both tied to family 1 group 1 so
    // the second line can be spread over them.
    fixture->insert("korva_ger.grupo_empenho",
                    {{"codigo_grupo_empenho", 1}, {"descricao", "Despesas"}, {"tipo", "D"}});
    for (const char *code : {"3.1", "3.2"}) {
        fixture->insert("korva_ger.empenho", {{"codigo_empenho", code},
                                              {"descricao", QStringLiteral("Conta %1").arg(code)},
                                              {"codigo_grupo_empenho", 1}});
        fixture->insert("korva_mat.grupo_objeto_empenho",
                        {{"codigo_familia", 1}, {"codigo_grupo", 1}, {"codigo_empenho", code}});
    }
    item(1, 1000, 10, 100, {{"valor_total", 1000}, {"codigo_unidade_medida", "UN"}});
    item(2, 1001, 1, 200,
         {{"valor_total", 220},
          {"percentual_ipi", 10},
          {"tipo_aplicacao", "A"},
          {"codigo_unidade_medida", "UN"}});
    // Opened from the follow-up, the header is locked.
    TF_Compra_Direta_Altera &w = open(true);
    // Opens the distribution window on the current line, fills one account and value and saves it.
    auto distribute = [&](const QString &account, double value) {
        whenModal([&, account, value](QWidget *) {
            db::Query &d = *w.F_Item->Q_Distrib;
            d.fieldByName("CODIGO_EMPENHO").setValue(account);
            d.fieldByName("VALOR").setValue(value);
            w.F_Item->F_Distrib->B_Grava->click();
        });
        w.F_Item->b_adicionaDistribClick();
    };
    // Runs inside the order window's own modal loop, started at AlteraRegistro below; each inner
    // whenModal is one of the line windows opened from it.
    whenModal([&](QWidget *) {
        moveToMaterial(1000);
        whenModal([&](QWidget *) {
            db::Query &line = *w.Q_Item_Compra;
            line.fieldByName("QUANTIDADE").setValue(12);
            line.fieldByName("DESCONTO_PERCENTUAL").setValue(10);
            line.fieldByName("DESCONTO_PROMOCIONAL").setValue(5);
            w.F_Item->B_Grava->click();
        });
        w.b_modificaClick();
        moveToMaterial(1001);
        whenModal([&](QWidget *) {
            // 120 + 100 make the line's 220.
            distribute("3.1", 120);
            distribute("3.2", 100);
            w.F_Item->B_Grava->click();
        });
        w.b_modificaClick();
        whenModal([&](QWidget *) {
            // A payment line of form 1 on an order with none yet is proposed at 100 %.
            typeForm(*w.F_Pagamento, "1");
            w.F_Pagamento->B_Grava->click();
        });
        w.b_adiciona2Click();
        // locked, the header is saved by answering the closing question
        answer = ui::Button::Yes;
        w.B_Sair->click();
    });
    // Shows the order window modally; the whole round above runs inside it.
    w.AlteraRegistro(*w.Q_Ordem_Compra);
    // The closing question was the only message.
    EXPECT_EQ(texts(), QStringList{"Dados alterados. Deseja gravar o registro?"});
    EXPECT_FALSE(w.isVisible());
    auto value = [&](const QString &sql) { return fixture->scalar(sql).toDouble(); };
    EXPECT_DOUBLE_EQ(value("SELECT quantidade FROM korva_mat.item_compra WHERE id_item_compra = 1"),
                     12);
    // 100 less 10 % less 5 % is 85.50 a unit
    EXPECT_NEAR(value("SELECT valor_total FROM korva_mat.item_compra WHERE id_item_compra = 1"),
                1026, 1e-9);
    EXPECT_DOUBLE_EQ(value("SELECT SUM(valor) FROM korva_mat.item_compra_custo WHERE "
                           "id_item_compra = 2"),
                     220);
    // Two distribution rows, one per account.
    EXPECT_EQ(fixture->scalar("SELECT COUNT(*) FROM korva_mat.item_compra_custo").toInt(), 2);
    EXPECT_DOUBLE_EQ(value("SELECT percentual_pagamento FROM korva_mat.pagamento_ordem"), 100);
    EXPECT_NEAR(header("valor_total").toDouble(), 1246, 1e-9);
    // the header IPI takes the discounts one beside the other: 1026 - 85 x 12, plus 220 - 200
    EXPECT_NEAR(header("ipi").toDouble(), 26, 1e-9);
}

KORVA_DB_TEST_SUITE(PaymentScheduleTest);

} // namespace
