/*
 * Tests how the module starts, takes its parameters from the database session, shows its follow-up
 * window and ends, with each test run on every engine through the ModuleTest fixture.
 * Synchronising reads the rows whose name opens with the "*BDE*" prefix and that belong to the
 * module's own session, turns them into the connection's parameters and deletes them. The active
 * language follows the LANGUAGE parameter. Further tests cover the clock comparison that guards
 * the modal follow-up, the refusal of a database of another schema version, the own-login path
 * reading DEFAULT COMPANY, the permission check on the installation file, and the order of
 * teardown when a window outlives a second synchronisation.
 */
#include "ModuleTest.h"
#include "support/Modal.h"

#include "followup/U_Follow_Up.h"

#include "module/CommonRoutines.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"

using namespace korva;
using korva::test::ModuleTest;

namespace {

// Adds two helpers to ModuleTest: one writes a hand-over row into korva_session and the other
// reads the language the module has active.
class LifecycleTest : public ModuleTest
{
protected:
    // a row handed over to the module's session, or to another one
    void session(const QString &name, const QString &value, int order, QString owner = {})
    {
        // With no owner given, the row is stamped with the id that the module's own session
        // reports through sessao_id(), so synchronisation treats the row as its own. Any other
        // owner, such as "outra-sessao", makes a row the module has to leave alone.
        if (owner.isEmpty())
            owner = sessionScalar("SELECT sessao_id() FROM dual").toString();
        // The order argument is stored in n_value. In these tests the expected parameter lists
        // follow it, with order 1 before order 2.
        fixture->insert(
            "korva.korva_session",
            {{"name", name}, {"c_value", value}, {"n_value", order}, {"sessao", owner}});
    }
    // This is the value that synchronisation sets from LANGUAGE. The tests expect 1 whenever no
    // usable LANGUAGE row was handed over.
    int language() const { return DataModule_Library->siLangDispatcher_Main->activeLanguage(); }
};

TEST_P(LifecycleTest, SynchronisingReadsAndEmptiesTheSessionParameters)
{
    // Only the first two rows open with the prefix. Synchronising removes every occurrence of the
    // prefix from the name, so "*BDE*X*BDE*Y" becomes the parameter XY with the value "valor".
    session("*BDE*LANGUAGE", "3", 1);
    session("*BDE*X*BDE*Y", "valor", 2); // the prefix inside the name goes as well
    session("OUTRO", "fica", 3);         // other rows are not the module's
    session("X*BDE*Z", "fica", 4);       // the prefix must open the name
    synchronise();
    EXPECT_EQ(DataModule_Library->Database1->params(), (QStringList{"LANGUAGE=3", "XY=valor"}));
    EXPECT_EQ(language(), 3);
    // The two rows left are OUTRO and X*BDE*Z. The LIKE count shows that no prefixed row survived
    // the read.
    EXPECT_EQ(fixture->scalar("SELECT count(*) FROM korva.korva_session").toInt(), 2);
    EXPECT_EQ(fixture->scalar("SELECT count(*) FROM korva.korva_session WHERE name LIKE '*BDE*%'")
                  .toInt(),
              0);
    // After synchronising, the connection is attached to the session's database and the module
    // reports the Synchronised state.
    EXPECT_TRUE(DataModule_Library->Database1->isAttached());
    EXPECT_EQ(module::state(), module::State::Synchronised);

    // a second synchronisation without rows: no parameters, Portuguese
    synchronise();
    // Parameters are replaced, not merged, so the earlier LANGUAGE=3 does not carry over into the
    // second synchronisation.
    EXPECT_TRUE(DataModule_Library->Database1->params().isEmpty());
    EXPECT_EQ(language(), 1);
}

TEST_P(LifecycleTest, ALanguageTheWindowsHaveNoTextsForIsPortuguese)
{
    // "ingles" is not a number, and 0, 4 and -1 are languages with no texts. Each one must fall
    // back to 1.
    for (const char *value : {"ingles", "0", "4", "-1"}) {
        SCOPED_TRACE(value);
        // Each case first sets a valid 3, so the fall back to 1 is seen as a change and not as a
        // value left over from before.
        session("*BDE*LANGUAGE", "3", 1);
        synchronise();
        ASSERT_EQ(language(), 3);
        session("*BDE*LANGUAGE", value, 1);
        synchronise();
        EXPECT_EQ(language(), 1);
    }
}

// Two programs starting together on one database (two buyers' hosts, a host and the reminders):
// each module takes its own session's hand-over and leaves the other's.
TEST_P(LifecycleTest, EachSessionReadsAndRemovesOnlyItsOwnHandOver)
{
    // The other session's rows carry the opposite values (LANGUAGE 2 and DEFAULT COMPANY 3). The
    // expected parameters therefore show which session's rows were read.
    session("*BDE*LANGUAGE", "2", 1, "outra-sessao");
    session("*BDE*DEFAULT COMPANY", "3", 2, "outra-sessao");
    session("*BDE*LANGUAGE", "3", 1);
    session("*BDE*DEFAULT COMPANY", "2", 2);
    synchronise();
    EXPECT_EQ(DataModule_Library->Database1->params(),
              (QStringList{"LANGUAGE=3", "DEFAULT COMPANY=2"}));
    EXPECT_EQ(language(), 3);
    EXPECT_EQ(fixture
                  ->scalar("SELECT count(*) FROM korva.korva_session WHERE sessao = "
                           "'outra-sessao'")
                  .toInt(),
              2)
        << "the other program's hand-over is still there for it";
    // A total of 2 means only the module's own two rows were deleted.
    EXPECT_EQ(fixture->scalar("SELECT count(*) FROM korva.korva_session").toInt(), 2);
}

// The host's hand-over is the session's own, and the session's work rows go when it ends.
TEST_P(LifecycleTest, ASessionsHandOverAndWorkRowsGoWhenItEnds)
{
    // The host's hand-over for this session becomes DEFAULT COMPANY=2 and LANGUAGE=3, as the
    // expected parameters show. The other session's LANGUAGE row must not override it.
    erpdb::handOverSession(sessionDb(), 2, 3);
    session("*BDE*LANGUAGE", "2", 1, "outra-sessao");
    synchronise();
    EXPECT_EQ(DataModule_Library->Database1->params(),
              (QStringList{"LANGUAGE=3", "DEFAULT COMPANY=2"}));
    // This writes a work row under key 7 for the module's session. A row under the same key for
    // "outra-sessao" is inserted directly, so that ending the session has to tell the two apart.
    ClearInClause(7);
    AddInClauseValue(7, QStringLiteral("X"));
    fixture->insert("korva.clausula_in", {{"chave", 7}, {"sessao", "outra-sessao"}});
    // Ending the session removes only its own clausula_in row. The single korva_session row left
    // is the other session's LANGUAGE row, because synchronise already consumed this session's own
    // hand-over.
    erpdb::endSession(sessionDb());
    EXPECT_EQ(fixture->scalar("SELECT count(*) FROM korva.clausula_in").toInt(), 1);
    EXPECT_EQ(fixture->scalar("SELECT max(sessao) FROM korva.clausula_in").toString(),
              "outra-sessao");
    EXPECT_EQ(fixture->scalar("SELECT count(*) FROM korva.korva_session").toInt(), 1);
}

TEST_P(LifecycleTest, ClocksMoreThanThreeHoursApartRefuseTheModalFollowUp)
{
    synchronise();
    // The server time is read once, and each local clock below is built from it as a fixed offset,
    // so the distance between the clocks is exact.
    const QDateTime server = GetServerDateTime();
    // an hour apart: the follow-up opens modally and is released when it closes
    module::setLocalClock([&] { return server.addSecs(3600); });
    QString shown;
    // The modal handler records the window's name and closes it, which lets showFollowUp(true)
    // return.
    test::whenModal([&](QWidget *w) {
        shown = w->objectName();
        w->close();
    });
    module::showFollowUp(true);
    EXPECT_EQ(shown, "F_Follow_Up");
    // Once the modal window has closed, F_Follow_Up is null again and no message box was shown.
    EXPECT_EQ(F_Follow_Up, nullptr);
    EXPECT_TRUE(boxes.isEmpty());
    // five hours apart either way: the warning, and no window
    module::setLocalClock([&] { return server.addSecs(5 * 3600); });
    module::showFollowUp(true);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Data/hora do servidor é muito diferente do computador local.");
    EXPECT_EQ(boxes[0].icon, ui::Icon::Warning);
    // The check works in both directions, so five hours behind adds a second warning.
    module::setLocalClock([&] { return server.addSecs(-5 * 3600); });
    module::showFollowUp(true);
    EXPECT_EQ(boxes.size(), 2);
    // the window without blocking does not compare the clocks; the newest is F_Follow_Up
    module::showFollowUp(false);
    // The non-modal path skips the clock check, so the box count stays at 2 even though the clock
    // is still five hours off.
    EXPECT_EQ(boxes.size(), 2);
    ASSERT_NE(F_Follow_Up, nullptr);
    // F_Follow_Up holds only the newest window, so the first one is kept here in order to delete
    // it.
    TF_Follow_Up *first = F_Follow_Up;
    module::showFollowUp(false);
    EXPECT_NE(F_Follow_Up, first) << "a second call makes a second window";
    EXPECT_EQ(module::state(), module::State::Showing);
    delete first;
    delete F_Follow_Up;
    // F_Follow_Up is reset after the deletes so it no longer points at a deleted window.
    F_Follow_Up = nullptr;
}

TEST_P(LifecycleTest, ADatabaseOfAnotherSchemaVersionOpensNoWindowAndSaysWhy)
{
    struct Case
    {
        int version;
        const char *told;
    };
    // One case sits one version below the version the code expects and asks for an upgrade; the
    // other sits one above and asks for a newer installation.
    const Case cases[] = {
        {erpdb::schemaVersion() - 1, "Peça ao administrador que o atualize (korva-admin upgrade)"},
        {erpdb::schemaVersion() + 1, "Peça ao administrador que instale a versão nova"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        // The version table is emptied and given a single row, so the stored version is exactly
        // c.version.
        database->exec("DELETE FROM korva.versao_esquema");
        fixture->insert("korva.versao_esquema", {{"versao_anterior", 0},
                                                 {"versao", c.version},
                                                 {"descricao", "teste"},
                                                 {"data", QDate(2026, 1, 1)},
                                                 {"usuario", "X"}});
        // A hand-over row is written so that the count afterwards can show synchronise neither
        // read nor deleted it.
        session("*BDE*LANGUAGE", "3", 1);
        // The boxes are cleared so that each case counts only its own error box.
        boxes.clear();
        synchronise();
        module::showFollowUp(false);
        EXPECT_EQ(F_Follow_Up, nullptr) << "no window on a database of another version";
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].text.contains(c.told)) << boxes[0].text.toStdString();
        EXPECT_EQ(boxes[0].icon, ui::Icon::Error);
        // nothing of the session was read or deleted
        EXPECT_EQ(fixture->scalar("SELECT count(*) FROM korva.korva_session").toInt(), 1);
        // The leftover hand-over row is removed so the next case starts with only its own row.
        database->exec("DELETE FROM korva.korva_session");
    }
}

