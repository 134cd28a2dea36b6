// The pending deliveries sent by e-mail from the detail window to a real SMTP server: the
// dialog, the password prompt, the attempts, and the password kept or dropped.
#include "FollowUpFixture.h"
#include "support/Modal.h"
#include "support/SmtpServer.h"

#include "followup/U_Configuracao_Mail.h"
#include "framework/U_AutenticaSenha.h"
#include "mail/SendMail.h"
#include "platform/db/Connection.h"
#include "platform/ui/Guard.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace korva;
using korva::test::SmtpServer;
using korva::test::whenModal;

namespace {

class PendingDeliveriesMailTest : public korva::test::FollowUpTest
{
protected:
    // Calls the base SetUp first so that database and fixture exist. Then it gives every test an
    // installation key in the environment and writes a small PDF into the member temporary folder.
    // The attachment the server stores is later compared byte for byte with that PDF.
    void SetUp() override
    {
        FollowUpTest::SetUp();
        // The key is set per test. The test without a key removes it only after detailFor has
        // built the window, so the window opens with a key and the send runs without one.
        qputenv("KORVA_MAIL_KEY",
                "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
        pdf = folder.filePath("PENDENCIAS.PDF");
        QFile f(pdf);
        // A PDF that cannot be written stops the test here, before any send refers to a missing
        // file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 pendências\n");
    }
    void TearDown() override
    {
        // Removed before the base teardown so the variable does not carry over into the next test.
        qunsetenv("KORVA_MAIL_KEY");
        FollowUpTest::TearDown();
    }
    // supplier 10 with an address and one open order; company 1 sends through the server
    TF_Detalhe_Follow_up &detailFor(int port, int authenticate, const QVariant &stored = QVariant(),
                                    int keep = 0)
    {
        // Supplier 10 gets a mail address and one order due five days from today, so that order
        // counts as open rather than overdue.
        fixture->supplier(10, "Tecelagem Souza", QString(), QString(), "vendas@souza.com.br");
        order(2024, 1, 10, todayDate.addDays(5), {{1000, 10, 0, 1.0}});
        QSqlQuery q(database->db());
        // Points company 1 at the local server's port. The test chooses the authentication flag,
        // the kept password and its keep flag. This runs before the window opens, so the supplier
        // query the detail opens reads these settings.
        q.prepare("UPDATE korva_fis.empresa SET smtp = '127.0.0.1', porta = ?, pop3 = 110, "
                  "e_mail_comprador = 'compras@korva.com.br', utiliza_autenticacao_servidor = ?, "
                  "senha_autenticacao = ?, gravar_senha_autenticacao = ? WHERE codigo_empresa = 1");
        q.addBindValue(port);
        q.addBindValue(authenticate);
        // A null QVariant of string type binds SQL NULL. When the caller passes no stored value,
        // the column stays NULL rather than holding an empty string.
        q.addBindValue(stored.isNull() ? QVariant(QMetaType(QMetaType::QString)) : stored);
        q.addBindValue(keep);
        EXPECT_TRUE(q.exec());
        // The window must be opened and run before openDetail can find supplier 10 among its rows.
        openWindow(0);
        run();
        TF_Detalhe_Follow_up &d = openDetail(10);
        // Puts the supplier query on its first row, the supplier EnviarEmailPendencias then mails.
        d.Q_Fornecedor->first();
        return d;
    }
    // the subject dialog confirmed, then the password prompt answered (when it comes) with
    // the password and the "remember" choice
    void confirmAndAnswer(const QString &password, bool remember, int prompts = 1)
    {
        // Queues a handler for the next modal widget, which must be the subject dialog. It records
        // the default subject and confirms it, then queues the prompt handlers from inside this
        // handler. That way they are waiting before the dialog returns and a prompt can appear.
        // With prompts = 0 nothing answers a prompt.
        whenModal([=, this](QWidget *w) {
            auto *dialog = qobject_cast<TF_Configuracao_Mail *>(w);
            ASSERT_NE(dialog, nullptr);
            subject = dialog->Edit1->text();
            dialog->B_OK->click();
            answerPrompts(password, remember, prompts);
        });
    }
    // Queues one handler per expected prompt, each queuing the next. With left = 4 the chain
    // answers four prompts, and offered ends with four entries.
    void answerPrompts(const QString &password, bool remember, int left)
    {
        if (left <= 0)
            return;
        whenModal([=, this](QWidget *w) {
            auto *prompt = qobject_cast<TF_AutenticaSenha *>(w);
            ASSERT_NE(prompt, nullptr);
            // Records what the password field already held, which is the kept password the window
            // offered, or an empty text.
            offered << prompt->edtSenha->text();
            prompt->edtSenha->setText(password);
            prompt->cbGravaSenha->setChecked(remember);
            // The next handler is queued before Confirma is clicked, because the click may lead
            // straight to another prompt after a refusal.
            answerPrompts(password, remember, left - 1);
            prompt->B_Confirma->click();
        });
    }
    // Reads one column of company 1's row as a QVariant, so a NULL stays distinguishable through
    // isNull. The column name comes from the test literals.
    QVariant company(const QString &column)
    {
        return fixture->scalar(
            QStringLiteral("SELECT %1 FROM korva_fis.empresa WHERE codigo_empresa = 1")
                .arg(column));
    }
    // what the company's kept password is bound to, as detailFor sets its account up
    QByteArray binding(const QString &host = QStringLiteral("127.0.0.1"))
    {
        // Builds the company, host, port and buyer account that a kept password is bound to. The
        // port is read back from the row, so it matches whatever detailFor stored. The host can be
        // replaced to build the binding of another server.
        return QStringLiteral("empresa=1;host=%1;porta=%2;usuario=compras@korva.com.br")
            .arg(host, company("porta").toString())
            .toUtf8();
    }
    // Collects the text of each message box recorded in boxes, in the order the boxes were shown.
    QStringList texts() const
    {
        QStringList out;
        for (const ui::MessageRecord &b : boxes)
            out << b.text;
        return out;
    }

    QTemporaryDir folder;
    QString pdf;
    // The default subject read from the dialog before it was confirmed.
    QString subject;
    QStringList offered; // what each password prompt showed
};

// Authentication is off and a password kept in the older Encrypt form is present. No prompt is
// expected (prompts = 0). The message with its attachment must still arrive, and both password
// columns must end cleared.
TEST_P(PendingDeliveriesMailTest, AServerWithoutAuthenticationGetsTheMessageAndDropsAKeptPassword)
{
    SmtpServer server;
    const QString stored = QString::fromLatin1(Encrypt("antiga"));
    TF_Detalhe_Follow_up &d = detailFor(server.port(), 0, stored, 1);
    answer = ui::Button::Ok;
    confirmAndAnswer(QString(), false, 0);
    d.EnviarEmailPendencias({pdf}, false);
    EXPECT_EQ(subject, "Referente a Entregas Pendentes");
    // The server files the first message as 1.eml and stores its attachment under the same message
    // number as a prefix.
    ASSERT_EQ(server.messages(), QStringList{"1.eml"});
    QFile attachment(server.file("1-PENDENCIAS.PDF"));
    ASSERT_TRUE(attachment.open(QIODevice::ReadOnly));
    EXPECT_EQ(attachment.readAll(), QByteArray("%PDF-1.4 pendências\n"));
    EXPECT_EQ(texts(), QStringList({"Deseja enviar e-mail das pendências ao fornecedor ?",
                                    "Enviado e-mail das Ordens de Compra VENCIDAS e ABERTAS ao "
                                    "fornecedor Tecelagem Souza !"}));
    // Without authentication nothing is kept: the keep flag goes back to 0 and the stored value to
    // NULL, although a password was kept before the send.
    EXPECT_EQ(company("gravar_senha_autenticacao").toInt(), 0);
    EXPECT_TRUE(company("senha_autenticacao").isNull());
}

TEST_P(PendingDeliveriesMailTest, ARememberedPasswordIsStoredProtectedAndOfferedNextTime)
{
    // The server is given one account and password, so it accepts only that pair.
    SmtpServer server("compras@korva.com.br:s3gredo");
    TF_Detalhe_Follow_up &d = detailFor(server.port(), 1);
    answer = ui::Button::Ok;
    confirmAndAnswer("s3gredo", true);
    d.EnviarEmailPendencias({pdf}, false);
    EXPECT_EQ(server.messages().size(), 1);
    EXPECT_EQ(company("gravar_senha_autenticacao").toInt(), 1);
    const QString kept = company("senha_autenticacao").toString();
    // The stored value must not contain the password as typed. It decrypts only with the binding
    // built from this company's server and account.
    EXPECT_FALSE(kept.contains("s3gredo"));
    EXPECT_STREQ(DecryptVinculado(kept.toLatin1().constData(), binding().constData()), "s3gredo");

    // kept for a server without the secure flag: told once what that means
    const QStringList insecure = texts().filter("não exige conexão segura");
    EXPECT_EQ(insecure.size(), 1) << texts().join("|").toStdString();

    // the next send offers it; unticking "remember" clears it after the send
    run();
    openDetail(10).Q_Fornecedor->first();
    confirmAndAnswer("s3gredo", false);
    detail->EnviarEmailPendencias({pdf}, false);
    // The first prompt showed an empty field because nothing was kept yet. The second prompt
    // showed the password kept by the first send.
    EXPECT_EQ(offered, QStringList({"", "s3gredo"}));
    EXPECT_EQ(server.messages().size(), 2);
    // Unticking remember on the second prompt clears both columns once that send has succeeded.
    EXPECT_EQ(company("gravar_senha_autenticacao").toInt(), 0);
    EXPECT_TRUE(company("senha_autenticacao").isNull());
}

// One server lives through the whole loop. Only the host in the kept password's binding differs
// between the cases.
TEST_P(PendingDeliveriesMailTest, AKeptPasswordGoesOnlyToTheServerAndAccountItWasKeptFor)
{
    SmtpServer server("compras@korva.com.br:s3gredo");
    struct Case
    {
        const char *why;
        QString keptFor;  // the host the password was kept for
        bool offered;     // the prompt shows it
        bool toldChanged; // the buyer reads that the server changed
    };
    const Case cases[] = {
        {"kept for this server", "127.0.0.1", true, false},
        {"kept for another server", "smtp.antigo.com.br", false, true},
    };
    int sends = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Destroys the previous case's window and empties the recorded state. The items, orders
        // and supplier are deleted in the reverse of the order detailFor inserts them, so it can
        // insert them again.
        detail.reset();
        offered.clear();
        boxes.clear();
        QSqlQuery(database->db()).exec("DELETE FROM korva_mat.item_compra");
        QSqlQuery(database->db()).exec("DELETE FROM korva_mat.ordem_compra");
        QSqlQuery(database->db()).exec("DELETE FROM korva_mat.fornecedor");
        TF_Detalhe_Follow_up &d = detailFor(server.port(), 1);
        // Encrypted with a binding identical to the company's except for the host, which the case
        // chooses.
        const QString kept =
            QString::fromLatin1(EncryptVinculado("s3gredo", binding(c.keptFor).constData()));
        QSqlQuery q(database->db());
        q.prepare("UPDATE korva_fis.empresa SET senha_autenticacao = ?, "
                  "gravar_senha_autenticacao = 1 WHERE codigo_empresa = 1");
        q.addBindValue(kept);
        ASSERT_TRUE(q.exec());
        // Reopened so that the detail's supplier query reads the password just written behind it.
        d.Q_Fornecedor->close();
        d.Q_Fornecedor->open();
        answer = ui::Button::Ok;
        confirmAndAnswer("s3gredo", true);
        d.EnviarEmailPendencias({pdf}, false);
        // The prompt shows the kept password only when its binding names this server. For the
        // other host the field is empty and the buyer reads that the server changed.
        EXPECT_EQ(offered, QStringList{c.offered ? "s3gredo" : ""});
        EXPECT_EQ(texts().contains("o servidor de e-mail da empresa mudou: informe a senha "
                                   "novamente"),
                  c.toldChanged)
            << texts().join("|").toStdString();
        // One more message per case, because the server and its count live across the loop.
        EXPECT_EQ(server.messages().size(), ++sends);
        // kept again for the server it went to
        EXPECT_STREQ(DecryptVinculado(company("senha_autenticacao").toString().toLatin1(),
                                      binding().constData()),
                     "s3gredo");
    }
}

TEST_P(PendingDeliveriesMailTest, APasswordKeptInTheOlderFormIsReadAndKeptAgainBound)
{
    SmtpServer server("compras@korva.com.br:s3gredo");
    // The older, unbound Encrypt form, which the window must still read.
    const QString older = QString::fromLatin1(Encrypt("s3gredo"));
    TF_Detalhe_Follow_up &d = detailFor(server.port(), 1, older, 1);
    answer = ui::Button::Ok;
    confirmAndAnswer("s3gredo", true);
    d.EnviarEmailPendencias({pdf}, false);
    EXPECT_EQ(offered, QStringList{"s3gredo"}) << "nothing that worked stops";
    EXPECT_EQ(server.messages().size(), 1);
    const QString now = company("senha_autenticacao").toString();
    // A successful send rewrites the value in the bound form, recognisable by its k2: prefix. The
    // same value does not decrypt with a binding for another host.
    EXPECT_TRUE(now.startsWith("k2:")) << now.toStdString();
    EXPECT_STREQ(DecryptVinculado(now.toLatin1().constData(), binding().constData()), "s3gredo");
    EXPECT_EQ(DecryptVinculado(now.toLatin1().constData(), binding("outro").constData()), nullptr);
}

TEST_P(PendingDeliveriesMailTest, AWrongPasswordIsToldAndAskedAgainUpToFourTimes)
{
    SmtpServer server("compras@korva.com.br:s3gredo");
    TF_Detalhe_Follow_up &d = detailFor(server.port(), 1);
    answer = ui::Button::Ok;
    // Four prompt handlers are queued. A fifth prompt would be left open, so offered.size() == 4
    // bounds the attempts.
    confirmAndAnswer("errada", false, 4);
    d.EnviarEmailPendencias({pdf}, false);
    EXPECT_EQ(offered.size(), 4);
    EXPECT_TRUE(server.messages().isEmpty());
    // each time with the reason: the server refused the password
    EXPECT_EQ(texts()
                  .filter(QRegularExpression("^Problema no envio do E-mail \\.\\.\\.\r\n.*"
                                             "recusou o usuário ou a senha"))
                  .size(),
              4)
        << texts().join("|").toStdString();
    // The failed attempts end without the success message, and the wrong password never appears in
    // any box text.
    EXPECT_FALSE(texts().join("|").contains("Enviado e-mail"));
    EXPECT_FALSE(texts().join("|").contains("errada"));
}

TEST_P(PendingDeliveriesMailTest, ARefusedConnectionIsToldAndCancellingThePromptEndsQuietly)
{
    int port = 0;
    {
        // The server is destroyed at the end of this block, so its port is expected to have
        // nothing listening when the send connects.
        SmtpServer gone;
        port = gone.port();
    }
    detailFor(port, 0);
    answer = ui::Button::Ok;
    confirmAndAnswer(QString(), false, 0);
    detail->EnviarEmailPendencias({pdf}, false);
    // told once, with the reason: trying again would meet the same closed port
    const QStringList told = texts().filter("Problema no envio do E-mail ...");
    ASSERT_EQ(told.size(), 1) << texts().join("|").toStdString();
    EXPECT_TRUE(told[0].contains(QString::number(port))) << told[0].toStdString();

    // with authentication, closing the prompt ends the action: no attempt, no message
    QSqlQuery(database->db())
        .exec("UPDATE korva_fis.empresa SET utiliza_autenticacao_servidor = 1");
    run();
    openDetail(10).Q_Fornecedor->first();
    boxes.clear();
    // The prompt handler is queued from inside the dialog handler so it is waiting when the prompt
    // opens. Closing the prompt instead of confirming cancels the action.
    whenModal([this](QWidget *w) {
        qobject_cast<TF_Configuracao_Mail *>(w)->B_OK->click();
        whenModal([](QWidget *prompt) { prompt->close(); });
    });
    detail->EnviarEmailPendencias({pdf}, false);
    // Only the confirmation question was shown: no attempt was made and no failure was told.
    EXPECT_EQ(texts(), QStringList{"Deseja enviar e-mail das pendências ao fornecedor ?"});
}

TEST_P(PendingDeliveriesMailTest, AServerThatCannotBeReachedIsToldOnceAndThePasswordAskedOnce)
{
    int port = 0;
    {
        SmtpServer gone;
        port = gone.port();
    }
    TF_Detalhe_Follow_up &d = detailFor(port, 1);
    answer = ui::Button::Ok;
    // Only one prompt handler is queued. An unreachable server must not cause the password to be
    // asked again.
    confirmAndAnswer("s3gredo", false, 1); // a second prompt would be left open: a failure
    d.EnviarEmailPendencias({pdf}, false);
    EXPECT_EQ(offered.size(), 1) << "a password is asked again only when it was refused";
    EXPECT_EQ(texts().filter("Problema no envio do E-mail ...").size(), 1);
    // The password typed never shows up in any message text.
    EXPECT_FALSE(texts().join("|").contains("s3gredo"));
}

TEST_P(PendingDeliveriesMailTest, WithoutAnInstallationKeyTheMessageGoesAndThePasswordIsNotKept)
{
    SmtpServer server("compras@korva.com.br:s3gredo");
    TF_Detalhe_Follow_up &d = detailFor(server.port(), 1);
    // Removed after the window is built, so only the send and the keeping of the password run
    // without a key.
    qunsetenv("KORVA_MAIL_KEY");
    answer = ui::Button::Ok;
    confirmAndAnswer("s3gredo", true);
    d.EnviarEmailPendencias({pdf}, false);
    EXPECT_EQ(server.messages().size(), 1);
    const QStringList told = texts();
    // Three boxes appear in order: the confirmation question, a warning that the password could
    // not be remembered, and the success message. No failure box appears.
    ASSERT_EQ(told.size(), 3) << told.join("|").toStdString();
    EXPECT_TRUE(told[1].startsWith("O e-mail foi enviado, mas a senha não pode ser lembrada"))
        << told[1].toStdString();
    EXPECT_EQ(boxes[1].icon, ui::Icon::Warning);
    EXPECT_TRUE(told[2].startsWith("Enviado e-mail das Ordens de Compra"));
    EXPECT_FALSE(told.join("|").contains("Problema no envio"));
    EXPECT_EQ(company("gravar_senha_autenticacao").toInt(), 0);
    EXPECT_TRUE(company("senha_autenticacao").isNull());
}

// The mail went, then recording the password choice fails (the write refused, or the session
// ended by the server): the buyer is told what went and what was not recorded, and the action
// is not offered again, which would mail the supplier twice.
TEST_P(PendingDeliveriesMailTest, AfterTheMailWentAFailureToRecordIsToldAndNothingIsSentTwice)
{
    // Each case installs a trigger that makes the write of senha_autenticacao fail after the mail
    // has gone.
    struct Case
    {
        const char *why;
        const char *body; // the trigger's failure
        bool postgresOnly;
    };
    const Case cases[] = {
        {"the write refused", "RAISE EXCEPTION 'gravação recusada';", false},
        {"the session ended", "PERFORM pg_terminate_backend(pg_backend_pid());", true},
    };
    SmtpServer server("compras@korva.com.br:s3gredo");
    TF_Detalhe_Follow_up &d = detailFor(server.port(), 1);
    int sent = 0;
    for (const Case &c : cases) {
        // Ending the session from a trigger is only built for Postgres, so that case is skipped on
        // the other engine.
        if (c.postgresOnly && !isPostgres())
            continue;
        SCOPED_TRACE(c.why);
        // Postgres needs a trigger function and a trigger. The other branch raises an abort
        // directly from a trigger body.
        if (isPostgres()) {
            database->exec(QStringLiteral("CREATE FUNCTION korva_fis.recusa() RETURNS trigger "
                                          "LANGUAGE plpgsql AS $$ BEGIN %1 RETURN NEW; END $$")
                               .arg(c.body));
            database->exec("CREATE TRIGGER recusa BEFORE UPDATE OF senha_autenticacao ON "
                           "korva_fis.empresa FOR EACH ROW EXECUTE FUNCTION korva_fis.recusa()");
        } else {
            database->exec("CREATE TRIGGER korva_fis.recusa BEFORE UPDATE OF senha_autenticacao "
                           "ON empresa BEGIN SELECT RAISE(ABORT, 'gravação recusada'); END");
        }
        answer = ui::Button::Ok;
        boxes.clear();
        confirmAndAnswer("s3gredo", true);
        // The send runs inside ui::runGuarded, which wraps the action whose recording fails.
        ui::runGuarded([&] { d.EnviarEmailPendencias({pdf}, false); });
        if (isPostgres()) {
            // After pg_terminate_backend the named connection has lost its session and must
            // reconnect before cleanup. DROP FUNCTION with CASCADE also removes the trigger that
            // uses the function.
            db::Connection::byName("Data_Base").reconnect();
            database->exec("DROP FUNCTION korva_fis.recusa() CASCADE");
        } else {
            database->exec("DROP TRIGGER korva_fis.recusa");
        }
        // The mail is counted once per case, so a failed recording never leads to a second send.
        EXPECT_EQ(server.messages().size(), ++sent);
        const QStringList told = texts();
        ASSERT_FALSE(told.isEmpty());
        EXPECT_TRUE(told.last().startsWith("O e-mail foi enviado ao fornecedor Tecelagem Souza, "
                                           "mas a escolha sobre a senha não foi gravada"))
            << told.join("|").toStdString();
        // No option to reconnect is offered, since retrying the action would mail the supplier
        // again.
        EXPECT_FALSE(told.join("|").contains("Reconectar")) << told.join("|").toStdString();
        // The trigger prevented the write, so the column keeps the NULL it had.
        EXPECT_TRUE(company("senha_autenticacao").isNull());
    }
}

// Runs each TEST_P once for every database engine the suite is instantiated with.
KORVA_DB_TEST_SUITE(PendingDeliveriesMailTest);

} // namespace
