// korva-screens: pictures of the follow-up windows on a fresh demo database, for people to look
// at (the README and the closing notes of changes show them). Not a test: it asserts nothing.
//   korva-screens [--scale N | --db SPEC] [DIR]   (default: screenshots/ in the current folder)
// With --db the pictures are taken on an existing demo database (its rows are changed as a
// buyer would change them); on PostgreSQL they include a session the server ends.
#include "ErpDatabase.h"
#include "platform/CommandLine.h"

#include "amendment/U_Compra_Direta_Altera.h"
#include "amendment/U_Compra_Direta_Altera_Item_Grade.h"
#include "followup/U_Detalhe_Follow_Up.h"
#include "followup/U_Follow_Up.h"
#include "followup/U_Grafico_Follow_Up.h"
#include "followup/U_Relatorio_Follow_up_Novo.h"
#include "framework/NumEdit.h"
#include "framework/U_Preview.h"
#include "module/ModuleGlobals.h"
#include "platform/db/Query.h"
#include "platform/db/Settings.h"
#include "platform/engines/Engine.h"
#include "platform/report/Viewer.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/GridView.h"
#include "platform/ui/MasterDetailView.h"
#include "platform/ui/MessageBox.h"
#include "support/Modal.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace korva;

namespace {

// Pending events are processed first so the window's layout and painting are finished before grab.
// The result is printed and returned, so callers can add failures up.
bool save(QWidget *window, const QString &file)
{
    QApplication::processEvents();
    const bool ok = window->grab().save(file);
    std::printf("%s %s\n", ok ? "saved" : "could not save", qPrintable(file));
    return ok;
}

// The detail window's "Prev. Entrega" of the first order, typed and finished with Enter.
void typeForecast(TF_Detalhe_Follow_up &detail, const QString &digits)
{
    // If the window does not become active, this only prints and types anyway. The focus widget is
    // asked for again after each key, because the click and F2 can move focus to an editor. If
    // there is no PREVISAO_ENTREGA column, nothing is typed.
    detail.activateWindow();
    if (!QTest::qWaitForWindowActive(&detail))
        std::printf("the detail window did not become active\n");
    ui::GridView *grid = detail.cxGrid3;
    const auto &columns = grid->queryModel()->columns();
    for (int c = 0; c < columns.size(); ++c) {
        if (columns[c].fieldName != "PREVISAO_ENTREGA")
            continue;
        const QModelIndex cell = grid->model()->index(0, c);
        // The click lands in the middle of row 0's cell. F2 then starts editing, the digits go in
        // as day, month and year (for example "31122027" for 31/12/2027), and Return commits them.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QTest::keyClicks(QApplication::focusWidget(), digits);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
}

// Another buyer's session (a second connection of the same database) changes the row first.
bool twoBuyers(TF_Detalhe_Follow_up &detail, const engines::Target &target, const QString &out)
{
    bool ok = true;
    {
        // The second connection gets its own name, so this session's connection is left untouched.
        // It lives inside the inner block so that every copy is gone before removeDatabase.
        QSqlDatabase other = engines::open(target, "screens-other-buyer");
        db::Query &orders = *detail.Q_Fornecedor;
        orders.first();
        QSqlQuery move(other);
        move.prepare("UPDATE korva_mat.ordem_compra SET previsao_entrega = ? WHERE "
                     "ano_ordem_compra = ? AND numero_ordem_compra = ?");
        // The first order's promised date is moved 7 days later through the other connection, so
        // the date typed next clashes with a change this session has not read.
        move.addBindValue(orders.fieldByName("PREVISAO_ENTREGA").asDate().addDays(7));
        move.addBindValue(orders.fieldByName("ANO_ORDEM_COMPRA").asInteger());
        move.addBindValue(orders.fieldByName("NUMERO_ORDEM_COMPRA").asInteger());
        // ok starts with the update's result; the picture steps below can only turn it false.
        ok = move.exec();
        // The handler is given before the typing that brings up the conflict window. It presses
        // B_UsarGravado when that button exists, and otherwise just closes the window.
        test::whenModal([&](QWidget *w) {
            ok = QTest::qWaitForWindowExposed(w) && save(w, out + "/two-buyers-conflict.png") && ok;
            if (auto *use = w->findChild<QPushButton *>("B_UsarGravado"))
                QTest::mouseClick(use, Qt::LeftButton);
            else
                w->close();
        });
        // This date differs from the other session's moved date, so saving it meets the row the
        // other buyer changed.
        typeForecast(detail, "31122027");
        ok = save(&detail, out + "/two-buyers-theirs-kept.png") && ok;
    }
    // Removed only after the block has ended, once no QSqlDatabase copy holds the connection, as
    // Qt requires.
    QSqlDatabase::removeDatabase("screens-other-buyer");
    return ok;
}

// The server ends this session; the buyer's date is saved after reconnecting from the message.
bool lostSession(TF_Detalhe_Follow_up &detail, QSqlDatabase &db, const engines::Target &target,
                 const QString &out)
{
    bool ok = true;
    {
        QSqlDatabase other = engines::open(target, "screens-server");
        // This session's server process id is read through db, and the second connection then
        // terminates that process. finish releases the query on the connection that was just
        // ended.
        QSqlQuery pid(db);
        pid.exec("SELECT pg_backend_pid()");
        pid.next();
        QSqlQuery(other).exec(
            QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid.value(0).toInt()));
        pid.finish();
    }
    QSqlDatabase::removeDatabase("screens-server");
    // The short wait lets the server's termination take effect before typing tries to save through
    // the dead session.
    QTest::qWait(200);
    // Yes is pressed when the message box offers it, which per the function's comment reconnects.
    // Any other window is closed.
    test::whenModal([&](QWidget *w) {
        ok = QTest::qWaitForWindowExposed(w) && save(w, out + "/lost-session-message.png") && ok;
        auto *box = qobject_cast<QMessageBox *>(w);
        if (box && box->button(QMessageBox::Yes))
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        else
            w->close();
    });
    // A date different from the one typed before, so this save really writes a change.
    typeForecast(detail, "30122027");
    ok = save(&detail, out + "/lost-session-saved.png") && ok;
    return ok;
}

} // namespace

