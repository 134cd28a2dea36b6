/*
 * Tests db::Query, a dataset over a named Connection. It parses :name parameters, opens and
 * navigates rows, and keeps edits as cached updates that are written back through the modify,
 * insert and delete statements of an UpdateSql. It also runs before- and after-events and detects
 * changes made by other sessions when saving. Each test starts from the three rows of korva.item
 * created in SetUp; makeEditable prepares an editing query over them, and contents prints the
 * stored table for comparison. saveChanges writes inside a transaction of its own and leaves the
 * query in Edit with nothing written when it fails, while applyUpdates inside the caller's
 * transaction leaves that transaction open.
 */
#include "support/TestDatabase.h"

#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/UnitOfWork.h"
#include "platform/engines/Engine.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace korva::db;
using korva::test::DbTest;

namespace {

class QueryTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        database().exec("CREATE TABLE korva.item (id INTEGER PRIMARY KEY, grp INTEGER, "
                        "name VARCHAR(40), amount NUMERIC(12,2), due DATE)");
        // Rows used throughout: 1 Parafuso in group 10 at 12.50 with a due date, 2 Porca in group
        // 10 at 3.25 with no due date, and 3 Arruela in group 20 at 1.00.
        database().exec("INSERT INTO korva.item VALUES (1, 10, 'Parafuso', 12.50, '2024-03-05')");
        database().exec("INSERT INTO korva.item VALUES (2, 10, 'Porca', 3.25, NULL)");
        database().exec("INSERT INTO korva.item VALUES (3, 20, 'Arruela', 1.00, '2024-04-01')");
    }

    // an editing query over the table, with the statements that write it back
    void makeEditable(Query &q, UpdateSql &upd)
    {
        q.setSql("SELECT id, grp, name, amount, due FROM korva.item ORDER BY id");
        // due is declared a Date field, so it reads back as a QDate and displays as a date.
        q.declareField("due", FieldType::Date);
        q.setCachedUpdates(true);
        // :OLD_ID binds the key the row had when it was read, so an update that changes id still
        // finds its row.
        upd.modifySql =
            QStringList{"UPDATE korva.item SET id = :ID, name = :NAME, amount = :AMOUNT,",
                        "  due = :DUE WHERE id = :OLD_ID"};
        upd.insertSql = QStringList{"INSERT INTO korva.item (id, grp, name, amount, due)",
                                    "VALUES (:ID, :GRP, :NAME, :AMOUNT, :DUE)"};
        upd.deleteSql = QStringList{"DELETE FROM korva.item WHERE id = :OLD_ID"};
        q.setUpdateObject(&upd);
        q.open();
    }

    QString contents()
    {
        Query q;
        // amount is read with asFloat and printed through arg, so 12.50 prints as 12.5 and 1.00 as
        // 1.
        q.setSql("SELECT id, name, amount FROM korva.item ORDER BY id");
        q.open();
        QStringList rows;
        for (; !q.eof(); q.next())
            rows << QString("%1:%2:%3")
                        .arg(q.fieldByName("id").asInteger())
                        .arg(q.fieldByName("name").asString())
                        .arg(q.fieldByName("amount").asFloat());
        return rows.join(' ');
    }
};

TEST_P(QueryTest, ParameterUsedThreeTimesGetsOneValue)
{
    Query q;
    // :G, :G and :g are one parameter because names are matched without regard to case, so
    // paramCount is 1.
    q.setSql("SELECT name FROM korva.item WHERE grp = CASE WHEN :G = 0 THEN grp ELSE :G END "
             "AND id <> :g ORDER BY id");
    EXPECT_EQ(q.paramCount(), 1);
    // With 10, the query keeps group 10 and id <> 10, which is rows 1 and 2, with Parafuso first.
    q.paramByName("g").setAsFloat(10);
    q.open();
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.fieldByName("NAME").asString(), "Parafuso");
    q.close();
    q.paramByName("G").setAsFloat(0); // 0 means every group: only the id <> 0 condition is left
    q.open();
    EXPECT_EQ(q.recordCount(), 3);
}

