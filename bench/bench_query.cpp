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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;
    QTemporaryDir dir;
    const QString spec = argc > 2 ? QString::fromLocal8Bit(argv[2]) : "sqlite:" + dir.path();
    QSqlDatabase db = engines::open(engines::parseTarget(spec), "bench");
    engines::installKit(db);
    engines::exec(db, "DROP TABLE IF EXISTS korva.bench_item");
    engines::exec(db, "CREATE TABLE korva.bench_item (id INTEGER PRIMARY KEY, name VARCHAR(40), "
                      "amount NUMERIC(14,2), due DATE)");
    engines::exec(db, "BEGIN");
    QSqlQuery insert(db);
    insert.prepare("INSERT INTO korva.bench_item VALUES (?, ?, ?, ?)");
    for (int i = 0; i < rows; ++i) {
        insert.addBindValue(i);
        insert.addBindValue(QString("Material %1").arg(i));
        insert.addBindValue(i * 1.25);
        insert.addBindValue(QDate(2024, 1, 1).addDays(i % 365).toString("yyyy-MM-dd"));
        insert.exec();
    }
    engines::exec(db, "COMMIT");

    const QString sql = "SELECT id, name, amount, due FROM korva.bench_item WHERE amount >= :min";
    db::Connection connection("Data_Base");
    connection.attach(&db);

    auto timeBare = [&] {
        QElapsedTimer t;
        t.start();
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare("SELECT id, name, amount, due FROM korva.bench_item WHERE amount >= ?");
        q.addBindValue(0.0);
        q.exec();
        double sum = 0;
        int n = 0;
        while (q.next()) {
            sum += q.value(2).toDouble();
            (void)q.value(1).toString();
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
        db::Field &amount = q.fieldByName("amount");
        for (q.first(); !q.eof(); q.next()) {
            sum += amount.asFloat();
            ++n;
        }
        return std::make_pair(t.nsecsElapsed() / 1e6, n);
    };
    timeBare(); // warm the caches once
    double bare = 0, layered = 0;
    const int rounds = 3;
    for (int r = 0; r < rounds; ++r) {
        bare += timeBare().first;
        layered += timeQuery().first;
    }
    std::printf("rows %d on %s\n", rows,
                engines::kindOf(db) == engines::Kind::SQLite ? "sqlite" : "postgresql");
    std::printf("bare QSqlQuery: %.1f ms\nQuery:          %.1f ms\nratio Query/bare: %.2f\n",
                bare / rounds, layered / rounds, layered / bare);
    connection.detach();
    engines::exec(db, "DROP TABLE korva.bench_item");
    return 0;
}
