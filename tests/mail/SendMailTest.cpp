// The mail library against a real SMTP server: what arrives, authentication, failures, and the
// protected form of the stored password.
#include "mail/SendMail.h"
#include "support/SmtpServer.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using korva::test::SmtpServer;

namespace {

// The mail key every test runs under. SetUp exports it as KORVA_MAIL_KEY and TearDown removes it,
// so Encrypt and Decrypt within one test see the same key. The tests that swap keys compare
// against this one as `same`.
const char key[] = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Uses toLatin1, so characters outside Latin-1 do not survive the conversion. send() takes its
// password and subject through here, while sendRaw uses UTF-8 for texts beyond Latin-1.
QByteArray latin1(const QString &text)
{
    return text.toLatin1();
}

// Returns the whole file decoded as UTF-8, or an empty string when it cannot be opened. A server
// file that was never written therefore shows up as a failed comparison, not as an error.
QString read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class SendMailTest : public ::testing::Test
{
protected:
    // Writes a fresh attachment into the temporary folder: a PDF header followed by 50,000 random
    // bytes, each from 0 to 255, for 50,009 bytes in all. A copy is kept in `bytes` so what the
    // server receives can be compared byte for byte.
    void SetUp() override
    {
        // Set before the test body runs, so every Encrypt or Decrypt call in the body sees this
        // key unless a test overrides it.
        qputenv("KORVA_MAIL_KEY", key);
        QByteArray pdf("%PDF-1.4\n");
        for (int i = 0; i < 50000; ++i)
            pdf += char(QRandomGenerator::global()->bounded(256));
        // The server stores each attachment under the message number and this name, which is why
        // the first test opens 1-PENDENCIAS.PDF.
        attachment = folder.filePath(QStringLiteral("PENDENCIAS.PDF"));
        QFile f(attachment);
        // A fatal failure here stops the test before its body runs, so no test sends a missing
        // attachment.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        bytes = pdf;
    }
    // Removing the variable keeps the key from carrying over into other suites run in the same
    // process.
    void TearDown() override { qunsetenv("KORVA_MAIL_KEY"); }

    // the call the follow-up makes, with the server's port and the account's credentials
    int send(int port, int authenticate, const QString &password,
             const QString &subject = QStringLiteral("Referente a Entregas Pendentes"))
    {
        // The byte arrays must outlive the call, because files[] and the const char pointers point
        // into them. The attachment list ends with a null pointer. The body is a wide string with
        // CRLF line ends and a non-ASCII character, so it can be checked to arrive as UTF-8.
        const QByteArray file = attachment.toLatin1();
        const char *files[] = {file.constData(), nullptr};
        const std::wstring message = L"Prezado Fornecedor\r\n\r\nSegue o arquivo PENDENCIAS.PDF "
                                     L"com as entregas pendentes. Atenção: 3 ordens.\r\n";
        // An empty QString for "no password" becomes an empty C string here, not a null pointer,
        // because constData is never null.
        const QByteArray pass = latin1(password), subj = latin1(subject);
        // The port and the authenticate flag are the only connection settings that vary between
        // calls. Success returns 1 and failure returns 0, with UltimoErro holding the reason.
        return Enviar("127.0.0.1", 110, "comprador@korva.com.br", pass.constData(), "127.0.0.1",
                      port, "comprador@korva.com.br", pass.constData(), "comprador@korva.com.br",
                      "", "vendas@fornecedor.com.br", subj.constData(), files, message.c_str(),
                      authenticate, 0, "", 10, 1);
    }

    // Deleted with its files when the fixture is destroyed after each test.
    QTemporaryDir folder;
    QString attachment;
    QByteArray bytes;
};

TEST_F(SendMailTest, TheMessageArrivesWithThePdfByteForByteAndItsTextsInUtf8)
{
    SmtpServer server;
    ASSERT_GT(server.port(), 0);
    // No authentication is asked for. The accented subject must come back from the server's
    // subject file decoded as UTF-8.
    ASSERT_EQ(send(server.port(), 0, QString(), QStringLiteral("Relação de Entregas Pendentes")), 1)
        << UltimoErro();
    // Only the message itself is listed. The subject, body, envelope and attachment files the
    // server writes beside it are not part of this list.
    ASSERT_EQ(server.messages(), QStringList{"1.eml"});
    QFile received(server.file("1-PENDENCIAS.PDF"));
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    // Any change to the attachment bytes on the way, such as line-end conversion, fails this
    // comparison.
    EXPECT_TRUE(received.readAll() == bytes);
    EXPECT_EQ(read(server.file("1.subject")), QStringLiteral("Relação de Entregas Pendentes"));
    EXPECT_TRUE(read(server.file("1.body")).contains(QStringLiteral("Atenção: 3 ordens.")));
    // The envelope lists the sender, then each recipient, one per line.
    EXPECT_EQ(read(server.file("1.envelope")),
              "comprador@korva.com.br\nvendas@fornecedor.com.br\n");
}

TEST_F(SendMailTest, ASubjectLongerThanTheShortTextIsCutAt255)
{
    SmtpServer server;
    // 300 characters go in and 255 come out. The subject is cut, not refused, so the send still
    // returns 1.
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
    // Only the first and last rows deliver. A wrong password fails. Asking for authentication from
    // a server that offers none also fails rather than falling back.
    const QList<Case> cases{
        {"comprador@korva.com.br:s3gredo", 1, "s3gredo", true},
        {"comprador@korva.com.br:s3gredo", 1, "errada", false},
        // asked to authenticate, the send does not go out unauthenticated
        {"", 1, "s3gredo", false},
        {"", 0, "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.serverCredentials + " " + c.password).toStdString());
        // A fresh server for each row, so messages() counts only this row's send.
        SmtpServer server(c.serverCredentials);
        ASSERT_GT(server.port(), 0);
        EXPECT_EQ(send(server.port(), c.authenticate, c.password), c.sent ? 1 : 0);
        EXPECT_EQ(server.messages().size(), c.sent ? 1 : 0);
        // The reason must never echo the password. Rows with no password skip the check, since
        // every string contains the empty one.
        if (!c.password.isEmpty()) {
            EXPECT_FALSE(QString::fromUtf8(UltimoErro()).contains(c.password));
        }
    }
}

TEST_F(SendMailTest, ARefusedConnectionFailsWithAReason)
{
    // Taking the port of a server that has already stopped gives a port with nothing listening, so
    // the connection is refused.
    int port = 0;
    {
        SmtpServer gone; // a port nobody listens on once the server has stopped
        port = gone.port();
    }
    EXPECT_EQ(send(port, 0, QString()), 0);
    // A failed send must always leave a non-empty reason.
    EXPECT_FALSE(QString::fromUtf8(UltimoErro()).isEmpty());
}

// A raw send with every address and text the caller chooses (UTF-8).
int sendRaw(int port, const QString &from, const QString &to, const QString &replyTo,
            int authenticate = 0, int secure = 0, const QString &password = QString(),
            const QString &subject = QStringLiteral("Pendências"))
{
    // UTF-8, unlike send(), so addresses can carry CR and LF and texts can go beyond Latin-1.
    const QByteArray f = from.toUtf8(), t = to.toUtf8(), r = replyTo.toUtf8();
    const QByteArray p = password.toUtf8(), subj = subject.toUtf8();
    const std::wstring message = L"Segue a relação.\r\n";
    // No attachments, since the list is null. The sender address also fills the account and the
    // following address argument, and replyTo is the argument after the secure flag.
    return Enviar("127.0.0.1", 110, f.constData(), p.constData(), "127.0.0.1", port, f.constData(),
                  p.constData(), f.constData(), "", t.constData(), subj.constData(), nullptr,
                  message.c_str(), authenticate, secure, r.constData(), 10, 1);
}

TEST_F(SendMailTest, AnAddressThatIsNotOnePlainAddressIsRefusedBeforeTheServerHearsOfIt)
{
    struct Case
    {
        QString from, to, replyTo;
    };
    const QString ok = QStringLiteral("comprador@korva.com.br");
    // Each row hides a line break, angle brackets, a non-address or a doubled @ in one field:
    // from, to or reply-to. Every row must fail before any connection is made.
    const QList<Case> cases{
        // a stored supplier address that would add a recipient or a header of its own
        {ok, "a@x.com>\r\nRCPT TO:<b@y.org", ""},
        {ok, "a@x.com\nBcc: c@z.org", ""},
        {ok, "<a@x.com>", ""},
        {ok, "vendas arroba souza", ""},
        {ok, "a@x.com; b@@y.com", ""},
        {"comprador@korva.com.br\r\nRCPT TO:<d@w.net>", "a@x.com", ""},
        {ok, "a@x.com", "resposta@x.com\r\nBcc: e@v.org"},
    };
    // One server for all rows, so the final empty check shows that none of the seven sends reached
    // it.
    SmtpServer server;
    ASSERT_GT(server.port(), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE((c.from + " | " + c.to + " | " + c.replyTo).toStdString());
        EXPECT_EQ(sendRaw(server.port(), c.from, c.to, c.replyTo), 0);
        const QString why = QString::fromUtf8(UltimoErro());
        // Every refusal starts with the same prefix naming the offending address field.
        EXPECT_TRUE(why.startsWith("O endereço de")) << why.toStdString();
        EXPECT_FALSE(why.contains(u'\n')) << "the reason shows the line break, not one";
    }
    EXPECT_EQ(server.messages(), QStringList()) << "nothing reached the server";
}

TEST_F(SendMailTest, SeveralAddressesInOneFieldGoAsSeveralRecipients)
{
    // Both ';' and ',' separate addresses, and surrounding spaces and a trailing separator are
    // dropped. Both fields must give the same two recipients.
    for (const QString &field :
         {QStringLiteral("a@x.com;b@y.com"), QStringLiteral(" a@x.com , b@y.com ;")}) {
        SCOPED_TRACE(field.toStdString());
        SmtpServer server;
        ASSERT_EQ(sendRaw(server.port(), "comprador@korva.com.br", field, "resposta@korva.com.br"),
                  1)
            << UltimoErro();
        // The sender comes first, then one line per recipient in the order typed.
        EXPECT_EQ(read(server.file("1.envelope")), "comprador@korva.com.br\na@x.com\nb@y.com\n");
        const QString raw = read(server.file("1.eml"));
        // In the headers each address is wrapped in angle brackets and joined with ", ", and the
        // reply address gets a Reply-To header of its own.
        EXPECT_TRUE(raw.contains("\r\nTo: <a@x.com>, <b@y.com>\r\n")) << raw.toStdString();
        EXPECT_TRUE(raw.contains("\r\nReply-To: <resposta@korva.com.br>\r\n"));
    }
}

TEST_F(SendMailTest, TextsBeyondLatin1AreKeptAsTyped)
{
    // Password and subject hold a euro sign, curly quotes and a dash, none of them in Latin-1. The
    // server's account is built from the same password, so the login only passes if it arrives
    // unchanged.
    const QString password = QStringLiteral("senha€“ok”");
    SmtpServer server(QStringLiteral("comprador@korva.com.br:") + password);
    const QString subject = QStringLiteral("“Pendências” de 5 € — atenção");
    ASSERT_EQ(
        sendRaw(server.port(), "comprador@korva.com.br", "a@x.com", "", 1, 0, password, subject), 1)
        << UltimoErro();
    EXPECT_EQ(read(server.file("1.subject")), subject);
    // kept protected and back as typed
    const QByteArray typed = password.toUtf8();
    const std::string stored = Encrypt(typed.constData());
    EXPECT_EQ(QString::fromUtf8(Decrypt(stored.c_str())), password);
}

// A certificate for 127.0.0.1 made for the test (it is its own authority).
struct Certificate
{
    // Holds both PEM files and is removed together with the struct.
    QTemporaryDir dir;
    // Initialised from dir, which is declared first, so both paths are set before the constructor
    // body runs.
    QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
    bool made = false;
    Certificate()
    {
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                  "-keyout", key, "-out", cert, "-subj", "/CN=127.0.0.1", "-addext",
                                  "subjectAltName=IP:127.0.0.1"});
        // Stays false if openssl cannot start, exits with an error or runs past 60 seconds. The
        // test asserts on it instead of running without the files.
        made = openssl.waitForFinished(60000) && openssl.exitCode() == 0;
    }
};

