// Test entry point: a QApplication on the offscreen platform, and a record of the database
// engines the tests really used (read by the test script for its closing line).
#include "Modal.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", "/tmp/runtime-korva-tests");
    QApplication app(argc, argv);
    QApplication::setFont(QFont("Liberation Sans", 9)); // as korva-host does
    ::testing::InitGoogleTest(&argc, argv);
    korva::test::onModalLeftOpen = [](const QString &name) {
        ADD_FAILURE() << "a modal window was left open: " << name.toStdString();
    };
    const int result = RUN_ALL_TESTS();
    korva::test::finishTestDatabases();
    const QString record = qEnvironmentVariable("KORVA_TEST_ENGINES_FILE");
    if (!record.isEmpty()) {
        QFile file(record);
        if (file.open(QIODevice::Append | QIODevice::Text))
            for (const QString &engine : korva::test::enginesUsed())
                file.write(engine.toUtf8() + '\n');
    }
    return result;
}
