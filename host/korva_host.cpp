// korva-host: stands in for the ERP's host program. It opens the database connection, writes
// the session parameters, loads the follow-up module and calls its three exports in the order
// the module expects:
//   korva-host --db sqlite:DIR|postgresql://... [--language N] [--company N] [--modal|--no-modal]
//              [--screenshot FILE] [--quit-after MS] [--press KEY] [--module PATH]
#include "ErpDatabase.h"
#include "platform/CommandLine.h"

#include "platform/db/Error.h"
#include "platform/db/Settings.h"
#include "platform/engines/Engine.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLibrary>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

using namespace korva;

namespace {

using DBSyncFn = void (*)(void *, void *, void *);
using FollowUpFn = void (*)(void *, unsigned char);
using LibExitFn = void (*)();

// Saves a picture of the screen (what a user sees: the module's windows included).
void screenshot(const QString &file)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    QPixmap picture = screen ? screen->grabWindow(0) : QPixmap();
    if (picture.isNull() || picture.toImage().allGray()) {
        // offscreen platforms have no frame buffer: compose the visible windows instead
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && (picture.isNull() || w->isActiveWindow()))
                picture = w->grab();
    }
    if (picture.save(file))
        std::printf("korva-host: screenshot saved in %s\n",
                    qPrintable(QFileInfo(file).absoluteFilePath()));
    else
        std::fprintf(stderr, "korva-host: could not save the screenshot in %s\n", qPrintable(file));
}

} // namespace