TEST_P(QueryTest, MarkerLinesSurviveAndConditionsCanBeSwapped)
{
    Query q;
    q.setSql(QStringList{"SELECT * FROM (", "SELECT id, name FROM korva.item", ") X",
                         "/* Clausula WHERE */", "WHERE name LIKE :pattern",
                         "/* Clausula ORDER BY */", "ORDER BY name"});
    q.paramByName("pattern").setAsString("P%");
    q.open();
    EXPECT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.fieldByName("name").asString(), "Parafuso");
    // The marker lines are kept in the query's text, and the WHERE marker stays the fourth line.
    EXPECT_EQ(q.sql().indexOf("/* Clausula WHERE */"), 3);
    // swap the ordering below the marker, keep the condition
    QStringList lines = q.sql();
    // Everything after the ORDER BY marker is cut, so the new ordering replaces the old one and
    // the marker stays.
    lines = lines.mid(0, lines.lastIndexOf("/* Clausula ORDER BY */") + 1);
    lines << "ORDER BY name DESC";
    q.setSql(lines);
    EXPECT_FALSE(q.isActive()) << "changing the text closes the query";
    EXPECT_EQ(q.paramByName("pattern").value().toString(), "P%") << "values survive";
    q.open();
    // With descending order and the pattern P%, Porca now comes first.
    EXPECT_EQ(q.fieldByName("name").asString(), "Porca");
}

TEST_P(QueryTest, FieldsAreFoundWithoutRegardToCaseAndCarryTypes)
{
    Query q;
    q.setSql("SELECT id, name, amount, due, amount * 2 AS double_amount FROM korva.item "
             "ORDER BY id");
    q.declareField("DUE", FieldType::Date);
    q.open();
    EXPECT_EQ(q.fieldByName("Name").asString(), "Parafuso");
    EXPECT_EQ(q.fieldByName("DUE").asDate(), QDate(2024, 3, 5));
    EXPECT_EQ(q.fieldByName("due").dataType(), FieldType::Date);
    // 12.50 times 2 gives 25.0. The computed column is found under its alias in upper case.
    EXPECT_DOUBLE_EQ(q.fieldByName("DOUBLE_AMOUNT").asFloat(), 25.0);
    q.fieldByName("amount").setDisplayFormat(",0.00");
    // The ",0.00" display format gives "12,50", and the declared date shows in day/month/year
    // form.
    EXPECT_EQ(q.fieldByName("amount").displayText(), "12,50");
    EXPECT_EQ(q.fieldByName("due").displayText(), "05/03/2024");
    q.next();
    EXPECT_TRUE(q.fieldByName("due").isNull());
    EXPECT_EQ(q.findField("missing"), nullptr);
    // findField returns null for an unknown name, while fieldByName throws.
    EXPECT_THROW(q.fieldByName("missing"), Error);
}

TEST_P(QueryTest, CachedChangesWriteExactlyWhatChangedUsingOldKeys)
{
    Query q;
    UpdateSql upd;
    makeEditable(q, upd);
    // change the key of row 1: the update must find it by its old key
    q.edit();
    q.fieldByName("id").setValue(11);
    q.fieldByName("name").setValue("Parafuso M6");
    q.post();
    // moveTo(2) lands on Arruela, the row that is then deleted, as the final contents show.
    q.moveTo(2);
    q.deleteRecord();
    q.append();
    q.fieldByName("id").setValue(4);
    q.fieldByName("grp").setValue(20);
    q.fieldByName("name").setValue("Bucha");
    q.fieldByName("amount").setValue(0.75);
    q.post();
    EXPECT_TRUE(q.updatesPending());
    // Posting only caches the changes. applyUpdates writes them and commitUpdates clears the
    // pending state.
    EXPECT_EQ(contents(), "1:Parafuso:12.5 2:Porca:3.25 3:Arruela:1") << "nothing written yet";
    q.applyUpdates();
    q.commitUpdates();
    EXPECT_FALSE(q.updatesPending());
    EXPECT_EQ(contents(), "2:Porca:3.25 4:Bucha:0.75 11:Parafuso M6:12.5");
}

