#pragma once

// The module's commands run as an installer, an administrator or a scheduled job runs them:
// the program beside the test binary, its exit status and what it printed.
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace korva::test {

struct CommandRun
{
    int exitCode = -1;
    QString out, err;
};

inline CommandRun
runCommand(const QString &program, const QStringList &arguments,
           const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
           const QByteArray &input = QByteArray())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationDirPath() + u'/' + program, arguments);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(300000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// The environment of a command run on a test database as a login: its password in
// KORVA_DB_PASSWORD.
inline QProcessEnvironment
commandEnvironment(TestDatabase &database, TestDatabase::Login login = TestDatabase::Login::Owner)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    database.addPassword(env, login);
    return env;
}

} // namespace korva::test
