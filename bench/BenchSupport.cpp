/*
 * Opens the benchmarks' demo databases from command-line options, building each one once and
 * reusing it on later runs. databaseOptions turns the parsed options into a Databases value, and
 * demoDatabase uses it. Each demo carries a stamp: in a "ready" file in the SQLite folder, or in
 * table korva.bench_ready on PostgreSQL. A matching stamp reuses the demo, a stamp from the same
 * demo at an older schema version upgrades it in place, and anything else rebuilds it. best,
 * scalar and residentMiB are helpers for timing, single values and memory.
 */
#include "BenchSupport.h"

#include "ErpDatabase.h"

#include "platform/db/Error.h"
#include "platform/engines/Engine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <cstdio>

namespace korva::bench {

void addDatabaseOptions(QCommandLineParser &parser)
{
    parser.addOption({"engine", "sqlite or postgresql.", "engine", "sqlite"});
    parser.addOption({"scales", "Demo scales, comma separated.", "list", "10,100"});
    parser.addOption({"cache", "Folder of the SQLite demo databases.", "dir",
                      QDir::home().filePath(".cache/korva-bench")});
    parser.addOption({"url", "PostgreSQL server (default KORVA_TEST_PG).", "url"});
}

Databases databaseOptions(const QCommandLineParser &parser, const char *program)
{
    Databases d;
    d.engine = parser.value("engine");
    d.cache = parser.value("cache");
    // Empty entries are skipped and anything toInt cannot read becomes 0: "10,,100" gives 10 and
    // 100.
    for (const QString &s : parser.value("scales").split(u',', Qt::SkipEmptyParts))
        d.scales << s.toInt();
    d.url = parser.value("url");
    if (d.url.isEmpty())
        d.url = qEnvironmentVariable("KORVA_TEST_PG");
    // ok stays false and the cache folder is not created; the caller must check ok before using
    // the result.
    if (d.engine == "postgresql" && d.url.isEmpty()) {
        std::fprintf(stderr, "%s: no PostgreSQL server (--url or KORVA_TEST_PG)\n", program);
        return d;
    }
    // A password already in the URL wins; KORVA_DB_PASSWORD is only added when the URL has none.
    if (d.engine == "postgresql" && QUrl(d.url).password().isEmpty() &&
        !qEnvironmentVariableIsEmpty("KORVA_DB_PASSWORD")) {
        QUrl withPassword(d.url);
        withPassword.setPassword(qEnvironmentVariable("KORVA_DB_PASSWORD"));
        d.url = withPassword.toString();
    }
    // Created for either engine, and after the PostgreSQL checks have passed.
    QDir().mkpath(d.cache);
    d.ok = true;
    return d;
}

double best(int rounds, const std::function<void()> &work)
{
    // Starts above any real time so the first round always replaces it; with rounds <= 0, work
    // never runs and 1e18 comes back.
    double fastest = 1e18;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        work();
        // Nanoseconds to milliseconds: 2,500,000 ns gives 2.5.
        fastest = std::min(fastest, t.nsecsElapsed() / 1e6);
    }
    return fastest;
}

QVariant scalar(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    // A statement that returns no row throws just as a failed one does, with the driver's text and
    // the statement.
    if (!q.exec(sql) || !q.next())
        throw db::Error(q.lastError().databaseText(), sql);
    return q.value(0);
}

namespace {

// what a demo database was built with: the demo's version, the schema's version and the
// schema's text (hashed)
QByteArray schemaStamp()
{
    QFile schema(QStringLiteral(":/korva/erpdb/schema.def"));
    schema.open(QIODevice::ReadOnly);
    // The stamp reads "<demo version>/<schema version>/<SHA-1 hex of schema.def>".
    return QByteArray::number(erpdb::demoDataVersion()) + '/' +
           QByteArray::number(erpdb::schemaVersion()) + '/' +
           QCryptographicHash::hash(schema.readAll(), QCryptographicHash::Sha1).toHex();
}

enum class Reuse { Ready, Upgrade, Build };

// The same demo of an older schema version is brought up to date as korva-admin upgrade would
// (every step keeps the rows, and big demos take long to build); anything else is built again.
Reuse reuseOf(const QByteArray &stored)
{
    if (stored == schemaStamp())
        return Reuse::Ready;
    const QList<QByteArray> parts = stored.split('/');
    // With demo version 3 and schema version 7: "3/5/…" gives Upgrade and "2/5/…" gives Build.
    // "3/7/…" with a different hash also gives Build, because 7 is not below 7. A stamp without
    // three parts gives Build too.
    const bool sameDemo =
        parts.size() == 3 && parts[0].toInt() == erpdb::demoDataVersion() && parts[1].toInt() > 0;
    return sameDemo && parts[1].toInt() < erpdb::schemaVersion() ? Reuse::Upgrade : Reuse::Build;
}

void upgrade(QSqlDatabase &db, const QString &what)
{
    std::printf("upgrading %s to schema version %d ...\n", qPrintable(what),
                erpdb::schemaVersion());
    // Flushed so the message shows before a long upgrade.
    std::fflush(stdout);
    erpdb::upgradeSchema(db);
}

} // namespace