TEST_P(QueryTest, UpdateThatHitsNoRowOrTwoRowsFailsAndWritesNothing)
{
    struct Case
    {
        const char *why;
        const char *modify;
        QString message;
    };
    const Case cases[] = {
        // the row read is no longer there: somebody deleted it
        {"no row", "UPDATE korva.item SET name = :NAME WHERE id = :OLD_ID + 100",
         Conflict::deletedText()},
        {"two rows", "UPDATE korva.item SET name = :NAME WHERE grp = :OLD_GRP", "Update failed"},
    };
    for (const Case &c : cases) {
        Query q;
        UpdateSql upd;
        makeEditable(q, upd);
        upd.modifySql = QStringList{c.modify};
        q.append(); // an insert that would succeed comes first in the same apply
        q.fieldByName("id").setValue(9);
        q.fieldByName("grp").setValue(30);
        q.post();
        q.first();
        q.edit();
        q.fieldByName("name").setValue("Trocado");
        try {
            // The whole apply is rolled back, including the insert of id 9 that would have
            // succeeded, so the table is unchanged.
            saveChanges(q);
            FAIL() << c.why << ": the save should fail";
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), c.message) << c.why;
        }
        EXPECT_FALSE(connection().inTransaction()) << c.why;
        // The query returns to Edit with the typed name, so the user can correct the row and save
        // again.
        EXPECT_EQ(q.state(), DataSetState::Edit) << c.why << ": the user corrects the row";
        EXPECT_EQ(q.fieldByName("name").asString(), "Trocado") << c.why;
        EXPECT_EQ(contents(), "1:Parafuso:12.5 2:Porca:3.25 3:Arruela:1") << c.why;
        // The edit and the cached insert are discarded before the next case.
        q.cancel();
        q.cancelUpdates();
    }
}

TEST_P(QueryTest, SaveInsideAnOpenTransactionRollsBackOnlyItsOwnWork)
{
    connection().startTransaction();
    database().exec("INSERT INTO korva.item VALUES (7, 70, 'Anterior', 1, NULL)");
    Query q;
    UpdateSql upd;
    makeEditable(q, upd);
    // This update hits both group 10 rows and fails, inside a transaction the test opened and that
    // already holds row 7.
    upd.modifySql = QStringList{"UPDATE korva.item SET name = :NAME WHERE grp = :OLD_GRP"};
    q.edit();
    q.fieldByName("name").setValue("X");
    q.post();
    EXPECT_THROW(q.applyUpdates(), Error);
    EXPECT_TRUE(connection().inTransaction()) << "the caller's transaction stays open";
    connection().commit();
    // Committing the caller's transaction keeps row 7, so only the query's own failed work was
    // undone.
    EXPECT_EQ(contents(), "1:Parafuso:12.5 2:Porca:3.25 3:Arruela:1 7:Anterior:1");
}

TEST_P(QueryTest, AUnitOfWorkWhoseConnectionWasLostNeverCommitsAsDone)
{
    if (!isPostgres())
        GTEST_SKIP() << "an embedded database cannot lose its server";
    // A second connection ends the first one's server process in the middle of a transaction.
    QSqlDatabase other = QSqlDatabase::cloneDatabase(database().db(), QStringLiteral("other"));
    ASSERT_TRUE(other.open());
    const QVariant backend = [&] {
        QSqlQuery q(database().db());
        q.exec("SELECT pg_backend_pid()");
        q.next();
        return q.value(0);
    }();
    {
        Transaction work(connection());
        database().exec("INSERT INTO korva.item VALUES (8, 80, 'Perdido', 1, NULL)");
        QSqlQuery(other).exec(
            QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend.toInt()));
        // The wait gives the server time to end the backend before the next statement.
        QTest::qWait(300);
        // a step that swallows its failure: the connection is known lost from here on
        QSqlQuery(database().db()).exec("SELECT 1");
        // commit must throw, and the other connection then confirms that row 8 was not stored.
        EXPECT_THROW(work.commit(), Error);
    }
    QSqlQuery check(other);
    check.exec("SELECT count(*) FROM korva.item WHERE id = 8");
    ASSERT_TRUE(check.next());
    EXPECT_EQ(check.value(0).toInt(), 0);
    other.close();
}