// Nothing is asserted: the exit status is 1 only when a picture or a file could not be produced,
// counted in failures. Without --db a new SQLite demo database is made in a temporary folder that
// disappears at the end.
int main(int argc, char **argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Saves pictures of the follow-up windows on a fresh demo database.\n"
        "Example: korva-screens screenshots");
    parser.addPositionalArgument("folder", "Where the pictures go (default: screenshots).");
    parser.addOption(
        {"scale", "The demo database's size (1: small, 100: a million item lines).", "n", "1"});
    parser.addOption({"db",
                      "An existing demo database instead of a fresh one: sqlite:DIR or "
                      "postgresql://user@host:port/db (password from KORVA_DB_PASSWORD). It is "
                      "changed (settings, a promised date, a grade line), so only a database "
                      "korva-demo-db made is taken.",
                      "spec"});
    parser.addOption({"any-database", "Take a --db that korva-demo-db did not make (it is "
                                      "changed all the same)."});
    if (const int done = cli::parse(parser, argc, argv, "korva-screens", true); done >= 0)
        return done;
    // At most one folder may be given; without one, "screenshots" is used.
    if (parser.positionalArguments().size() > 1)
        return cli::refuse("korva-screens", QStringLiteral("one folder at most"));
    qint64 scale = 1;
    if (const int refused = cli::wholeNumbers(parser, "korva-screens", {{"scale", &scale}});
        refused >= 0)
        return refused;
    // The scale is checked to be a whole number first, then kept between 1 and 1000.
    if (scale < 1 || scale > 1000)
        return cli::refuse("korva-screens", QStringLiteral("--scale goes from 1 to 1000"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The same font as the host, so the pictures look the same on every machine.
    QApplication::setFont(QFont("Liberation Sans", 9));
    // Made absolute now, because the current folder is changed later for the notification step,
    // and a relative path would then point somewhere else.
    const QString out =
        QDir(parser.positionalArguments().value(0, QStringLiteral("screenshots"))).absolutePath();
    QDir().mkpath(out);

    erpdb::ensureRoutinesRegistered();
    // Declared before db, so the temporary folder outlives the connection to the SQLite database
    // inside it.
    QTemporaryDir dir;
    const bool existing = parser.isSet("db");
    engines::Target target;
    QSqlDatabase db;
    try {
        // requireExisting is only asked of a --db target, so a database that is not there is not
        // made by mistake.
        target = existing ? db::commandLineTarget(parser.value("db"))
                          : engines::parseTarget("sqlite:" + dir.path());
        if (existing)
            engines::requireExisting(target);
        db = engines::open(target, "screens");
        // the pictures change what they find: a live database is never taken by mistake
        if (existing && !parser.isSet("any-database")) {
            // Accepted only when korva.banco_demonstracao exists and holds at least one row.
            // Otherwise the program ends with 2 unless --any-database is given.
            QSqlQuery mark(db);
            if (!engines::tableExists(db, QStringLiteral("korva.banco_demonstracao")) ||
                !(mark.exec(QStringLiteral("SELECT COUNT(*) FROM korva.banco_demonstracao")) &&
                  mark.next() && mark.value(0).toInt() > 0)) {
                std::fprintf(stderr,
                             "korva-screens: %s is not a demo database made by "
                             "korva-demo-db, and the pictures change what they find; give "
                             "--any-database to take it all the same\n",
                             qPrintable(parser.value("db")));
                return 2;
            }
        }
    } catch (const std::exception &e) {
        // Errors while opening the database, including bad specs, end with 1.
        std::fprintf(stderr, "korva-screens: %s\n", e.what());
        return 1;
    }
    if (!existing) {
        erpdb::createSchema(db);
        // The demo users are the session's own db_user, so the data is visible to this session.
        // The query is finished before the demo data is filled.
        QSqlQuery user(db);
        user.exec("SELECT db_user() FROM dual");
        user.next();
        erpdb::DemoOptions options;
        options.users = {user.value(0).toString()};
        options.scale = int(scale);
        user.finish();
        erpdb::fillDemoData(db, options);
    }
    // The session's company is set to 1 for every window that follows.
    engines::exec(db, "SELECT pkg_korva_set_empresa(1) FROM dual");

    // Started and handed the connection before the first window is built.
    module::startUp();
    module::synchronise(&db);
    int failures = 0;
    {
        // <Todos> and F9, as a buyer starts
        TF_Follow_Up window;
        // The global points at this stack window, and it is set back to nullptr before the window
        // is destroyed at the end of the block.
        F_Follow_Up = &window;
        window.resize(1100, 640);
        window.show();
        window.DBLookupComboBox1->setKeyValue(0);
        window.b_executaClick();
        // Each failed save adds one to failures.
        failures += !save(&window, out + "/follow-up.png");

        // the OTIF columns, and the chart of what is owed with its PNG
        window.ckOtif->setChecked(true);
        // The window is widened only for the OTIF picture, then returns to its usual size before
        // the chart.
        window.resize(1500, 640);
        failures += !save(&window, out + "/follow-up-otif.png");
        window.resize(1100, 640);
        // The handler is given before the click that opens the chart. Windows other than the chart
        // are left to others, while the chart is saved twice (grabbed, and by its own savePng) and
        // then accepted.
        test::whenModal([&](QWidget *w) {
            auto *chart = qobject_cast<TF_Grafico_Follow_Up *>(w);
            if (!chart)
                return;
            if (!QTest::qWaitForWindowExposed(chart))
                std::printf("the chart was not shown\n");
            failures += !save(chart, out + "/follow-up-chart.png");
            failures += !chart->savePng(out + "/follow-up-chart-saved.png");
            chart->accept();
        });
        window.b_grafico->click();

        // "Detalhes" of supplier 100, every category shown
        db::Query &suppliers = *window.Q_Principal;
        // Q_Principal is left on supplier 100 before the detail window is built and reads its
        // orders. If there is no supplier 100, it stays at its end.
        for (suppliers.first(); !suppliers.eof(); suppliers.next())
            if (suppliers.fieldByName("CODIGO_FORNECEDOR").asInteger() == 100)
                break;
        TF_Detalhe_Follow_up detail(&window);
        detail.readOrders();
        detail.ckBaixados->setChecked(true);
        detail.resize(1300, 720);
        detail.show();
        detail.activateWindow();
        if (!QTest::qWaitForWindowActive(&detail))
            std::printf("the detail window did not become active\n");
        // Called by hand after the window is shown, so that the lower grids follow the focused
        // order before the picture.
        detail.cxGrid3DBTableView1FocusedRecordChanged();
        failures += !save(&detail, out + "/follow-up-detail.png");

        // a future delivery typed under the first item: 7 units for 31/12/2027, Tab between
        detail.cxGrid2->setFocus();
        // SpeedButton3 starts a new future-delivery line. 7 units, Tab, then 31/12/2027 are typed.
        // One picture is taken while typing and one after the second Tab.
        QTest::mouseClick(detail.SpeedButton3, Qt::LeftButton);
        QTest::keyClicks(QApplication::focusWidget(), "7");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), "31122027");
        failures += !save(&detail, out + "/follow-up-detail-typing.png");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        failures += !save(&detail, out + "/follow-up-detail-typed.png");
        // The typed line is cancelled, so this step leaves nothing in the database.
        detail.Q_ItemCompraEntregaFutura->cancel();
        // what lies behind the supplier's OTIF
        test::whenModal([&](QWidget *w) {
            if (!QTest::qWaitForWindowExposed(w))
                std::printf("the OTIF window was not shown\n");
            failures += !save(w, out + "/follow-up-otif-detail.png");
            if (auto *dialog = qobject_cast<QDialog *>(w))
                dialog->reject();
        });
        // The OTIF window is saved and then rejected by the handler given just before.
        detail.B_Otif->click();

        // two buyers on one order: another session moves the promised date of the first order
        // while this one types its own; the conflict window, then the other's date kept
        failures += !twoBuyers(detail, target, out);
        // Only on PostgreSQL, since ending a session uses pg_backend_pid and pg_terminate_backend.
        if (target.kind == engines::Kind::PostgreSQL)
            failures += !lostSession(detail, db, target, out);

        // "Enviar Pendências" with two orders ticked, the company storing notifications: the
        // notification window, and PENDENCIAS.PDF left beside the pictures
        {
            QSqlQuery notify(db);
            // Notifications are turned on for this step and set back to 0 afterwards, whatever the
            // value was before.
            notify.exec("UPDATE korva_mat.parametro_materiais SET utiliza_notify_follow_up = 1");
            db::Query &orders = *detail.Q_Fornecedor;
            int ticked = 0;
            // SEL is set on up to two orders, each through edit and post; with fewer orders, fewer
            // are ticked.
            for (orders.first(); !orders.eof() && ticked < 2; orders.next(), ++ticked) {
                orders.edit();
                orders.fieldByName("SEL").setValue(1);
                orders.post();
            }
            const QString folder = QDir::currentPath();
            // While the current folder is out, PENDENCIAS.PDF is written beside the pictures. The
            // previous folder is put back right after.
            QDir::setCurrent(out);
            // Every message box in this step is answered No; an empty responder afterwards brings
            // back the normal boxes.
            ui::setMessageResponder([](const ui::MessageRecord &) { return ui::Button::No; });
            test::whenModal([&](QWidget *w) {
                w->resize(760, 640);
                failures += !save(w, out + "/notification-window.png");
                w->close();
            });
            detail.SpeedButton2Click();
            ui::setMessageResponder({});
            QDir::setCurrent(folder);
            std::printf("%s %s\n", QFile::exists(out + "/PENDENCIAS.PDF") ? "saved" : "no",
                        qPrintable(out + "/PENDENCIAS.PDF"));
            notify.exec("UPDATE korva_mat.parametro_materiais SET utiliza_notify_follow_up = 0");
            // The first order is focused again, so B_PedidoClick opens it.
            orders.first(); // the order the next pictures open
        }

        // the focused order opened for amendment as the follow-up opens it (locked), and its
        // first item line; any question on closing is answered No
        ui::setMessageResponder([](const ui::MessageRecord &) { return ui::Button::No; });
        // Inside the order window's handler, a second handler is given for the item window before
        // b_modificaClick opens it. Any other modal window is simply closed.
        test::whenModal([&](QWidget *w) {
            if (auto *order = qobject_cast<TF_Compra_Direta_Altera *>(w)) {
                failures += !save(order, out + "/order-window.png");
                test::whenModal([&](QWidget *item) {
                    failures += !save(item, out + "/order-item-window.png");
                    item->close();
                });
                order->b_modificaClick();
            }
            w->close();
        });
        detail.B_PedidoClick();
        ui::setMessageResponder({});

        // an order with a line bought by size, amended with grade purchasing on: its payment
        // schedule, a payment line, and the size-grade window of that line
        engines::exec(db, "UPDATE korva.config_korva SET compra_grade = 1");
        // compra_grade stays on after this step. The query picks the first item, by order number,
        // whose material has tipo_material 'P' and whose order has a payment line. If there is
        // none, the whole step is skipped.
        QSqlQuery graded(db);
        graded.exec("SELECT i.ano_ordem_compra, i.numero_ordem_compra, i.codigo_material FROM "
                    "korva_mat.item_compra i JOIN korva_mat.material m ON m.codigo_material = "
                    "i.codigo_material JOIN korva_mat.pagamento_ordem p ON p.ano_ordem_compra = "
                    "i.ano_ordem_compra AND p.numero_ordem_compra = i.numero_ordem_compra WHERE "
                    "m.tipo_material = 'P' ORDER BY i.numero_ordem_compra LIMIT 1");
        if (graded.next()) {
            ui::setMessageResponder([](const ui::MessageRecord &) { return ui::Button::No; });
            TF_Compra_Direta_Altera order;
            F_Compra_Direta_Altera = &order;
            // The year and number are set before the query is opened. The material code is read
            // before graded is finished, because the handler needs it later.
            order.Q_Ordem_Compra->paramByName("ano_ordem").setAsInteger(graded.value(0).toInt());
            order.Q_Ordem_Compra->paramByName("numero_ordem").setAsInteger(graded.value(1).toInt());
            order.Q_Ordem_Compra->open();
            const int material = graded.value(2).toInt();
            graded.finish();
            // This runs once AlteraRegistro shows the order. It takes the payments tab picture,
            // opens a payment line through b_modify2Click, goes back to the items tab, places the
            // item query on the chosen material and opens its size grid through b_modificaClick.
            test::whenModal([&](QWidget *w) {
                order.PageControl1->setCurrentIndex(1);
                failures += !save(&order, out + "/order-payments.png");
                test::whenModal([&](QWidget *payment) {
                    failures += !save(payment, out + "/order-payment-line.png");
                    payment->close();
                });
                order.b_modifica2Click();
                order.PageControl1->setCurrentIndex(0);
                db::Query &items = *order.Q_Item_Compra;
                for (items.first(); !items.eof(); items.next())
                    if (items.fieldByName("CODIGO_MATERIAL").asInteger() == material)
                        break;
                test::whenModal([&](QWidget *grade) {
                    if (auto *g = qobject_cast<TF_Compra_Direta_Altera_Item_Grade *>(grade)) {
                        // a grade line of 2 P and 3 M for warehouses 1 and 2
                        db::Query &lines = *order.Q_Item_Compra_Grade;
                        // T1 and T2 are given 2 and 3, DESTINO is "1,2" and the unit value is
                        // 35.9. Focus goes to DBEdit11 before the picture.
                        lines.append();
                        lines.fieldByName("T1").setValue(2);
                        lines.fieldByName("T2").setValue(3);
                        lines.fieldByName("DESTINO").setValue("1,2");
                        lines.fieldByName("VALOR_UNITARIO").setValue(35.9);
                        lines.post();
                        g->DBEdit11->setFocus();
                    }
                    // A window that is not the size grid is saved and closed all the same.
                    failures += !save(grade, out + "/order-grade-window.png");
                    grade->close();
                });
                order.b_modificaClick();
                w->close();
            });
            // This shows the order window and runs the handler above inside it. The global and the
            // responder are cleared afterwards.
            order.AlteraRegistro(*order.Q_Ordem_Compra);
            F_Compra_Direta_Altera = nullptr;
            ui::setMessageResponder({});
        }

        // the pending orders report window preset from the follow-up, and its preview
        TF_Relatorio_Follow_up_Novo report(&window);
        // The report window is built with the follow-up window as its parent.
        report.show();
        report.activateWindow();
        if (!QTest::qWaitForWindowActive(&report))
            std::printf("the report window did not become active\n");
        failures += !save(&report, out + "/report-window.png");
        // Item 1 is chosen on RgFormato before the preview is opened.
        report.RgFormato->setItemIndex(1);
        test::whenModal([&](QWidget *w) {
            auto *preview = qobject_cast<TF_Preview *>(w);
            if (preview) {
                preview->setWindowState(Qt::WindowNoState);
                preview->resize(1200, 760);
                // The preview is waited on for at most 20000 ms until it is no longer producing.
                // If it is still producing by then, or the picture fails, one failure is counted.
                const bool produced =
                    QTest::qWaitFor([&] { return !preview->ppViewer1->producing(); }, 20000);
                failures += !produced || !save(preview, out + "/report-preview.png");
            }
            w->close();
        });
        report.B_Visualiza->click();
        // Cleared before the follow-up window is destroyed at the end of the block.
        F_Follow_Up = nullptr;
    }
    // Called after every window is gone. db is then emptied, so no copy holds the "screens"
    // connection when it is closed.
    module::finish();
    db = QSqlDatabase();
    engines::close("screens");
    // 0 only when every counted picture and file was produced.
    return failures == 0 ? 0 : 1;
}