int main(int argc, char **argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "The ERP host: loads the purchase follow-up module and opens it on a database.\n"
        "Example: korva-host --db sqlite:demo-db --company 1");
    parser.addOption(
        {"db",
         "The database: sqlite:DIR or postgresql://user@host:port/db (the password comes from "
         "KORVA_DB_PASSWORD or the installation file).",
         "spec"});
    parser.addOption({"user", "SQLite: the database user of the session.", "name", "COMPRADOR"});
    parser.addOption({"language", "1 Portuguese, 2 Spanish, 3 English.", "n", "1"});
    parser.addOption({"company", "The session's company (DEFAULT COMPANY).", "n", "1"});
    parser.addOption({"modal", "Show the follow-up modally (the default)."});
    parser.addOption({"no-modal", "Show the follow-up without blocking the host."});
    parser.addOption({"module", "The module library.", "path"});
    parser.addOption(
        {"screenshot", "Save a picture of the screen after --quit-after, then quit.", "file"});
    parser.addOption({"quit-after", "Close everything after this many milliseconds.", "ms"});
    parser.addOption({"press",
                      "Press this key in the module's window once it shows (F9 runs the query).",
                      "key"});
    // read before the window system is asked for (help and errors need no display)
    if (const int done = cli::parse(parser, argc, argv, "korva-host"); done >= 0)
        return done;
    qint64 language = 0, company = 0, quitAfter = 0;
    if (const int bad = cli::wholeNumbers(parser, "korva-host",
                                          {{"language", &language}, {"company", &company}});
        bad >= 0)
        return bad;
    if (language < 1 || language > 3)
        return cli::refuse("korva-host", QStringLiteral("--language must be 1 (Portuguese), 2 "
                                                        "(Spanish) or 3 (English)"));
    if (parser.isSet("quit-after") && !cli::wholeNumber(parser.value("quit-after"), quitAfter))
        return cli::refuse("korva-host", QStringLiteral("--quit-after must be a whole number"));

    // without --db, the installation's database (KORVA_DB or the file's server= line), as the
    // desktop entry starts it
    QString spec = parser.value("db").trimmed();
    if (spec.isEmpty()) {
        try {
            spec = db::installationSetting("KORVA_DB", QStringLiteral("server")).trimmed();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "korva-host: %s\n", e.what());
            return 2;
        }
    }
    if (spec.isEmpty())
        return cli::refuse("korva-host", QStringLiteral("no database: give --db, or server= in "
                                                        "the installation file"));
    QApplication app(argc, argv);
    QApplication::setApplicationName("korva-host");
    QApplication::setApplicationDisplayName("Korva ERP");
    // Liberation Sans stands for Arial (fonts-liberation2, installed by scripts/bootstrap): the
    // windows look the same on every machine instead of taking whatever font is the fallback
    QApplication::setFont(QFont("Liberation Sans", 9));

    erpdb::ensureRoutinesRegistered();
    QSqlDatabase db;
    try {
        engines::Target target = db::commandLineTarget(spec);
        if (target.kind == engines::Kind::SQLite)
            target.user = parser.value("user");
        db = erpdb::openSession(target, "korva-host", int(company), int(language));
    } catch (const erpdb::SchemaVersionError &e) {
        std::fprintf(stderr, "korva-host: %s\n", qPrintable(e.commandText(spec)));
        return 2;
    } catch (const db::Error &e) {
        std::fprintf(stderr, "korva-host: %s\n", qPrintable(e.technicalText()));
        return 1;
    }

    // beside the host in a build, in the package's library folder once installed
    QString modulePath = parser.value("module");
    if (modulePath.isEmpty()) {
        const QDir here(QCoreApplication::applicationDirPath());
        modulePath = here.filePath("libkorva_followup.so");
        if (!QFile::exists(modulePath))
            modulePath = here.filePath("../lib/korva-followup/libkorva_followup.so");
    }
    QLibrary module(modulePath);
    if (!module.load()) {
        std::fprintf(stderr, "korva-host: %s\n", qPrintable(module.errorString()));
        return 1;
    }
    auto dbSync = reinterpret_cast<DBSyncFn>(module.resolve("DBSync"));
    auto followUp = reinterpret_cast<FollowUpFn>(module.resolve("executa_consulta_follow_up"));
    auto libExit = reinterpret_cast<LibExitFn>(module.resolve("LibExit"));
    if (!dbSync || !followUp || !libExit) {
        std::fprintf(stderr, "korva-host: %s does not export the follow-up entry points\n",
                     qPrintable(modulePath));
        return 1;
    }

    // the host's own window: the session it runs and the menu entry of the follow-up
    QWidget main;
    main.setObjectName("HostWindow");
    main.setWindowTitle("Korva ERP");
    auto *layout = new QVBoxLayout(&main);
    auto *info = new QLabel(
        QString("Banco: %1\nEmpresa: %2\nIdioma: %3")
            .arg(spec.section('@', -1), parser.value("company"), parser.value("language")));
    auto *open = new QPushButton("&Follow-up de compras");
    layout->addWidget(info);
    layout->addWidget(open);
    main.resize(420, 160);

    const bool modal = !parser.isSet("no-modal");
    if (parser.isSet("press")) {
        // the buyer's first keystroke, for unattended runs
        const QKeySequence key(parser.value("press"));
        QTimer::singleShot(800, [key] {
            QWidget *target = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                                : QApplication::activeWindow();
            if (!target || key.isEmpty())
                return;
            QWidget *focus = target->focusWidget() ? target->focusWidget() : target;
            const int code = key[0].key();
            QKeyEvent press(QEvent::KeyPress, code, key[0].keyboardModifiers());
            QKeyEvent release(QEvent::KeyRelease, code, key[0].keyboardModifiers());
            QApplication::sendEvent(focus, &press);
            QApplication::sendEvent(focus, &release);
        });
    }
    int rc = 0;
    if (parser.isSet("quit-after")) {
        QTimer::singleShot(int(quitAfter), [&] {
            if (parser.isSet("screenshot"))
                screenshot(parser.value("screenshot"));
            // end a modal follow-up, then the host itself
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
            QTimer::singleShot(0, &app, &QApplication::quit);
        });
    }
    try {
        dbSync(nullptr, &db, nullptr);
        QObject::connect(open, &QPushButton::clicked, [&] {
            try {
                followUp(nullptr, 0);
            } catch (const std::exception &e) {
                std::fprintf(stderr, "korva-host: %s\n", e.what());
            }
        });
        main.show();
        followUp(nullptr, modal ? 1 : 0);
        rc = app.exec(); // the host goes on until its window is closed

    } catch (const std::exception &e) {
        std::fprintf(stderr, "korva-host: %s\n", e.what());
        rc = 1;
    }
    libExit();
    erpdb::endSession(db); // the session's work rows go with it
    main.hide();
    module.unload();
    return rc;
}
