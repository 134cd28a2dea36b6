#pragma once

// A network between the module and the PostgreSQL server that can fail the way a real one does:
// it passes every byte both ways until told to cut after a statement, then lets the statement
// reach the server, waits for the server's answer, throws the answer away and drops both ends.
// The client cannot know whether the statement took effect. It may also refuse new connections
// for a while (the server "still away"). It runs in a thread of its own, since the client waits
// for its answers in the test's thread.
#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <memory>

namespace korva::test {

class CuttingProxy
{
public:
    CuttingProxy(const QString &serverHost, int serverPort)
        : m_host(serverHost), m_serverPort(serverPort)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_listener = std::make_unique<QTcpServer>();
                QObject::connect(m_listener.get(), &QTcpServer::newConnection,
                                 [this] { accept(); });
                m_listener->listen(QHostAddress::LocalHost, 0);
                m_port = m_listener->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~CuttingProxy()
    {
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_listener.reset();
                qDeleteAll(m_context.children());
                m_context.moveToThread(QCoreApplication::instance()->thread());
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    CuttingProxy(const CuttingProxy &) = delete;
    CuttingProxy &operator=(const CuttingProxy &) = delete;

    int port() const { return m_port; }
    // the next client message holding `statement` goes through, its answer never comes back
    void cutAfter(const QByteArray &statement)
    {
        QMutexLocker lock(&m_mutex);
        m_trigger = statement;
    }
    // whether the last cut has happened
    bool cut() const { return m_cut.load(); }
    // new connections are closed at once while refusing
    void setRefusing(bool refusing) { m_refusing.store(refusing); }

private:
    struct Context : QObject
    {
    };

    void accept()
    {
        while (QTcpSocket *client = m_listener->nextPendingConnection()) {
            client->setParent(&m_context);
            if (m_refusing.load()) {
                client->abort();
                client->deleteLater();
                continue;
            }
            auto *server = new QTcpSocket(&m_context);
            server->connectToHost(m_host, quint16(m_serverPort));
            auto dropping = std::make_shared<bool>(false);
            const auto drop = [client, server] {
                client->abort();
                server->abort();
                client->deleteLater();
                server->deleteLater();
            };
            QObject::connect(client, &QTcpSocket::readyRead, server,
                             [this, client, server, dropping] {
                                 const QByteArray bytes = client->readAll();
                                 QMutexLocker lock(&m_mutex);
                                 if (!m_trigger.isEmpty() && bytes.contains(m_trigger)) {
                                     m_trigger.clear();
                                     *dropping = true;
                                 }
                                 lock.unlock();
                                 server->write(bytes);
                             });
            QObject::connect(server, &QTcpSocket::readyRead, client,
                             [this, client, server, dropping, drop] {
                                 const QByteArray bytes = server->readAll();
                                 if (!*dropping) {
                                     client->write(bytes);
                                     return;
                                 }
                                 // the server has answered: the statement is done there
                                 m_cut.store(true);
                                 drop();
                             });
            QObject::connect(client, &QTcpSocket::disconnected, server,
                             [server] { server->disconnectFromHost(); });
            QObject::connect(server, &QTcpSocket::disconnected, client,
                             [client] { client->disconnectFromHost(); });
        }
    }

    QString m_host;
    int m_serverPort;
    QThread m_thread;
    Context m_context;
    std::unique_ptr<QTcpServer> m_listener;
    int m_port = 0;
    QMutex m_mutex;
    QByteArray m_trigger;
    std::atomic<bool> m_cut{false};
    std::atomic<bool> m_refusing{false};
};

} // namespace korva::test
