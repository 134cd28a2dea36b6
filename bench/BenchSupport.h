#pragma once

// What the benchmarks share: the demo databases of each scale (built once and kept), the
// command-line options naming them, and timing helpers.
#include <QCommandLineParser>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>

namespace korva::bench {

struct Databases
{
    bool ok = false;
    QString engine; // sqlite or postgresql
    QList<int> scales;
    QString cache; // SQLite: the folder of the demo databases
    QString url;   // PostgreSQL: the server (with its password)
};

// --engine, --scales, --cache, --url
void addDatabaseOptions(QCommandLineParser &parser);
// The options as given; ok is false (and the reason printed) when they cannot be used.
Databases databaseOptions(const QCommandLineParser &parser, const char *program);

// The demo database of one scale (with years of history when historyYears > 0), opened as
// connection `name`: SQLite ones in the cache folder, PostgreSQL ones as databases
// korva_bench_s<scale>[_h<years>] on the server.
QSqlDatabase demoDatabase(const Databases &databases, int scale, const QString &name,
                          int historyYears = 0);

// The fastest of `rounds` runs, in milliseconds.
double best(int rounds, const std::function<void()> &work);
QVariant scalar(QSqlDatabase &db, const QString &sql);
// The resident memory of this process, in MiB.
double residentMiB();

} // namespace korva::bench