// SQLite: another program holds the database, when the save begins (its write lock) or when it
// commits (a reader in the middle of a read). Waited for, then told in Portuguese; nothing
// written, no transaction left open for later saves to join, the change still to be saved.
TEST_P(QueryTest, ABusyDatabaseIsToldAndTheChangeStaysToBeSaved)
{
    // Runs only on SQLite, where another program can hold the whole database.
    if (isPostgres())
        GTEST_SKIP() << "a server waits on row locks instead";
    struct Case
    {
        const char *why;
        QStringList other; // what the other program does and keeps open
    };
    const Case cases[] = {
        {"the write lock held", {"BEGIN IMMEDIATE"}},
        {"a reader at the commit", {"BEGIN", "SELECT count(*) FROM korva.item"}},
    };
    // A second connection plays the other program, on the same database as the test.
    QSqlDatabase other = korva::engines::open(korva::engines::parseTarget(database().spec()),
                                              QStringLiteral("other-program"));
    // A short busy timeout makes the save wait briefly before it reports Busy. The timeout is set
    // back to 10000 at the end.
    database().exec("PRAGMA busy_timeout = 200");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Query q;
        UpdateSql upd;
        makeEditable(q, upd);
        const QString before = contents();
        QSqlQuery held(other);
        // The other program's statements stay in effect until the ROLLBACK below: either the write
        // lock from BEGIN IMMEDIATE, or an open read.
        for (const QString &statement : c.other) {
            ASSERT_TRUE(held.exec(statement)) << held.lastError().text().toStdString();
            while (held.next()) {
            }
        }
        q.edit();
        q.fieldByName("amount").setValue(20);
        q.post();
        try {
            saveChanges(q);
            ADD_FAILURE() << "saved while another program held the database";
        } catch (const Busy &busy) {
            // The failure arrives as Busy, with its fixed message.
            EXPECT_EQ(busy.message(), Busy::text());
        }
        EXPECT_FALSE(connection().inTransaction());
        // No transaction is left open, and the change is still pending, so it can be saved later.
        EXPECT_TRUE(q.updatesPending());
        ASSERT_TRUE(held.exec("ROLLBACK"));
        EXPECT_EQ(contents(), before);
        // Once the other program rolls back, the same pending change saves and row 1 reads 20.
        saveChanges(q); // once the other let go
        EXPECT_EQ(contents().section(' ', 0, 0), "1:Parafuso:20");
        // Row 1's amount is restored so the next case starts from the same table.
        database().exec("UPDATE korva.item SET amount = 12.5 WHERE id = 1");
    }
    database().exec("PRAGMA busy_timeout = 10000");
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("other-program"));
}

TEST_P(QueryTest, AbortInBeforePostLeavesTheRowUnposted)
{
    Query q;
    UpdateSql upd;
    makeEditable(q, upd);
    int afterPosts = 0;
    // abort() in beforePost throws Abort out of post(). The row stays in Edit, afterPost is not
    // run, and nothing is cached.
    q.beforePost = [](Query &) { korva::db::abort(); };
    q.afterPost = [&](Query &) { ++afterPosts; };
    q.edit();
    q.fieldByName("name").setValue("Nunca");
    EXPECT_THROW(q.post(), Abort);
    EXPECT_EQ(q.state(), DataSetState::Edit);
    EXPECT_EQ(afterPosts, 0);
    EXPECT_FALSE(q.updatesPending());
    q.cancel();
    // Cancelling after the abort brings back the stored name.
    EXPECT_EQ(q.fieldByName("name").asString(), "Parafuso");
}

TEST_P(QueryTest, WithoutCacheAPostIsWrittenAtOnce)
{
    Query q;
    UpdateSql upd;
    makeEditable(q, upd);
    // Without cached updates, post runs modifySql at once and deleteRecord runs deleteSql at once.
    q.setCachedUpdates(false);
    q.edit();
    q.fieldByName("amount").setValue(99.5);
    q.post();
    EXPECT_FALSE(q.updatesPending());
    EXPECT_EQ(contents(), "1:Parafuso:99.5 2:Porca:3.25 3:Arruela:1");
    q.deleteRecord();
    EXPECT_EQ(contents(), "2:Porca:3.25 3:Arruela:1");
}

TEST_P(QueryTest, EventsRunInOrderAndNavigationPostsPendingEdits)
{
    Query q;
    UpdateSql upd;
    makeEditable(q, upd);
    QStringList log;
    q.beforeInsert = [&](Query &) { log << "beforeInsert"; };
    q.afterInsert = [&](Query &x) {
        log << "afterInsert";
        x.fieldByName("grp").setValue(1); // defaults of a new row
    };
    q.beforePost = [&](Query &) { log << "beforePost"; };
    q.afterPost = [&](Query &) { log << "afterPost"; };
    q.afterScroll = [&](Query &) { log << "afterScroll"; };
    // Inserting runs beforeInsert and then afterInsert, which sets grp. Moving to the first row
    // posts the new row, running beforePost and afterPost, before afterScroll.
    q.insert();
    q.fieldByName("id").setValue(5);
    q.first(); // leaving the row posts it
    EXPECT_EQ(log, (QStringList{"beforeInsert", "afterInsert", "beforePost", "afterPost",
                                "afterScroll"}));
    // The posted row is the fourth, and the first row reached after the move is the new one with
    // grp 1.
    EXPECT_EQ(q.recordCount(), 4);
    EXPECT_EQ(q.fieldByName("grp").asInteger(), 1);
}

