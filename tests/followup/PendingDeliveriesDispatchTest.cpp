// "Enviar Pendências" from the detail window: the ticked orders' report as PDF, sent by e-mail
// to a real SMTP server or stored as notifications; and the notification window itself.
#include "FollowUpFixture.h"
#include "support/Modal.h"
#include "support/PdfText.h"
#include "support/SmtpServer.h"

#include "followup/U_Configuracao_Mail.h"
#include "followup/U_Notify.h"
#include "platform/ui/GridView.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace korva;
using korva::test::SmtpServer;
using korva::test::whenModal;

namespace {

// Checks three static helpers of TF_Notify without a database: the address check, the size text
// shown for an attachment, and tag replacement in a message.
TEST(NotifyRules, AddressesAreCheckedAsTheNotificationWindowAccepts)
{
    // One address and whether validarEmail is expected to accept it.
    struct Case
    {
        QString address;
        bool valid;
    };
    const QList<Case> cases{{"vendas@souza.com.br", true},
                            {"a@b.c.de", true},
                            {"a@b.cde", false}, // 7 characters
                            {"joão@souza.com.br", false},
                            {"vendas.@souza.com.br", false},
                            {"vendas@.souza.com.br", false},
                            {".vendas@souza.com.br", false},
                            {"vendas@souza.com.br.", false},
                            {"vendas@@souza.com.br", false},
                            {"vendas@souzacombr", false},
                            {"vendas(x)@souza.com.br", false},
                            {" vendas@souza.com.br", true},
                            // a stored address must not carry a line break or a second address
                            {"vendas@souza.com.br\r\nBcc: x@y.com", false},
                            {"vendas@souza.com.br\n", false},
                            {"vendas@souza.com.br x@y.com", false}};
    // The streamed address names the failing entry in the test output.
    for (const Case &c : cases)
        EXPECT_EQ(TF_Notify::validarEmail(c.address), c.valid) << c.address.toStdString();
    // A byte count paired with the text formatarTamanho is expected to return.
    struct Size
    {
        qint64 bytes;
        QString shown;
    };
    // Worked values: 1536 is 1.5 x 1024, shown "1,5 Kb" with a comma as the decimal sign; exactly
    // 1024 stays "1024 bytes"; 3 x 1048576 + 262144 is 3.25 x 1048576, shown "3,25 Mb"; 2 x
    // 1073741824 + 1 is shown "2 Gb".
    for (const Size &s :
         {Size{1536, "1,5 Kb"}, Size{1024, "1024 bytes"}, Size{2048, "2 Kb"},
          Size{3 * 1048576 + 1048576 / 4, "3,25 Mb"}, Size{qint64(1073741824) * 2 + 1, "2 Gb"}})
        EXPECT_EQ(TF_Notify::formatarTamanho(s.bytes), s.shown) << s.bytes;
    // Tags match regardless of case, and every occurrence is replaced. Both
    // "<numero_ordem_compra>" and "<Numero_Ordem_Compra>" take the value of the
    // "<NUMERO_ORDEM_COMPRA>" tag.
    EXPECT_EQ(TF_Notify::SubstituiVariavelMensagem(
                  {TTag{"<NUMERO_ORDEM_COMPRA>", "2024/7"}, TTag{"<FONE>", "3333"}},
                  "Ordem <numero_ordem_compra> e <Numero_Ordem_Compra>, fone <FONE>"),
              "Ordem 2024/7 e 2024/7, fone 3333");
}

// Covers the detail window's SpeedButton2, the pending-deliveries send. The fixture ties one
// supplier to entity 70. It provides helpers to register addresses, tick orders, turn on
// notifications and read back the message boxes shown.
class PendingDeliveriesDispatchTest : public korva::test::FollowUpTest
{
protected:
    // The base SetUp runs first because the inserts and the update below need its fixture and
    // database.
    void SetUp() override
    {
        FollowUpTest::SetUp();
        // KORVA_MAIL_KEY is set for each test, and TearDown unsets it so later suites in the same
        // process don't see it.
        qputenv("KORVA_MAIL_KEY",
                "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
        // The current folder is saved so TearDown can restore it. The checks for a relative
        // "PENDENCIAS.PDF" then look in the temporary work folder.
        previous = QDir::currentPath();
        QDir::setCurrent(work.path()); // nothing of a send may land in the working folder
        // Entity 70 is the supplier's entity. detail() points the supplier at it, and the rows
        // added by address() belong to it.
        fixture->insert("korva_ven.entidade", {{"id_entidade", 70},
                                               {"codigo_entidade", 700},
                                               {"nome", "Tecelagem Souza"},
                                               {"tipo", "F"}});
        // Process 2 is the notification process used by the auto texts and by
        // gerenciarNotificacoes below. Its default sender is what the notification window's sender
        // field is expected to hold.
        QSqlQuery(database->db())
            .exec("UPDATE korva.processo_notificacao SET remetente_default = "
                  "'compras@korva.com.br' WHERE id_processo_notificacao = 2");
    }
    // Undoes SetUp in reverse order: first the folder, then the variable, then the base teardown.
    void TearDown() override
    {
        QDir::setCurrent(previous);
        qunsetenv("KORVA_MAIL_KEY");
        FollowUpTest::TearDown();
    }
    // Registers an address of entity 70 under a mail type. The notification test expects only type
    // "CP" to reach the recipient list.
    void address(int id, const QString &type, const QString &mail)
    {
        fixture->insert(
            "korva_ven.entidade_email",
            {{"id_entidade_email", id}, {"id_entidade", 70}, {"tipo_mail", type}, {"email", mail}});
    }
    // supplier 10 (entity 70) with three orders: 2024/1 overdue, 2024/2 open, 2024/3 open
    TF_Detalhe_Follow_up &detail(const QString &email = "vendas@souza.com.br", int port = 25)
    {
        // The supplier's own e-mail. Passing an empty string makes the send stop with the "não
        // possui e-mail" message.
        fixture->supplier(10, "Tecelagem Souza", QString(), QString(), email);
        // There is no WHERE clause, so every supplier row is linked to entity 70.
        QSqlQuery(database->db()).exec("UPDATE korva_mat.fornecedor SET id_entidade = 70");
        // Order 2024/1 fell due three days ago, so it is overdue; 2024/2 and 2024/3 are due in 5
        // and 9 days. This split gives the "VENCIDAS e ABERTAS" and "ABERTAS" texts of the sends.
        order(2024, 1, 10, todayDate.addDays(-3), {{1000, 10, 4, 1.0}},
              {{"numero_ordem", "DOC-1"}});
        order(2024, 2, 10, todayDate.addDays(5), {{1000, 6, 0, 1.0}}, {{"numero_ordem", "DOC-2"}});
        order(2024, 3, 10, todayDate.addDays(9), {{1000, 8, 0, 1.0}}, {{"numero_ordem", "DOC-3"}});
        QSqlQuery q(database->db());
        // Every company's SMTP is pointed at the loopback address and the given port, so mail
        // reaches the test's SmtpServer. Tests that send no mail keep port 25.
        q.exec(QStringLiteral("UPDATE korva_fis.empresa SET smtp = '127.0.0.1', porta = %1, "
                              "e_mail_comprador = 'compras@korva.com.br'")
                   .arg(port));
        // The follow-up window is opened and its query run before the detail, so supplier 10 is in
        // the list that openDetail looks into.
        openWindow(0);
        run();
        return openDetail(10);
    }
    // Walks Q_Fornecedor from its first row and sets SEL to 1 on each row whose ORDEM_COMPRA is
    // listed, editing and posting each row separately. Listed orders that aren't found are
    // skipped, and the cursor ends past the last row.
    void tick(TF_Detalhe_Follow_up &d, const QStringList &orders)
    {
        db::Query &q = *d.Q_Fornecedor;
        for (q.first(); !q.eof(); q.next())
            if (orders.contains(q.fieldByName("ORDEM_COMPRA").asString())) {
                q.edit();
                q.fieldByName("SEL").setValue(1);
                q.post();
            }
    }
    // the company stores notifications, with a text of its own
    void notificationsFor(int company)
    {
        // Auto text 5 belongs to process 2; its message uses the <LISTA_ANEXO> tag.
        fixture->insert("korva.auto_texto", {{"id_auto_texto", 5},
                                             {"id_processo_notificacao", 2},
                                             {"assunto", "Pendências"},
                                             {"mensagem", "Segue <LISTA_ANEXO>."}});
        // Turns on notifications for the company's follow-up and links them to text 5. This makes
        // the send open TF_Notify instead of mailing.
        fixture->insert("korva_mat.parametro_materiais", {{"codigo_empresa", company},
                                                          {"utiliza_notify_follow_up", 1},
                                                          {"id_auto_texto_follow_up", 5}});
    }
    // Returns the texts of the recorded message boxes in the order shown, so tests can compare
    // whole sequences.
    QStringList texts() const
    {
        QStringList out;
        for (const ui::MessageRecord &b : boxes)
            out << b.text;
        return out;
    }

    // A temporary folder that serves as the working folder during each test.
    QTemporaryDir work;
    // The working folder before SetUp, restored in TearDown.
    QString previous;
};

// Two guards in order. With nothing ticked, the send asks for an order. With an order ticked but
// no supplier e-mail, it warns and leaves no PDF behind.
TEST_P(PendingDeliveriesDispatchTest, NothingTickedOrASupplierWithoutAddressSendsNothing)
{
    TF_Detalhe_Follow_up &d = detail(QString());
    d.SpeedButton2->click();
    EXPECT_EQ(texts(), QStringList{"Atenção! É necessario informar uma ordem de compra."});
    // Cleared so the next check sees only the messages of the second click.
    boxes.clear();
    tick(d, {"2024/2"});
    d.SpeedButton2->click();
    EXPECT_EQ(texts(), QStringList{"Fornecedor Tecelagem Souza, não possui e-mail, ele não "
                                   "receberá a ordem de compra!"});
    // A relative path, so this looks in the work folder that SetUp made current.
    EXPECT_FALSE(QFile::exists("PENDENCIAS.PDF"));
}

TEST_P(PendingDeliveriesDispatchTest, TheTickedOrdersGoByEmailAsAPdfOfTheirPendingItems)
{
    // The attachments the server receives are looked up as "1-PENDENCIAS.PDF", next to the message
    // "1.eml".
    SmtpServer server;
    TF_Detalhe_Follow_up &d = detail("vendas@souza.com.br", server.port());
    // another session's list under the same key selects nothing here
    fixture->insert("korva.clausula_in",
                    {{"chave", 5}, {"sessao", "outra sessão"}, {"caracter", "DOC-3"}});
    // Order 2024/3 stays unticked, and the report below must leave it out even though the other
    // session's row names DOC-3.
    tick(d, {"2024/1", "2024/2"});
    // The reply given to message boxes during the send; Ok lets the mail go on.
    answer = ui::Button::Ok;
    // The mail settings dialog opens modally during the send. Its OK is pressed so the mail goes
    // out.
    whenModal([](QWidget *w) { qobject_cast<TF_Configuracao_Mail *>(w)->B_OK->click(); });
    d.SpeedButton2->click();
    // If this fails, the output shows the boxes shown, including any error the send reported.
    ASSERT_EQ(server.messages(), QStringList{"1.eml"}) << texts().join("|").toStdString();
    // Reads the text of the attached PDF so the orders it lists can be checked.
    const QString text = korva::test::pdfText(server.file("1-PENDENCIAS.PDF"));
    EXPECT_TRUE(text.contains(QStringLiteral("Relação de Entregas Pendentes")));
    EXPECT_TRUE(text.contains("2024/1"));
    EXPECT_TRUE(text.contains("2024/2"));
    EXPECT_FALSE(text.contains("2024/3"));
    EXPECT_TRUE(text.contains("O.C.:"));
    // The text says VENCIDAS and ABERTAS because 2024/1 is overdue and 2024/2 is still open.
    EXPECT_EQ(texts().last(), "Enviado e-mail das Ordens de Compra VENCIDAS e ABERTAS ao "
                              "fornecedor Tecelagem Souza !");
}

// The PDF is written to a new folder named korva-pendencias-* under the system temp path, which
// only its owner may access. The folder is removed after the send, and nothing is left in the
// working folder.
TEST_P(PendingDeliveriesDispatchTest, ThePdfIsWrittenInAFolderOfItsOwnAndGoesAfterTheSend)
{
    SmtpServer server;
    TF_Detalhe_Follow_up &d = detail("vendas@souza.com.br", server.port());
    tick(d, {"2024/1"});
    // Lists the send folders currently under temp, for comparison before, during and after the
    // send.
    const auto sendFolders = [] {
        return QDir::temp().entryList({"korva-pendencias-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    };
    // Taken before the click, so folders that already existed are not counted as this send's.
    const QStringList before = sendFolders();
    QStringList during;
    QFile::Permissions mode;
    answer = ui::Button::Ok;
    // The dialog opens while the send is still running, so the folder and its PDF are looked for
    // here, before OK is pressed.
    whenModal([&](QWidget *w) {
        for (const QString &folder : sendFolders())
            if (!before.contains(folder))
                during << folder;
        if (during.size() == 1) {
            const QString pdf = QDir::temp().filePath(during[0] + "/PENDENCIAS.PDF");
            EXPECT_TRUE(QFile::exists(pdf));
            mode = QFileInfo(QDir::temp().filePath(during[0])).permissions();
        }
        qobject_cast<TF_Configuracao_Mail *>(w)->B_OK->click();
    });
    d.SpeedButton2->click();
    ASSERT_EQ(during.size(), 1) << "one folder of this send";
    // Any read, write or execute bit for group or others makes the masked value non-empty.
    EXPECT_EQ(mode & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther |
                      QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions())
        << "only its user may read it";
    ASSERT_EQ(server.messages().size(), 1);
    EXPECT_TRUE(QFile::exists(server.file("1-PENDENCIAS.PDF"))) << "named as the supplier sees it";
    // A folder left behind would add a name to the list taken before the click.
    EXPECT_EQ(sendFolders(), before) << "the folder goes after the send";
    EXPECT_FALSE(QFile::exists("PENDENCIAS.PDF")) << "nothing in the working folder";
}

// Order 2024/3 is ticked while Baixadas is shown, and the send reads the list again without them.
// The tick must survive that reading, and the checkbox must be ticked again afterwards.
TEST_P(PendingDeliveriesDispatchTest, TicksMadeWithWrittenOffShownSurviveTheirRemoval)
{
    SmtpServer server;
    TF_Detalhe_Follow_up &d = detail("vendas@souza.com.br", server.port());
    // Unticking Vencidos hides the overdue 2024/1, so the final message names ABERTAS only.
    d.ckVencidos->setChecked(false);
    d.ckBaixados->setChecked(true);
    tick(d, {"2024/3"});
    answer = ui::Button::Ok;
    whenModal([](QWidget *w) { qobject_cast<TF_Configuracao_Mail *>(w)->B_OK->click(); });
    d.SpeedButton2->click();
    ASSERT_EQ(server.messages().size(), 1);
    const QString text = korva::test::pdfText(server.file("1-PENDENCIAS.PDF"));
    EXPECT_TRUE(text.contains("2024/3"));
    // Order 2024/2 is shown but was never ticked, so the report must leave it out.
    EXPECT_FALSE(text.contains("2024/2"));
    EXPECT_TRUE(d.ckBaixados->isChecked()) << "ticked again after the e-mail";
    EXPECT_EQ(texts().last(), "Enviado e-mail das Ordens de Compra ABERTAS ao fornecedor "
                              "Tecelagem Souza !");
}

// With notifications on, the send opens TF_Notify with one recipient row built from the CP
// addresses. The window refuses a second file of the same name. One notification is stored with
// the PDF as its attachment, and the typed addresses are registered.
TEST_P(PendingDeliveriesDispatchTest, ACompanyWithNotificationsStoresOnePerRecipientWithTheFile)
{
    // Two CP addresses and one FI address; only the CP ones are expected in the recipient field.
    address(1, "CP", "compras@souza.com.br");
    address(2, "CP", "pcp@souza.com.br");
    address(3, "FI", "financeiro@souza.com.br");
    // The subject's tag is in lower case. It is shown as typed in the window but stored replaced
    // by the supplier's name.
    fixture->insert("korva.auto_texto",
                    {{"id_auto_texto", 5},
                     {"id_processo_notificacao", 2},
                     {"assunto", "Pendências de <razao_social_fornecedor>"},
                     {"mensagem", "Segue <LISTA_ANEXO> da ordem <NUMERO_ORDEM_COMPRA>."}});
    // Does the same as notificationsFor(1), but linked to the text above.
    QSqlQuery(database->db())
        .exec("INSERT INTO korva_mat.parametro_materiais (codigo_empresa, "
              "utiliza_notify_follow_up, id_auto_texto_follow_up) VALUES (1, 1, 5)");
    // Uses the default address and port 25; no mail server is needed on this path.
    TF_Detalhe_Follow_up &d = detail();
    tick(d, {"2024/2"});
    // Holds what is read inside the modal callback, so it can be checked after the click returns.
    struct Seen
    {
        QString recipients, subject, sender, order;
        int rows = 0;
        QStringList attachments;
    } seen;
    // Yes answers the boxes that the notification send shows.
    answer = ui::Button::Yes;
    whenModal([&](QWidget *w) {
        auto *n = qobject_cast<TF_Notify *>(w);
        ASSERT_NE(n, nullptr);
        // The detail list's current order while the window is open; the stored message is expected
        // to use this row's values.
        seen.order = d.Q_Fornecedor->fieldByName("ORDEM_COMPRA").asString();
        seen.rows = n->qryDestinatario->recordCount();
        seen.recipients = n->qryDestinatario->fieldByName("EMAIL").asString();
        seen.subject = n->edtAssunto->text();
        seen.sender = n->cmbRemetente->keyValue().toString();
        for (const TAnexo *a : n->listaAnexos)
            seen.attachments << a->nomeArquivo;
        // a second file of the same name is refused
        QTemporaryDir other;
        TAnexo again{"PENDENCIAS.PDF", other.filePath("PENDENCIAS.PDF"), "1 bytes", 0};
        // adicionarAnexo is expected to return false and record the warning checked after the
        // send.
        EXPECT_FALSE(n->adicionarAnexo(again, 0));
        // the buyer adds two addresses of their own, the second after a comma
        n->qryDestinatario->edit();
        n->qryDestinatario->fieldByName("EMAIL").setValue(
            seen.recipients + ";Gerente@Souza.com.br, diretor@souza.com.br");
        n->qryDestinatario->post();
        n->btnEnviar->click();
    });
    d.SpeedButton2->click();
    EXPECT_EQ(seen.rows, 1);
    EXPECT_EQ(seen.recipients, "compras@souza.com.br;pcp@souza.com.br");
    EXPECT_EQ(seen.subject, "Pendências de <razao_social_fornecedor>");
    EXPECT_EQ(seen.sender, "compras@korva.com.br");
    EXPECT_EQ(seen.attachments, QStringList{"PENDENCIAS.PDF"});
    EXPECT_TRUE(texts().contains(QStringLiteral("ATENÇÃO: O Arquivo \" PENDENCIAS.PDF\" já foi "
                                                "anexado. Por favor verifique.")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Notificações Geradas com Sucesso!")))
        << texts().join("|").toStdString();
    QSqlQuery q(database->db());
    ASSERT_TRUE(q.exec("SELECT assunto, mensagem, enviado, destinatario, chave, tabela, "
                       "remetente FROM korva.notificacao"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "Pendências de Tecelagem Souza");
    // the values of the list's current row: the last one
    EXPECT_EQ(q.value(1).toString(), "Segue PENDENCIAS.PDF da ordem " + seen.order + ".");
    EXPECT_FALSE(seen.order.isEmpty());
    // The notification is stored with enviado 0.
    EXPECT_EQ(q.value(2).toInt(), 0);
    EXPECT_EQ(q.value(3).toString(), "compras@souza.com.br;pcp@souza.com.br;Gerente@Souza.com.br;"
                                     "diretor@souza.com.br");
    // chave holds entity 70 and tabela the name given for the process, so the notification points
    // back at the supplier's entity.
    EXPECT_EQ(q.value(4).toString(), "70");
    EXPECT_EQ(q.value(5).toString(), "KORVA_MAT.PROCESSO_COMPRA");
    EXPECT_EQ(q.value(6).toString(), "compras@korva.com.br");
    EXPECT_FALSE(q.next());
    ASSERT_TRUE(q.exec("SELECT nome_arquivo, anexo FROM korva.notificacao_anexo"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "PENDENCIAS.PDF");
    // the report itself, stored whole (its file went with the send)
    {
        QTemporaryDir stored;
        QFile pdf(stored.filePath("anexo.pdf"));
        ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
        pdf.write(q.value(1).toByteArray());
        pdf.close();
        EXPECT_TRUE(korva::test::pdfText(pdf.fileName()).contains("Relação de Entregas Pendentes"));
    }
    EXPECT_FALSE(QFile::exists("PENDENCIAS.PDF"));
    // the typed addresses are now registered each on its own, in lower case, as purchasing
    // addresses
    for (const char *typed : {"gerente@souza.com.br", "diretor@souza.com.br"})
        EXPECT_EQ(fixture
                      ->scalar(QStringLiteral("SELECT COUNT(*) FROM korva_ven.entidade_email "
                                              "WHERE email = '%1' AND tipo_mail = 'CP'")
                                   .arg(typed))
                      .toInt(),
                  1)
            << typed;
}

// Builds TF_Notify directly for entity 70, which has no registered address. Its single recipient
// row has an empty EMAIL, so sending names the entity and stores nothing.
TEST_P(PendingDeliveriesDispatchTest, ARecipientWithoutAddressStopsTheNotifications)
{
    // detail() is called for the data it sets up: the supplier, its entity link and the company
    // settings.
    TF_Detalhe_Follow_up &d = detail();
    Q_UNUSED(d);
    TEntidade supplier;
    supplier.idEntidade = "70";
    TF_Notify n;
    // Loads process 2 for company 1 with the single entity 70, which gives the recipient query one
    // row.
    n.gerenciarNotificacoes(2, "KORVA_MAT.PROCESSO_COMPRA", {{"70", &supplier}}, 1, true);
    n.edtAssunto->setText("Assunto");
    n.meMensagens->setPlainText("Mensagem");
    EXPECT_EQ(n.qryDestinatario->recordCount(), 1);
    EXPECT_TRUE(n.qryDestinatario->fieldByName("EMAIL").asString().isEmpty());
    answer = ui::Button::Yes;
    n.btnEnviarClick();
    EXPECT_EQ(texts().last(),
              "É Necessário informar o Email para a Entidade: 70 - Tecelagem Souza!");
    EXPECT_EQ(fixture->scalar("SELECT COUNT(*) FROM korva.notificacao").toInt(), 0);

    // nobody ticked: told, and nothing stored
    boxes.clear();
    // Unticks every recipient, so the second send shows the no-recipient message instead.
    n.b_DesmarcarTodosClick();
    n.btnEnviarClick();
    EXPECT_EQ(texts().last(), QStringLiteral("ATENÇÃO! Não existe(m) destinatário(s) "
                                             "selecionado(s). Por favor verifique."));
}

TEST_P(PendingDeliveriesDispatchTest, TheMailGoesThroughTheTickedOrdersCompanyOneCompanyAtATime)
{
    // Each company has its own server; the send must use the server of the ticked order's company.
    SmtpServer first, second; // the mail servers of companies 1 and 2
    fixture->supplier(10, "Tecelagem Souza", QString(), QString(), "vendas@souza.com.br");
    order(2024, 2, 10, todayDate.addDays(5), {{1000, 6, 0, 1.0}}, {{"numero_ordem", "DOC-2"}});
    order(2024, 9, 10, todayDate.addDays(7), {{1000, 6, 0, 1.0}},
          {{"numero_ordem", "DOC-9"}, {"codigo_empresa", 2}});
    // The CASE maps company 1 to the first server's port and every other company to the second's.
    QSqlQuery(database->db())
        .exec(QStringLiteral("UPDATE korva_fis.empresa SET smtp = '127.0.0.1', porta = CASE "
                             "codigo_empresa WHEN 1 THEN %1 ELSE %2 END, e_mail_comprador = "
                             "'compras@korva.com.br'")
                  .arg(first.port())
                  .arg(second.port()));
    openWindow(0); // "<Todas>"
    run();
    TF_Detalhe_Follow_up &d = openDetail(10);
    // The check below relies on the last row of the list being company 2's order.
    d.Q_Fornecedor->last();
    ASSERT_EQ(d.Q_Fornecedor->fieldByName("CODIGO_EMPRESA").asInteger(), 2)
        << "the list ends with the other company's order";
    tick(d, {"2024/2"});
    answer = ui::Button::Ok;
    whenModal([](QWidget *w) { qobject_cast<TF_Configuracao_Mail *>(w)->B_OK->click(); });
    d.SpeedButton2->click();
    EXPECT_EQ(first.messages().size(), 1) << texts().join("|").toStdString();
    EXPECT_EQ(second.messages().size(), 0);

    boxes.clear();
    // Order 2024/2 is still ticked, so orders of two companies are now ticked; the send is refused
    // and neither server gets another mail.
    tick(d, {"2024/9"});
    d.SpeedButton2->click();
    EXPECT_EQ(texts(), QStringList{"As ordens de compra marcadas são de empresas diferentes: "
                                   "envie as pendências de cada empresa separadamente."});
    EXPECT_EQ(first.messages().size(), 1);
    EXPECT_EQ(second.messages().size(), 0);
}

// Ticks are kept across a reading of the list and shown in the grid's SEL column. Unticking a row
// in the grid also drops the kept tick.
TEST_P(PendingDeliveriesDispatchTest, TicksKeptAcrossAReadingAreShownAndCanBeTakenBack)
{
    TF_Detalhe_Follow_up &d = detail();
    tick(d, {"2024/2"});
    ui::QueryModel &model = *d.cxGrid3->queryModel();
    int selColumn = -1;
    // Looks for the grid column bound to SEL; the ASSERT fails if the model has none.
    for (int c = 0; c < model.columnCount(); ++c)
        if (model.columns()[c].fieldName == "SEL")
            selColumn = c;
    ASSERT_GE(selColumn, 0);
    // Lists the orders whose SEL cell the model reports as checked, going by the grid's check
    // state.
    auto shownTicked = [&] {
        QStringList out;
        db::Query &q = *d.Q_Fornecedor;
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.data(model.index(row, selColumn), Qt::CheckStateRole).toInt() == Qt::Checked)
                out << q.valueAt(row, q.fieldByName("ORDEM_COMPRA").index()).toString();
        return out;
    };
    // the list read again, as unticking "Baixadas" for the send does
    d.ckBaixados->setChecked(true);
    d.ckBaixados->setChecked(false);
    EXPECT_EQ(shownTicked(), QStringList{"2024/2"});
    // the buyer unticks it in the grid: it stays unticked after the next reading
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.data(model.index(row, selColumn), Qt::CheckStateRole).toInt() == Qt::Checked)
            model.setData(model.index(row, selColumn), Qt::Unchecked, Qt::CheckStateRole);
    d.ckBaixados->setChecked(true);
    EXPECT_EQ(shownTicked(), QStringList());
    d.SpeedButton2->click();
    EXPECT_EQ(texts(), QStringList{"Atenção! É necessario informar uma ordem de compra."});
}

// If the attachment file can't be read at send time, exactly one error box is shown. Neither the
// notification nor its attachment row is stored.
TEST_P(PendingDeliveriesDispatchTest, ANotificationIsStoredWithItsAttachmentOrNotAtAll)
{
    address(1, "CP", "compras@souza.com.br");
    notificationsFor(1);
    TF_Detalhe_Follow_up &d = detail();
    tick(d, {"2024/2"});
    QString path;
    answer = ui::Button::Yes;
    whenModal([&](QWidget *w) {
        auto *n = qobject_cast<TF_Notify *>(w);
        ASSERT_NE(n, nullptr);
        // The attached PDF's path, read before the file is removed.
        path = n->listaAnexos.value(0)->caminhoArquivo;
        n->edtAssunto->setText("Pendências");
        n->meMensagens->setPlainText("Segue a relação.");
        QFile::remove(path); // the file is gone before the buyer sends
        n->btnEnviar->click();
    });
    d.SpeedButton2->click();
    EXPECT_TRUE(QFileInfo(path).isAbsolute() &&
                path.startsWith(QDir::temp().filePath("korva-pendencias-")) &&
                path.endsWith("/PENDENCIAS.PDF"))
        << "the attachment is named by its whole path, so it opens from anywhere: "
        << path.toStdString();
    // Exactly one error box; on failure the output lists all the boxes shown.
    EXPECT_TRUE(texts().filter("Erro ao gerar Anexo Notificação").size() == 1)
        << texts().join("|").toStdString();
    EXPECT_FALSE(texts().contains("Notificações Geradas com Sucesso!"));
    EXPECT_EQ(fixture->scalar("SELECT COUNT(*) FROM korva.notificacao").toInt(), 0);
    EXPECT_EQ(fixture->scalar("SELECT COUNT(*) FROM korva.notificacao_anexo").toInt(), 0);
}

// When the supplier has no entity, the send shows a message and opens no notification window.
TEST_P(PendingDeliveriesDispatchTest, ASupplierWithoutAnEntityIsToldBeforeTheNotificationWindow)
{
    notificationsFor(1);
    TF_Detalhe_Follow_up &d = detail();
    // The entity link is cleared after detail(), so run() and a new detail window are needed for
    // the change to be read.
    QSqlQuery(database->db()).exec("UPDATE korva_mat.fornecedor SET id_entidade = NULL");
    run();
    TF_Detalhe_Follow_up &again = openDetail(10);
    Q_UNUSED(d);
    tick(again, {"2024/2"});
    QStringList opened;
    // For 1500 ms, any modal that opens is recorded and closed; none is expected.
    const QPointer<QTimer> watch = whenModal(
        [&](QWidget *w) {
            opened << w->objectName();
            w->close();
        },
        1500);
    again.SpeedButton2->click();
    // Waits past the 1500 ms watch, so a window opened late would still be recorded.
    QTest::qWait(1600);
    if (watch) // it captures `opened`
        watch->deleteLater();
    EXPECT_EQ(opened, QStringList());
    EXPECT_EQ(texts(), QStringList{"O fornecedor Tecelagem Souza não tem entidade cadastrada: a "
                                   "notificação não pode ser gerada."});
}

KORVA_DB_TEST_SUITE(PendingDeliveriesDispatchTest);

} // namespace