TEST(ClockCheck, ExactlyThreeHoursPassesOneMinuteMoreDoesNot)
{
    // With the server at 10:00, 13:00 and 07:00 are exactly three hours away and pass, while 13:01
    // and 06:59 fail, so the limit includes its edge.
    const QDateTime server(QDate(2026, 5, 20), QTime(10, 0));
    struct Case
    {
        QTime local;
        bool tooFar;
    };
    const Case cases[] = {{QTime(13, 0), false},
                          {QTime(13, 1), true},
                          {QTime(7, 0), false},
                          {QTime(6, 59), true},
                          {QTime(10, 0), false}};
    for (const Case &c : cases)
        EXPECT_EQ(module::clocksTooFarApart(server, QDateTime(server.date(), c.local)), c.tooFar)
            << c.local.toString().toStdString();
}

TEST_P(LifecycleTest, OwnLoginSetsTheDefaultCompanyOfItsParameters)
{
    // Companies 1 and 3 exist. Company 1 is what the cases expect when DEFAULT COMPANY is missing
    // or is not a number.
    fixture->company(1);
    fixture->company(3);
    struct Case
    {
        const char *why;
        QStringList params;
        int company;
    };
    const Case cases[] = {{"no DEFAULT COMPANY", {}, 1},
                          {"DEFAULT COMPANY 3", {"DEFAULT COMPANY=3"}, 3},
                          {"not a number", {"DEFAULT COMPANY=três"}, 1}};
    // KORVA_DB points the module's own login at the test database. It is unset at the end so later
    // tests do not see it.
    qputenv("KORVA_DB", database->spec().toUtf8());
    for (const Case &c : cases) {
        // The connection is closed first because parameters can only change while it is detached.
        DataModule_Library->Database1->close();
        DataModule_Library->Database1->setParams(c.params);
        EXPECT_EQ(GetDefaultCompany(), c.company) << c.why; // the first query logs in
        // The own login does not attach the connection to the host's session, so isAttached stays
        // false after the query.
        EXPECT_FALSE(DataModule_Library->Database1->isAttached());
    }
    DataModule_Library->Database1->close();
    qunsetenv("KORVA_DB");
}

