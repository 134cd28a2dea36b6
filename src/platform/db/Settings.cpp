/*
 * Resolves installation settings and the database named on a command line. installationSetting
 * prefers an environment variable and otherwise asks settingFromFile, which reads candidate
 * configuration files in a fixed order. commandLineTarget parses the address, refuses a PostgreSQL
 * one that carries a password, and then fills the password through installationSetting.
 */
#include "Settings.h"

#include "Error.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace korva::db {

namespace {

// Only the first candidate that exists and opens is read. If it lacks the key, the result is empty
// and later files are not consulted. A file with loose permissions throws before it is even
// opened.
QString settingFromFile(const QString &key)
{
    QStringList candidates;
    // An empty KORVA_CONFIG counts as unset, so only the user and system files are tried.
    if (!qEnvironmentVariableIsEmpty("KORVA_CONFIG"))
        candidates << qEnvironmentVariable("KORVA_CONFIG");
    candidates << QDir::home().filePath(QStringLiteral(".config/korva/korva.conf"))
               << QStringLiteral("/etc/korva/korva.conf");
    for (const QString &path : candidates) {
        QFile file(path);
        if (!file.exists())
            continue;
        // secrets stay with their owner: a file others can read or change is not used
        const auto open = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                          QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther;
        if (file.permissions() & open)
            throw Error(QStringLiteral("O arquivo de configuração %1 pode ser lido ou alterado "
                                       "por outros usuários; restrinja-o ao dono (chmod 600).")
                            .arg(path));
        // A file that exists but cannot be opened is skipped in favour of the next candidate.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QString &raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
            const QString line = raw.trimmed();
            const qsizetype eq = line.indexOf(u'=');
            // Requiring eq > 0 skips lines without '=' and lines that start with it. Only the
            // first '=' splits the line, so the line " Password = a=b " gives the value "a=b".
            if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
                return line.mid(eq + 1).trimmed();
        }
        return QString();
    }
    return QString();
}

} // namespace

QString installationSetting(const char *environment, const QString &key)
{
    const QString fromEnvironment = qEnvironmentVariable(environment);
    // An empty variable falls back to the file, the same as an unset one.
    return fromEnvironment.isEmpty() ? settingFromFile(key) : fromEnvironment;
}

engines::Target commandLineTarget(const QString &address)
{
    engines::Target target = engines::parseTarget(address);
    // SQLite targets are returned exactly as parsed.
    if (target.kind == engines::Kind::PostgreSQL) {
        if (!target.password.isEmpty())
            throw Error(QStringLiteral(
                "A senha não pode fazer parte do endereço do banco (ela ficaria na lista de "
                "processos e no histórico): tire-a do endereço e informe-a na variável "
                "KORVA_DB_PASSWORD ou na linha password= do arquivo de configuração "
                "(~/.config/korva/korva.conf, modo 600)."));
        // This stays empty when neither the variable nor the file provides a password.
        target.password = installationSetting("KORVA_DB_PASSWORD", QStringLiteral("password"));
    }
    return target;
}

} // namespace korva::db