TEST_P(QueryTest, ConnectionIsFoundWithoutRegardToCase)
{
    // The fixture's connection is named data_base and is found under any case, while an unknown
    // name gives null.
    EXPECT_EQ(Connection::find("data_base"), &connection());
    EXPECT_EQ(Connection::find("DATA_BASE"), &connection());
    EXPECT_EQ(Connection::find("other"), nullptr);
    Query q;
    q.setDatabaseName("data_BASE");
    q.setSql("SELECT count(*) FROM korva.item");
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 3);
}

TEST_P(QueryTest, ParametersChangeOnlyWhileDetached)
{
    // Setting parameters while the connection is attached throws.
    EXPECT_THROW(connection().setParams({"LANGUAGE=2"}), Error);
    Query q;
    q.setSql("SELECT id FROM korva.item");
    q.open();
    // Closing the connection detaches it and closes its datasets, but not the underlying
    // QSqlDatabase.
    connection().close();
    EXPECT_FALSE(q.isActive()) << "closing the connection closes its datasets";
    EXPECT_TRUE(database().db().isOpen()) << "the host's connection stays open";
    connection().setParams({"LANGUAGE=2", "DEFAULT COMPANY=3"});
    // A parameter is read by name without regard to case.
    EXPECT_EQ(connection().param("language"), "2");
    EXPECT_EQ(connection().param("DEFAULT COMPANY"), "3");
}

TEST_P(QueryTest, OwnLoginRunsTheAfterConnectStep)
{
    Connection own("Own_Login");
    QStringList steps;
    // The login provider is asked for settings when the first query opens the connection, and
    // afterConnect then runs with the alias as it was created.
    own.setLoginProvider([&](const Connection &) {
        LoginSettings s;
        s.server = database().spec();
        return s;
    });
    own.afterConnect = [&](Connection &c) { steps << c.aliasName(); };
    Query q;
    q.setDatabaseName("own_login");
    q.setSql("SELECT count(*) FROM korva.item");
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 3);
    EXPECT_EQ(steps, QStringList{"Own_Login"});
}

TEST_P(QueryTest, DatabaseErrorsCarryTheServerTextAndTheStatement)
{
    Query q;
    // Id 1 already exists, so the insert fails. The Error carries the server's text and the
    // statement that was run.
    q.setSql("INSERT INTO korva.item (id, name) VALUES (1, 'Duplicado')");
    try {
        q.exec();
        FAIL();
    } catch (const Error &e) {
        EXPECT_FALSE(e.message().isEmpty());
        EXPECT_TRUE(e.statement().contains("Duplicado"));
    }
}

TEST_P(QueryTest, CommentsMayHoldColonsQuestionMarksAndQuotes)
{
    Query q;
    // The colons and question marks inside comments are not parameters, so only :id binds. The
    // apostrophes in the comments do not open a string.
    q.setSql(QStringList{"SELECT /* who's :asking? */ name FROM korva.item", "WHERE id = :id",
                         "-- it's :done?"});
    q.paramByName("id").setAsFloat(2);
    q.open();
    EXPECT_EQ(q.fieldByName("name").asString(), "Porca");
    EXPECT_TRUE(q.sqlText().contains("who's :asking?")) << "the query keeps its own text";
}

TEST_P(QueryTest, AFractionNeverMatchesAWholeNumberColumn)
{
    struct Case
    {
        double key;
        int rows;
    };
    // the server must not round the parameter to the column's type
    for (const Case c : {Case{1.5, 0}, Case{2.0, 1}, Case{0.999, 0}, Case{3, 1}}) {
        Query q;
        q.setSql("SELECT name FROM korva.item WHERE id = :id");
        q.paramByName("id").setAsFloat(c.key);
        q.open();
        EXPECT_EQ(q.recordCount(), c.rows) << c.key;
    }
    Query sum; // a fraction still works as a plain number elsewhere
    sum.setSql("SELECT amount * :f FROM korva.item WHERE id = 2");
    sum.paramByName("f").setAsFloat(0.5);
    sum.open();
    // Porca's 3.25 times 0.5 gives 1.625.
    EXPECT_DOUBLE_EQ(sum.field(0).asFloat(), 1.625);
}

