// One query over N generated rows, read through Query and through a bare QSqlQuery in the
// same run; prints both times and their ratio. Usage: bench_query [rows]
// [sqlite:DIR|postgresql://...]
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/engines/Engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

using namespace korva;

// Fills a table with generated rows in one transaction, then times the same filtered SELECT three
// ways: a bare forward-only QSqlQuery, a bare scrollable QSqlQuery, and a db::Query reading the
// same rows through the attached connection. Each way runs once per round over five rounds after
// one warm-up read, and the averages and two ratios are printed. The table is dropped at the end.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A non-numeric argument gives toInt's 0, so no rows are inserted.
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;
    QTemporaryDir dir;
    // The default SQLite target lives in dir, which is removed when main returns, after the final
    // DROP.
    const QString spec = argc > 2 ? QString::fromLocal8Bit(argv[2]) : "sqlite:" + dir.path();
    QSqlDatabase db = engines::open(engines::parseTarget(spec), "bench");
    engines::installKit(db);
    engines::exec(db, "DROP TABLE IF EXISTS korva.bench_item");
    engines::exec(db, "CREATE TABLE korva.bench_item (id INTEGER PRIMARY KEY, name VARCHAR(40), "
                      "amount NUMERIC(14,2), due DATE)");
    // One transaction around all inserts, so each exec does not commit on its own.
    engines::exec(db, "BEGIN");
    QSqlQuery insert(db);
    insert.prepare("INSERT INTO korva.bench_item VALUES (?, ?, ?, ?)");
    for (int i = 0; i < rows; ++i) {
        insert.addBindValue(i);
        insert.addBindValue(QString("Material %1").arg(i));
        insert.addBindValue(i * 1.25);
        // Dates cycle through 365 days and are bound as text: row 400 takes 400 % 365 = 35 days,
        // giving 2024-02-05.
        insert.addBindValue(QDate(2024, 1, 1).addDays(i % 365).toString("yyyy-MM-dd"));
        insert.exec();
    }
    engines::exec(db, "COMMIT");

    const QString sql = "SELECT id, name, amount, due FROM korva.bench_item WHERE amount >= :min";
    db::Connection connection("Data_Base");
    // Attached before any timing and detached only after it, so every timeQuery call runs while db
    // is attached.
    connection.attach(&db);

    // forwardOnly: the rows stream by and are gone; otherwise QSqlQuery keeps every row for
    // scrolling back and forth, as the data access layer does
    auto timeBare = [&](bool forwardOnly) {
        QElapsedTimer t;
        t.start();
        QSqlQuery q(db);
        q.setForwardOnly(forwardOnly);
        q.prepare("SELECT id, name, amount, due FROM korva.bench_item WHERE amount >= ?");
        // Amounts are i * 1.25, never below 0, so a minimum of 0 selects every row.
        q.addBindValue(0.0);
        q.exec();
        double sum = 0;
        int n = 0;
        // every column of every row, as the data access layer reads them
        while (q.next()) {
            (void)q.value(0);
            (void)q.value(1).toString();
            sum += q.value(2).toDouble();
            (void)q.value(3);
            ++n;
        }
        return std::make_pair(t.nsecsElapsed() / 1e6, n);
    };
    auto timeQuery = [&] {
        QElapsedTimer t;
        t.start();
        db::Query q;
        q.setSql(sql);
        q.declareField("due", db::FieldType::Date);
        q.paramByName("min").setAsFloat(0);
        q.open();
        double sum = 0;
        int n = 0;
        // The Field is fetched by name once and read on each row, so the name lookup stays out of
        // the per-row cost.
        db::Field &amount = q.fieldByName("amount");
        for (q.first(); !q.eof(); q.next()) {
            sum += amount.asFloat();
            ++n;
        }
        return std::make_pair(t.nsecsElapsed() / 1e6, n);
    };
    // This run's time is discarded.
    timeBare(true); // warm the caches once
    double streaming = 0, kept = 0, layered = 0;
    const int rounds = 5;
    for (int r = 0; r < rounds; ++r) {
        streaming += timeBare(true).first;
        kept += timeBare(false).first;
        layered += timeQuery().first;
    }
    std::printf("rows %d on %s\n", rows,
                engines::kindOf(db) == engines::Kind::SQLite ? "sqlite" : "postgresql");
    std::printf("bare QSqlQuery, rows streaming by:  %.1f ms\n"
                "bare QSqlQuery, rows kept:          %.1f ms\n"
                "Query (rows kept, typed, editable): %.1f ms\n"
                "ratio Query / bare with rows kept:  %.2f (target 1.5)\n"
                "ratio Query / bare streaming:       %.2f\n",
                streaming / rounds, kept / rounds, layered / rounds, layered / kept,
                layered / streaming);
    // Detached before the table it reads is dropped.
    connection.detach();
    engines::exec(db, "DROP TABLE korva.bench_item");
    return 0;
}