QSqlDatabase demoDatabase(const Databases &databases, int scale, const QString &name,
                          int historyYears)
{
    const QString history =
        historyYears > 0 ? QString(" with %1 years of history").arg(historyYears) : QString();
    const QString &engine = databases.engine;
    const QString &cache = databases.cache;
    const QString &url = databases.url;
    erpdb::ensureRoutinesRegistered();
    engines::Target target;
    if (engine == "sqlite") {
        // Scale 100 with 10 years gives "sqlite-scale-100-history-10" in the cache folder.
        const QString dir = QDir(cache).filePath(
            QString("sqlite-scale-%1").arg(scale) +
            (historyYears > 0 ? QString("-history-%1").arg(historyYears) : QString()));
        QFile stamp(QDir(dir).filePath("ready"));
        const Reuse reuse =
            stamp.open(QIODevice::ReadOnly) ? reuseOf(stamp.readAll().trimmed()) : Reuse::Build;
        stamp.close();
        if (reuse == Reuse::Build)
            QDir(dir).removeRecursively();
        target = engines::parseTarget("sqlite:" + dir);
        QSqlDatabase db = engines::open(target, name);
        if (reuse == Reuse::Upgrade)
            upgrade(db, dir);
        if (reuse == Reuse::Build) {
            std::printf("building the scale %d demo database%s in %s ...\n", scale,
                        qPrintable(history), qPrintable(dir));
            std::fflush(stdout);
            erpdb::createSchema(db);
            erpdb::DemoOptions options;
            options.scale = scale;
            options.historyYears = historyYears;
            erpdb::fillDemoData(db, options);
        }
        // The stamp is written only after the build or upgrade returns, so a build that throws
        // leaves no "ready" file and runs again next time.
        if (reuse != Reuse::Ready) {
            QFile marker(QDir(dir).filePath("ready"));
            marker.open(QIODevice::WriteOnly);
            marker.write(schemaStamp());
        }
        return db;
    }
    engines::Target server = engines::parseTarget(url);
    // Scale 100 with 10 years gives korva_bench_s100_h10.
    const QString database = QString("korva_bench_s%1").arg(scale) +
                             (historyYears > 0 ? QString("_h%1").arg(historyYears) : QString());
    Reuse reuse = Reuse::Build;
    {
        // The block makes admin and q go out of scope before engines::close removes the
        // connection.
        QSqlDatabase admin = engines::open(server, name + "-admin");
        QSqlQuery q(admin);
        q.prepare("SELECT 1 FROM pg_database WHERE datname = ?");
        q.addBindValue(database);
        q.exec();
        const bool exists = q.next();
        q.finish();
        if (exists) {
            engines::Target probe = server;
            probe.database = database;
            QSqlDatabase check = engines::open(probe, name + "-probe");
            QSqlQuery r(check);
            // If the table is missing or empty, reuse stays Build.
            if (r.exec("SELECT stamp FROM korva.bench_ready") && r.next())
                reuse = reuseOf(r.value(0).toByteArray());
            r.finish();
            // This copy of the handle is dropped before engines::close, so none of it remains in
            // use.
            check = QSqlDatabase();
            engines::close(name + "-probe");
        }
        if (reuse == Reuse::Build) {
            // Any Build drops and recreates the database, even one that exists with a stamp from
            // another demo.
            engines::exec(admin, "DROP DATABASE IF EXISTS " + database);
            engines::exec(admin, "CREATE DATABASE " + database);
        }
    }
    engines::close(name + "-admin");
    target = server;
    target.database = database;
    QSqlDatabase db = engines::open(target, name);
    if (reuse == Reuse::Upgrade) {
        upgrade(db, database);
        // The column is given the same VARCHAR(80) type that a fresh build creates before the
        // current stamp is written into it.
        engines::exec(db, "ALTER TABLE korva.bench_ready ALTER COLUMN stamp TYPE VARCHAR(80)");
        engines::exec(db, "UPDATE korva.bench_ready SET stamp = '" + schemaStamp() + "'");
    }
    if (reuse == Reuse::Build) {
        std::printf("building the scale %d demo database%s %s ...\n", scale, qPrintable(history),
                    qPrintable(database));
        std::fflush(stdout);
        erpdb::createSchema(db);
        erpdb::DemoOptions options;
        options.scale = scale;
        options.historyYears = historyYears;
        erpdb::fillDemoData(db, options);
        // The stamp table comes after the demo data, so a build that fails midway leaves no stamp
        // and is redone.
        engines::exec(db, "CREATE TABLE korva.bench_ready (stamp VARCHAR(80))");
        engines::exec(db, "INSERT INTO korva.bench_ready (stamp) VALUES ('" + schemaStamp() + "')");
    }
    return db;
}

double residentMiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // "VmRSS:   12345 kB" gives 12345 / 1024 ≈ 12.06 MiB; a missing file or line gives 0.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

} // namespace korva::bench