TEST_P(QueryTest, ComputedColumnsTakeTheirTypeFromEveryRow)
{
    // SQLite keeps 1.00 as the integer 1 and reports an expression by its first row
    Query q;
    // Ordered by amount, the first row is 1.00, stored by SQLite as the integer 1. The v column
    // must still be Float because of the later rows, while g stays Integer.
    q.setSql("SELECT amount * 1 v, grp + 0 g FROM korva.item ORDER BY amount");
    q.open();
    QList<double> values;
    for (; !q.eof(); q.next())
        values << q.fieldByName("v").asFloat();
    EXPECT_EQ(values, (QList<double>{1.0, 3.25, 12.5}));
    EXPECT_EQ(q.fieldByName("v").dataType(), FieldType::Float);
    EXPECT_EQ(q.fieldByName("g").dataType(), FieldType::Integer);

    // a column declared with decimals stays a number with decimals even when every stored
    // value is whole
    Query whole;
    // Arruela's amount is whole, but the column is declared with decimals, so it is Float and
    // accepts "2,5" as 2.5.
    whole.setSql("SELECT amount FROM korva.item WHERE id = 3");
    whole.setCachedUpdates(true);
    whole.open();
    EXPECT_EQ(whole.fieldByName("amount").dataType(), FieldType::Float);
    whole.edit();
    whole.fieldByName("amount").setValue("2,5");
    EXPECT_DOUBLE_EQ(whole.fieldByName("amount").asFloat(), 2.5);
}

TEST_P(QueryTest, TextIsReadInTheDisplayConventionOrRefused)
{
    Query q;
    q.setSql("SELECT name FROM korva.item WHERE amount = :amount");
    // With the Float type set, the text "3,25" is read in the display convention and matches
    // Porca.
    q.paramByName("amount").setValue("3,25");
    q.paramByName("amount").setDataType(FieldType::Float);
    q.open();
    EXPECT_EQ(q.fieldByName("name").asString(), "Porca");
    q.close();
    // "3.25" is refused because the dot would be a thousands separator followed by a two-digit
    // group, so open() throws.
    q.paramByName("amount").setValue("3.25"); // not a number in this convention
    EXPECT_THROW(q.open(), Error);

    Query edit;
    UpdateSql upd;
    makeEditable(edit, upd);
    edit.edit();
    // An unreadable number or an impossible date throws and leaves the field as it was. An empty
    // text sets the field to null.
    EXPECT_THROW(edit.fieldByName("amount").setValue("dez"), Error);
    EXPECT_THROW(edit.fieldByName("due").setValue("31/02/2024"), Error);
    edit.fieldByName("due").setValue("");
    EXPECT_TRUE(edit.fieldByName("due").isNull()) << "an empty text clears the field";
    EXPECT_DOUBLE_EQ(edit.fieldByName("amount").asFloat(), 12.5)
        << "a refused value changes nothing";
}

TEST_P(QueryTest, AbortedDeletionKeepsThePendingEdit)
{
    Query q;
    UpdateSql upd;
    makeEditable(q, upd);
    // abort() in beforeDelete throws Abort. The pending edit and all three rows are kept.
    q.beforeDelete = [](Query &) { korva::db::abort(); };
    q.edit();
    q.fieldByName("name").setValue("Editado");
    EXPECT_THROW(q.deleteRecord(), Abort);
    EXPECT_EQ(q.state(), DataSetState::Edit);
    EXPECT_EQ(q.fieldByName("name").asString(), "Editado");
    EXPECT_EQ(q.recordCount(), 3);
}