TEST_P(LifecycleTest, InstallationFileThatOthersCanReadIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("korva.conf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("server=" + database->spec().toUtf8() + "\npassword=segredo\n");
    file.close();
    // The file is left readable by others, and installationLogin refuses it with db::Error.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    qputenv("KORVA_CONFIG", path.toUtf8());
    EXPECT_THROW(TDataModule_Library::installationLogin(), db::Error);
    // With owner-only permissions the same file is accepted, and its server and password lines are
    // read.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(TDataModule_Library::installationLogin().server, database->spec());
    EXPECT_EQ(TDataModule_Library::installationLogin().password, "segredo");
    qunsetenv("KORVA_CONFIG");
}

TEST_P(LifecycleTest, UnloadingAfterASecondSynchronisationWithAnOpenWindowIsSafe)
{
    // a non-modal follow-up with its query open; the host synchronises again, then ends; the
    // window and its queries go last, after the connection they were bound to
    fixture->company(1);
    // Sequence: a non-modal window, its query run, a second synchronisation, the query run again,
    // then finish and unload.
    synchronise();
    module::showFollowUp(false);
    ASSERT_NE(F_Follow_Up, nullptr);
    // This runs the window's query. The next check shows that Q_Principal was open before the
    // resynchronisation.
    F_Follow_Up->b_executaClick();
    // A second synchronisation closes every dataset, including the window's query.
    synchronise();
    EXPECT_FALSE(F_Follow_Up->Q_Principal->isActive()) << "a new DBSync closes every dataset";
    // The query is run again, now on the connection set up by the second synchronisation.
    F_Follow_Up->b_executaClick();
    module::finish();
    module::unload(); // deletes the window: its queries outlive the connection safely
    F_Follow_Up = nullptr;
    // The module is started again because the fixture's TearDown calls finish(), which needs a
    // started module.
    module::startUp(); // the fixture's own ending runs finish() again
}

TEST_P(LifecycleTest, SetEmpresaChangesTheSessionCompany)
{
    synchronise();
    // SetEmpresa changes the company that GetDefaultCompany reads back, here from whatever the
    // synchronised session had to 4.
    DataModule_Library->SetEmpresa(4);
    EXPECT_EQ(GetDefaultCompany(), 4);
}

// Registers the parameterised suite so that each test runs once for every engine parameter the
// macro supplies.
KORVA_DB_TEST_SUITE(LifecycleTest);

} // namespace
