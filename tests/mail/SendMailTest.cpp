// The mail library against a real SMTP server: what arrives, authentication, failures, and the
// protected form of the stored password.
#include "mail/SendMail.h"
#include "support/SmtpServer.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using korva::test::SmtpServer;

namespace {

const char key[] = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

QByteArray latin1(const QString &text)
{
    return text.toLatin1();
}

QString read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class SendMailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("KORVA_MAIL_KEY", key);
        QByteArray pdf("%PDF-1.4\n");
        for (int i = 0; i < 50000; ++i)
            pdf += char(QRandomGenerator::global()->bounded(256));
        attachment = folder.filePath(QStringLiteral("PENDENCIAS.PDF"));
        QFile f(attachment);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        bytes = pdf;
    }
    void TearDown() override { qunsetenv("KORVA_MAIL_KEY"); }

    // the call the follow-up makes, with the server's port and the account's credentials
    int send(int port, int authenticate, const QString &password,
             const QString &subject = QStringLiteral("Referente a Entregas Pendentes"))
    {
        const QByteArray file = attachment.toLatin1();
        const char *files[] = {file.constData(), nullptr};
        const std::wstring message = L"Prezado Fornecedor\r\n\r\nSegue o arquivo PENDENCIAS.PDF "
                                     L"com as entregas pendentes. Atenção: 3 ordens.\r\n";
        const QByteArray pass = latin1(password), subj = latin1(subject);
        return Enviar("127.0.0.1", 110, "comprador@korva.com.br", pass.constData(), "127.0.0.1",
                      port, "comprador@korva.com.br", pass.constData(), "comprador@korva.com.br",
                      "", "vendas@fornecedor.com.br", subj.constData(), files, message.c_str(),
                      authenticate, 0, "", 10, 1);
    }

    QTemporaryDir folder;
    QString attachment;
    QByteArray bytes;
};

TEST_F(SendMailTest, TheMessageArrivesWithThePdfByteForByteAndItsTextsInUtf8)
{
    SmtpServer server;
    ASSERT_GT(server.port(), 0);
    ASSERT_EQ(send(server.port(), 0, QString(), QStringLiteral("Relação de Entregas Pendentes")), 1)
        << UltimoErro();
    ASSERT_EQ(server.messages(), QStringList{"1.eml"});
    QFile received(server.file("1-PENDENCIAS.PDF"));
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_TRUE(received.readAll() == bytes);
    EXPECT_EQ(read(server.file("1.subject")), QStringLiteral("Relação de Entregas Pendentes"));
    EXPECT_TRUE(read(server.file("1.body")).contains(QStringLiteral("Atenção: 3 ordens.")));
    EXPECT_EQ(read(server.file("1.envelope")),
              "comprador@korva.com.br\nvendas@fornecedor.com.br\n");
}

TEST_F(SendMailTest, ASubjectLongerThanTheShortTextIsCutAt255)
{
    SmtpServer server;
    ASSERT_EQ(send(server.port(), 0, QString(), QString(300, u'x')), 1) << UltimoErro();
    EXPECT_EQ(read(server.file("1.subject")), QString(255, u'x'));
}

TEST_F(SendMailTest, OnlyTheRightPasswordOnAServerThatAuthenticatesSendsTheMessage)
{
    struct Case
    {
        QString serverCredentials; // empty: the server offers no authentication
        int authenticate;
        QString password;
        bool sent;
    };
    const QList<Case> cases{
        {"comprador@korva.com.br:s3gredo", 1, "s3gredo", true},
        {"comprador@korva.com.br:s3gredo", 1, "errada", false},
        // asked to authenticate, the send does not go out unauthenticated
        {"", 1, "s3gredo", false},
        {"", 0, "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.serverCredentials + " " + c.password).toStdString());
        SmtpServer server(c.serverCredentials);
        ASSERT_GT(server.port(), 0);
        EXPECT_EQ(send(server.port(), c.authenticate, c.password), c.sent ? 1 : 0);
        EXPECT_EQ(server.messages().size(), c.sent ? 1 : 0);
        if (!c.password.isEmpty()) {
            EXPECT_FALSE(QString::fromUtf8(UltimoErro()).contains(c.password));
        }
    }
}

TEST_F(SendMailTest, ARefusedConnectionFailsWithAReason)
{
    int port = 0;
    {
        SmtpServer gone; // a port nobody listens on once the server has stopped
        port = gone.port();
    }
    EXPECT_EQ(send(port, 0, QString()), 0);
    EXPECT_FALSE(QString::fromUtf8(UltimoErro()).isEmpty());
}

TEST_F(SendMailTest, AProtectedPasswordComesBackOnlyUnderTheSameKey)
{
    const char *stored = Encrypt("s3gredo-Ção");
    ASSERT_NE(stored, nullptr) << UltimoErro();
    const std::string protectedForm = stored;
    EXPECT_EQ(protectedForm.find("s3gredo"), std::string::npos);
    EXPECT_LE(protectedForm.size(), 255u);
    EXPECT_NE(std::string(Encrypt("s3gredo-Ção")), protectedForm) << "a fresh nonce each time";
    const char *back = Decrypt(protectedForm.c_str());
    ASSERT_NE(back, nullptr) << UltimoErro();
    EXPECT_STREQ(back, "s3gredo-Ção");
    EXPECT_STREQ(Decrypt(""), "");

    qputenv("KORVA_MAIL_KEY", "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100");
    EXPECT_EQ(Decrypt(protectedForm.c_str()), nullptr);
    EXPECT_EQ(Decrypt("s3gredo"), nullptr) << "a password stored in the clear is not taken";
    qputenv("KORVA_MAIL_KEY", "curta");
    EXPECT_EQ(Encrypt("s3gredo"), nullptr);
    EXPECT_TRUE(QString::fromUtf8(UltimoErro()).contains("KORVA_MAIL_KEY"));
}

} // namespace
