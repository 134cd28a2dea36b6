#pragma once

// A real SMTP server (aiosmtpd, see smtp_server.py) for the length of a test: it stores what
// it receives in a temporary folder. With credentials it offers and requires authentication.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace korva::test {

class SmtpServer
{
public:
    // more: further options of smtp_server.py (--tls CERT KEY, --require-starttls)
    explicit SmtpServer(const QString &credentials = QString(), const QStringList &more = {})
    {
        QStringList arguments{QStringLiteral(KORVA_SMTP_SERVER_SCRIPT), m_folder.path()};
        if (!credentials.isEmpty())
            arguments << QStringLiteral("--auth") << credentials;
        arguments << more;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
        // the port comes on a line of its own, maybe after the server's own notices
        QElapsedTimer clock;
        clock.start();
        while (m_port == 0 && clock.elapsed() < 15000) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(500))
                continue;
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith("PORT "))
                    m_port = line.mid(5).toInt();
            }
        }
    }
    ~SmtpServer()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    SmtpServer(const SmtpServer &) = delete;
    SmtpServer &operator=(const SmtpServer &) = delete;

    int port() const { return m_port; }
    // the messages received so far, as stored (N.eml)
    QStringList messages() const
    {
        return QDir(m_folder.path()).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    }
    QString file(const QString &name) const { return m_folder.filePath(name); }
    // each authentication the client tried: "tls" or "plain"
    QStringList authentications() const
    {
        QFile log(file(QStringLiteral("auth.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    int m_port = 0;
};

} // namespace korva::test