TEST_P(QueryTest, LargeObjectsForgetTheirChangeWhenPostedOrCancelled)
{
    Query q;
    q.setSql("SELECT id, name FROM korva.item ORDER BY id");
    // Declaring the name a Memo makes it a large object. Its modified flag must clear after both
    // post and cancel.
    q.declareField("name", FieldType::Memo);
    q.setCachedUpdates(true);
    q.open();
    Field &memo = q.fieldByName("name");
    EXPECT_TRUE(memo.isLargeObject()) << "a memo is a large object";
    for (const bool post : {true, false}) {
        q.edit();
        memo.setValue("Outro texto");
        EXPECT_TRUE(memo.modified());
        if (post)
            q.post();
        else
            q.cancel();
        EXPECT_FALSE(memo.modified()) << (post ? "posted" : "cancelled");
    }
}

TEST_P(QueryTest, AQueryOutlivingItsConnectionIsSafe)
{
    // The connection is attached to the test's open database and then destroyed before the queries
    // that used it.
    auto own = std::make_unique<Connection>("Short_Lived");
    own->attach(&database().db());
    auto read = std::make_unique<Query>();
    read->setDatabaseName("short_lived");
    read->setSql("SELECT id FROM korva.item");
    read->open();
    read->close();
    auto write = std::make_unique<Query>();
    write->setDatabaseName("short_lived");
    write->setSql("UPDATE korva.item SET grp = grp WHERE id = 0");
    write->exec();
    own.reset(); // the connection goes first
    read.reset();
    write.reset();
    SUCCEED();
}

TEST_P(QueryTest, StayingOnTheRowKeepsAnInsertPending)
{
    Query q;
    UpdateSql upd;
    makeEditable(q, upd);
    q.append();
    // Moving to the current record is no move, so the append stays in Insert.
    q.moveTo(q.recNo());
    EXPECT_EQ(q.state(), DataSetState::Insert) << "no move, no post";
    q.deleteRecord(); // on a row being inserted it cancels the insert
    EXPECT_EQ(q.recordCount(), 3);
    EXPECT_FALSE(q.updatesPending());
}

// Another buyer's session writes between this one's read and its save: a change to a column the
// save writes is refused and re-read, never overwritten unless the user chooses so; a change
// elsewhere in the row goes through untouched.
TEST_P(QueryTest, AChangeMadeByAnotherSessionSinceTheReadIsNeverOverwrittenSilently)
{
    struct Case
    {
        const char *why;
        const char *other; // what the other session writes meanwhile
        const char *field; // what this session changes on row 1
        QVariant value;
        QStringList conflicting; // the columns told, or {} when the save goes through
        bool deleted;
        const char *afterMine; // row 1 after writing again with the user's values
    };
    // The save writes name, amount and due, so another session's change to any of those is
    // reported by column. A change to grp is not, and a row deleted in between is reported as
    // deleted. In the last case this session sets amount to its current value, changing nothing,
    // and the other session's name goes through.
    const Case cases[] = {
        {"a column the save writes",
         "UPDATE korva.item SET name = 'Outro' WHERE id = 1",
         "amount",
         20,
         {"NAME"},
         false,
         "1:Outro:20"},
        {"the same column",
         "UPDATE korva.item SET amount = 13 WHERE id = 1",
         "amount",
         20,
         {"AMOUNT"},
         false,
         "1:Parafuso:20"},
        {"a date",
         "UPDATE korva.item SET due = '2024-03-06' WHERE id = 1",
         "name",
         "Bucha",
         {"DUE"},
         false,
         "1:Bucha:12.5"},
        {"the row deleted", "DELETE FROM korva.item WHERE id = 1", "amount", 20, {}, true, ""},
        {"a column the save does not write",
         "UPDATE korva.item SET grp = 99 WHERE id = 1",
         "amount",
         20,
         {},
         false,
         "1:Parafuso:20"},
        {"nothing changed by this session",
         "UPDATE korva.item SET name = 'Outro' WHERE id = 1",
         "amount",
         12.5,
         {},
         false,
         "1:Outro:12.5"},
    };
    QSqlDatabase other = korva::engines::open(korva::engines::parseTarget(database().spec()),
                                              QStringLiteral("other-buyer"));
    // the user either writes the typed values over the other's at once, or leaves the message
    // and saves later: either way, what the user did not touch keeps the other's value
    for (const bool choseMine : {true, false})
        for (const Case &c : cases) {
            SCOPED_TRACE(choseMine ? "written over at once" : "saved again later");
            // Each case starts from a single row 1 as created in SetUp.
            database().exec("DELETE FROM korva.item");
            database().exec(
                "INSERT INTO korva.item VALUES (1, 10, 'Parafuso', 12.50, '2024-03-05')");
            Query q;
            UpdateSql upd;
            makeEditable(q, upd);
            // The other session writes after the query has read row 1 and before this session
            // edits it.
            ASSERT_TRUE(QSqlQuery(other).exec(c.other)) << c.why;
            q.edit();
            q.fieldByName(c.field).setValue(c.value);
            // The table as the other session left it, which a failed save must not change.
            const QString before = contents();
            try {
                saveChanges(q);
                EXPECT_TRUE(c.conflicting.isEmpty() && !c.deleted) << c.why << ": saved over it";
            } catch (const Conflict &conflict) {
                EXPECT_EQ(conflict.deleted(), c.deleted) << c.why;
                QStringList told;
                for (const Conflict::Column &column : conflict.columns())
                    told << column.field.toUpper();
                EXPECT_EQ(told, c.conflicting) << c.why;
                EXPECT_EQ(contents(), before) << c.why << ": nothing written";
                EXPECT_FALSE(connection().inTransaction()) << c.why;
                EXPECT_EQ(q.state(), DataSetState::Edit) << c.why;
                EXPECT_EQ(q.fieldByName(c.field).value(), c.value)
                    << c.why << ": the typed value kept";
                if (c.deleted) {
                    q.cancel();
                    continue;
                }
                // written again: what was typed, the other's value elsewhere
                if (choseMine)
                    q.takeStoredValues(conflict, true);
                saveChanges(q);
            }
            EXPECT_EQ(contents().section(' ', 0, 0), c.afterMine) << c.why;
        }
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("other-buyer"));
}