TEST_F(SendMailTest, ThePasswordTravelsEncryptedWheneverTheServerCanTakeItSo)
{
    Certificate certificate;
    ASSERT_TRUE(certificate.made);
    const QString account = QStringLiteral("comprador@korva.com.br:s3gredo");
    // Extra server arguments that turn on STARTTLS with the generated certificate and key.
    const QStringList tls{"--tls", certificate.cert, certificate.key};
    struct Case
    {
        const char *why;
        QStringList server;
        int secure;
        bool trusted;
        int sent;
        QStringList authentications;
    };
    // When secure is set, nothing goes out unless STARTTLS is offered and the certificate is
    // trusted. When it is not set, STARTTLS is still used if offered, even with an untrusted
    // certificate. authentications records how the server saw each login.
    const QList<Case> cases{
        {"secure, certificate not trusted: nothing, not even the credentials",
         tls,
         1,
         false,
         0,
         {}},
        {"secure, certificate trusted: delivered once, after STARTTLS", tls, 1, true, 1, {"tls"}},
        {"secure, a server without STARTTLS: nothing", {}, 1, true, 0, {}},
        {"not secure, a server that offers STARTTLS: authenticated only after it",
         tls,
         0,
         false,
         1,
         {"tls"}},
        {"not secure, a server without STARTTLS: as before, in clear text",
         {},
         0,
         false,
         1,
         {"plain"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Trust comes only from KORVA_MAIL_CA_FILE naming the generated certificate, so with the
        // variable unset it is not trusted.
        if (c.trusted)
            qputenv("KORVA_MAIL_CA_FILE", certificate.cert.toUtf8());
        else
            qunsetenv("KORVA_MAIL_CA_FILE");
        SmtpServer server(account, c.server);
        ASSERT_GT(server.port(), 0);
        EXPECT_EQ(sendRaw(server.port(), "comprador@korva.com.br", "vendas@fornecedor.com.br", "",
                          1, c.secure, "s3gredo"),
                  c.sent)
            << UltimoErro();
        EXPECT_EQ(server.messages().size(), c.sent);
        EXPECT_EQ(server.authentications(), c.authentications);
    }
    // Cleared so that later tests do not inherit the trust.
    qunsetenv("KORVA_MAIL_CA_FILE");
}

TEST_F(SendMailTest, OnlyARefusedPasswordIsToldAsOne)
{
    SmtpServer server("comprador@korva.com.br:s3gredo");
    EXPECT_EQ(sendRaw(server.port(), "comprador@korva.com.br", "a@x.com", "", 1, 0, "errada"), 0);
    // Set to 1 because the server refused the login itself.
    EXPECT_EQ(UltimoErroCredenciais(), 1);
    EXPECT_FALSE(QString::fromUtf8(UltimoErro()).contains("errada"));
    int port = 0;
    {
        SmtpServer gone;
        port = gone.port();
    }
    // The right password against a closed port is a connection failure. The flag goes back to 0
    // and the reason names the port.
    EXPECT_EQ(sendRaw(port, "comprador@korva.com.br", "a@x.com", "", 1, 0, "s3gredo"), 0);
    EXPECT_EQ(UltimoErroCredenciais(), 0);
    EXPECT_TRUE(QString::fromUtf8(UltimoErro()).contains(QString::number(port))) << UltimoErro();
}

TEST_F(SendMailTest, AProtectedPasswordComesBackOnlyUnderTheSameKey)
{
    const char *stored = Encrypt("s3gredo-Ção");
    ASSERT_NE(stored, nullptr) << UltimoErro();
    const std::string protectedForm = stored;
    // The protected form must not contain the clear password.
    EXPECT_EQ(protectedForm.find("s3gredo"), std::string::npos);
    // The protected form is at most 255 bytes long.
    EXPECT_LE(protectedForm.size(), 255u);
    EXPECT_NE(std::string(Encrypt("s3gredo-Ção")), protectedForm) << "a fresh nonce each time";
    const char *back = Decrypt(protectedForm.c_str());
    ASSERT_NE(back, nullptr) << UltimoErro();
    EXPECT_STREQ(back, "s3gredo-Ção");
    // An empty input gives an empty result, not null.
    EXPECT_STREQ(Decrypt(""), "");

    // Under another key, decryption returns null instead of text.
    qputenv("KORVA_MAIL_KEY", "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100");
    EXPECT_EQ(Decrypt(protectedForm.c_str()), nullptr);
    EXPECT_EQ(Decrypt("s3gredo"), nullptr) << "a password stored in the clear is not taken";
    // A key of the wrong form makes Encrypt return null, and the reason names the variable.
    qputenv("KORVA_MAIL_KEY", "curta");
    EXPECT_EQ(Encrypt("s3gredo"), nullptr);
    EXPECT_TRUE(QString::fromUtf8(UltimoErro()).contains("KORVA_MAIL_KEY"));
}

// The caller is told the moment the message is handed over, and only then: a server that never
// takes the envelope never reaches it, and a caller that cannot record it stops the send.
TEST_F(SendMailTest, TheHandOverIsToldOnceAndTheCallerMayStopItThere)
{
    struct Seen
    {
        int calls = 0;
        int answer = 0;
    };
    // Counts each call through the context pointer and returns the preset answer. 0 lets the send
    // go on; 1 stops it, as the second block shows.
    const auto told = [](void *context) -> int {
        auto *seen = static_cast<Seen *>(context);
        ++seen->calls;
        return seen->answer;
    };
    const QByteArray file = attachment.toLatin1();
    const char *files[] = {file.constData(), nullptr};
    // No account or password and authenticate 0. The callback and its context are the last two
    // arguments.
    const auto sendTold = [&](int port, Seen &seen) {
        return EnviarComAviso("127.0.0.1", 110, "", "", "127.0.0.1", port, "comprador@korva.com.br",
                              "", "comprador@korva.com.br", "", "vendas@fornecedor.com.br",
                              "Pendências", files, L"Segue.", 0, 0, "", 10, 1, told, &seen);
    };
    {
        SmtpServer server;
        Seen seen;
        EXPECT_EQ(sendTold(server.port(), seen), 1) << UltimoErro();
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(server.messages().size(), 1);
    }
    {
        SmtpServer server;
        // An answer of 1 stands for a caller that could not record the hand-over.
        Seen seen{0, 1};
        EXPECT_EQ(sendTold(server.port(), seen), 0);
        EXPECT_EQ(seen.calls, 1);
        EXPECT_TRUE(server.messages().isEmpty()) << "stopped before the message";
        // The stop is reported as interrupted, not as a server failure.
        EXPECT_TRUE(QString::fromUtf8(UltimoErro()).contains("interrompido")) << UltimoErro();
    }
    int port = 0;
    {
        SmtpServer gone;
        port = gone.port();
    }
    Seen seen;
    EXPECT_EQ(sendTold(port, seen), 0);
    EXPECT_EQ(seen.calls, 0) << "nothing was handed over";
}

TEST_F(SendMailTest, ABoundPasswordComesBackOnlyForItsBindingAndSaysWhichChanged)
{
    // Semicolon-separated key=value pairs. Changing the host or the user, as the cases below do,
    // makes the stored form refuse to open.
    const char *binding = "empresa=1;host=smtp.korva.com.br;porta=587;usuario=compras@korva.com.br";
    const char *stored = EncryptVinculado("s3gredo-Ção", binding);
    ASSERT_NE(stored, nullptr) << UltimoErro();
    const std::string protectedForm = stored;
    EXPECT_EQ(protectedForm.find("s3gredo"), std::string::npos);
    EXPECT_LE(protectedForm.size(), 255u);
    struct Case
    {
        const char *why;
        const char *binding;
        QByteArray mailKey;
        const char *password; // null: refused
        const char *told;
    };
    // Must equal the key SetUp exported, since the form was made under it.
    const QByteArray same = key;
    const QByteArray other = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";
    const Case cases[] = {
        {"the same server and account", binding, same, "s3gredo-Ção", ""},
        {"another host", "empresa=1;host=mail.outro.com;porta=587;usuario=compras@korva.com.br",
         same, nullptr, "o servidor de e-mail da empresa mudou: informe a senha novamente"},
        {"another account", "empresa=1;host=smtp.korva.com.br;porta=587;usuario=outro@korva.com.br",
         same, nullptr, "o servidor de e-mail da empresa mudou"},
        {"another key", binding, other, nullptr, "chave desta instalação"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Set before each call, because the row with another key shows the key is read when
        // DecryptVinculado runs.
        qputenv("KORVA_MAIL_KEY", c.mailKey);
        const char *back = DecryptVinculado(protectedForm.c_str(), c.binding);
        if (c.password) {
            ASSERT_NE(back, nullptr) << UltimoErro();
            EXPECT_STREQ(back, c.password);
            // 0 for a password stored in the bound form.
            EXPECT_EQ(SenhaFormaAntiga(), 0);
            // the library's copy goes when the caller took its own
            EsquecerSenha();
            // back still points at the library's copy, which is now empty.
            EXPECT_STREQ(back, "");
        } else {
            EXPECT_EQ(back, nullptr);
            EXPECT_TRUE(QString::fromUtf8(UltimoErro()).contains(QString::fromUtf8(c.told)))
                << UltimoErro();
        }
    }
    // the older form is still read, and said to be older
    qputenv("KORVA_MAIL_KEY", same);
    // Encrypt gives the unbound form, which DecryptVinculado still accepts. It sets
    // SenhaFormaAntiga to 1 so the caller can tell the form is the older one.
    const std::string older = Encrypt("antiga");
    EXPECT_STREQ(DecryptVinculado(older.c_str(), binding), "antiga");
    EXPECT_EQ(SenhaFormaAntiga(), 1);
}

} // namespace
