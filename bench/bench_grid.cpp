// Showing a long query result in the component grid: opens N rows through the data access
// layer, shows them in a grid, scrolls to the bottom and paints; prints each step's time.
// The grid reads only the rows it shows, so showing and scrolling stay near constant in N.
// Usage: bench_grid [rows]
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/engines/Engine.h"
#include "platform/ui/GridView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using namespace korva;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    QSqlDatabase db = engines::open(engines::parseTarget("sqlite:" + dir.path()), "bench");
    engines::exec(db, "CREATE TABLE korva.muitas (id INTEGER PRIMARY KEY, nome VARCHAR(40), "
                      "valor NUMERIC(12,2))");
    engines::exec(db, QString("WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g "
                              "WHERE n < %1) INSERT INTO korva.muitas SELECT n, 'Linha ' || n, "
                              "n * 1.5 FROM g")
                          .arg(rows));
    db::Connection connection("Data_Base");
    connection.attach(&db);
    QElapsedTimer t;
    t.start();
    db::Query q;
    q.setSql("SELECT id, nome, valor FROM korva.muitas ORDER BY id");
    q.open();
    const double opened = t.nsecsElapsed() / 1e6;
    t.restart();
    ui::DataSource source(&q);
    ui::GridView grid;
    grid.setDataSource(&source);
    grid.resize(600, 400);
    grid.show();
    QApplication::processEvents();
    const double shown = t.nsecsElapsed() / 1e6;
    t.restart();
    grid.scrollToBottom();
    QApplication::processEvents();
    grid.grab();
    const double scrolled = t.nsecsElapsed() / 1e6;
    std::printf("rows %d\nopen %.1f ms\nshow %.1f ms\nscroll to the bottom and paint %.1f ms\n"
                "target: show + scroll under 3000 ms\n",
                rows, opened, shown, scrolled);
    connection.detach();
    return 0;
}