// A row added in this session and changed again is no other user's change: a value left out
// (stored as the insert's default) or cleared by the user compares with what is stored.
TEST_P(QueryTest, ARowAddedOrClearedInThisSessionIsNotAnotherUsersChange)
{
    struct Case
    {
        const char *why;
        bool added;            // the row inserted by this query (else the stored row 1)
        const char *cleared;   // a field set to nothing before the first save
        const char *thenField; // the change saved afterwards
        QVariant thenValue;
        const char *stored; // row 1 at the end
    };
    // The insert statement below stores a missing grp or amount as 0, while the query still holds
    // null. The second save must not count that difference as another user's change. For example,
    // a row added without an amount is stored with 0, then renamed, and ends as "1:Bucha:0".
    const Case cases[] = {
        {"added without an amount, then renamed", true, "amount", "name", "Bucha", "1:Bucha:0"},
        {"added without a group, then given an amount", true, "grp", "amount", 3, "1:Parafuso:3"},
        {"added, then its amount set", true, "amount", "amount", 7, "1:Parafuso:7"},
        {"amount cleared, then renamed", false, "amount", "name", "Bucha", "1:Bucha:0"},
        {"name cleared, then given an amount", false, "name", "amount", 4, "1::4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        database().exec("DELETE FROM korva.item");
        if (!c.added)
            database().exec(
                "INSERT INTO korva.item VALUES (1, 10, 'Parafuso', 12.50, '2024-03-05')");
        Query q;
        UpdateSql upd;
        makeEditable(q, upd);
        // the window's own statements store a missing number as 0
        upd.insertSql =
            QStringList{"INSERT INTO korva.item (id, grp, name, amount, due)",
                        "VALUES (:ID, COALESCE(:GRP, 0), :NAME, COALESCE(:AMOUNT, 0), :DUE)"};
        upd.modifySql = QStringList{"UPDATE korva.item SET grp = :GRP, name = :NAME, amount = "
                                    ":AMOUNT WHERE id = :OLD_ID"};
        if (c.added) {
            q.append();
            q.fieldByName("id").setValue(1);
            q.fieldByName("name").setValue("Parafuso");
        } else {
            q.edit();
        }
        q.fieldByName(c.cleared).setValue(QVariant());
        q.post();
        saveChanges(q);
        q.edit();
        q.fieldByName(c.thenField).setValue(c.thenValue);
        q.post();
        // The second save, made after the session's own insert or clearing, must go through
        // without a conflict.
        EXPECT_NO_THROW(saveChanges(q));
        EXPECT_EQ(contents(), c.stored);
    }
}

// Registers QueryTest so that each test runs once for every engine parameter the macro supplies.
KORVA_DB_TEST_SUITE(QueryTest);

} // namespace
