// Reminders of overdue deliveries on both engines, sent to a real SMTP server or stored as
// notifications: the level due on each day and each only once, what is never reminded, a
// head office reminded once for its suppliers, a failure tried again, and the command itself.
#include "FollowUpFixture.h"
#include "support/Commands.h"
#include "support/PdfText.h"
#include "support/SmtpServer.h"

#include "followup/Reminders.h"
#include "platform/db/Error.h"
#include "platform/engines/Engine.h"
#include "platform/ui/GridView.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

using namespace korva;
using korva::followup::Reminders;
using korva::test::CommandRun;
using korva::test::SmtpServer;

namespace {

QString read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Company 1 reminds by e-mail at 3, 10 and 20 days late, through the test's SMTP server;
// supplier 10 has an address. Orders fall due on 2026-03-02.
class RemindersTest : public korva::test::FollowUpTest
{
protected:
    // the reminders run as the scheduled job's login
    test::TestDatabase::Login login() const override
    {
        return test::TestDatabase::Login::Reminders;
    }
    void SetUp() override
    {
        FollowUpTest::SetUp();
        fixture->supplier(10, "Tecelagem Souza", "A", "A", "vendas@souza.com.br");
        for (int level = 1; level <= 3; ++level)
            fixture->insert(
                "korva_mat.lembrete_nivel",
                {{"codigo_empresa", 1},
                 {"nivel", level},
                 {"dias_atraso", QList<int>{3, 10, 20}[level - 1]},
                 {"assunto", QStringLiteral("Nível %1 - <RAZAO_SOCIAL_FORNECEDOR>").arg(level)},
                 {"mensagem", "Ordens <NUMERO_ORDEM_COMPRA> em atraso."},
                 {"canal", "E"}});
    }
    void mailTo(int port, int company = 1)
    {
        QSqlQuery(database->db())
            .exec(QStringLiteral("UPDATE korva_fis.empresa SET smtp = '127.0.0.1', porta = %1, "
                                 "pop3 = 110, e_mail_comprador = 'compras@korva.com.br', "
                                 "utiliza_autenticacao_servidor = 0, possui_conexao_segura_ssl "
                                 "= 0 WHERE codigo_empresa = %2")
                      .arg(port)
                      .arg(company));
    }
    // an order of one item, 10 ordered and `received` received, due on 2026-03-02
    void overdue(int number, int supplier = 10, double received = 0, QVariantMap extra = {})
    {
        extra.insert("numero_ordem", QStringLiteral("DOC-%1").arg(number));
        order(2026, number, supplier, QDate(2026, 3, 2), {{1000, 10, received, 2.0}}, extra);
    }
    // the reminders due and sent as on that day; what went, one line each
    QStringList runOn(const QDate &day, const followup::ReminderOptions &options = {})
    {
        sessionScalar(QStringLiteral("SELECT kit_set('today', '%1') FROM dual")
                          .arg(day.toString(Qt::ISODate)));
        Reminders reminders(options);
        QStringList out;
        for (const followup::ReminderGroup &g : reminders.due()) {
            const followup::ReminderOutcome outcome = reminders.send(g);
            QStringList orders;
            for (const followup::ReminderOrder &o : g.orders)
                orders << QStringLiteral("%1/%2:%3").arg(o.year).arg(o.number).arg(o.level);
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(g.recipient)
                       .arg(g.channel, orders.join(u','),
                            outcome.sent ? QStringLiteral("ok") : outcome.reason);
        }
        return out;
    }
    QStringList history()
    {
        QStringList out;
        QSqlQuery q(database->db());
        q.exec("SELECT numero_ordem_compra, nivel, situacao, tentativas FROM "
               "korva_mat.lembrete_envio ORDER BY numero_ordem_compra, nivel");
        while (q.next())
            out << QStringLiteral("%1:%2:%3:%4")
                       .arg(q.value(0).toInt())
                       .arg(q.value(1).toInt())
                       .arg(q.value(2).toString())
                       .arg(q.value(3).toInt());
        return out;
    }
};

TEST_P(RemindersTest, EachLevelGoesOnItsDayAndOnlyOnce)
{
    SmtpServer server;
    mailTo(server.port());
    overdue(1);
    const QDate due(2026, 3, 2);
    EXPECT_EQ(runOn(due.addDays(2)), QStringList()) << "2 days late: no level yet";
    EXPECT_EQ(runOn(due.addDays(3)), QStringList{"10 E 2026/1:1 ok"});
    EXPECT_EQ(runOn(due.addDays(3)), QStringList()) << "the same day again: nothing";
    EXPECT_EQ(runOn(due.addDays(9)), QStringList());
    EXPECT_EQ(runOn(due.addDays(10)), QStringList{"10 E 2026/1:2 ok"});
    EXPECT_EQ(runOn(due.addDays(25)), QStringList{"10 E 2026/1:3 ok"});
    EXPECT_EQ(runOn(due.addDays(40)), QStringList());
    ASSERT_EQ(server.messages().size(), 3);
    EXPECT_EQ(read(server.file("1.subject")), "Nível 1 - Tecelagem Souza");
    EXPECT_EQ(read(server.file("3.subject")), "Nível 3 - Tecelagem Souza");
    EXPECT_EQ(read(server.file("1.envelope")), "compras@korva.com.br\nvendas@souza.com.br\n");
    EXPECT_TRUE(read(server.file("1.body")).contains("Ordens 2026/1 em atraso."));
    EXPECT_TRUE(test::pdfText(server.file("1-PENDENCIAS.PDF")).contains("2026/1"));
    EXPECT_EQ(history(), QStringList({"1:1:E:1", "1:2:E:1", "1:3:E:1"}));

    // an order first seen late gets the highest level due only
    overdue(2);
    EXPECT_EQ(runOn(due.addDays(22)), QStringList{"10 E 2026/2:3 ok"});

    // the detail window tells the buyer, under the focused order
    openWindow(0);
    run();
    TF_Detalhe_Follow_up &d = openDetail(10);
    db::Query &orders = *d.Q_Fornecedor;
    int row = -1;
    for (int r = 0; r < orders.recordCount(); ++r)
        if (orders.valueAt(r, orders.fieldByName("ORDEM_COMPRA").index()).toString() == "2026/1")
            row = r;
    ASSERT_GE(row, 0);
    d.cxGrid3->setCurrentIndex(d.cxGrid3->model()->index(row, 1));
    EXPECT_TRUE(d.lblLembretes->text().startsWith("Lembretes de atraso: nível 1 em"))
        << d.lblLembretes->text().toStdString();
    EXPECT_TRUE(d.lblLembretes->text().contains("; nível 3 em "));
}

TEST_P(RemindersTest, WrittenOffReceivedSwitchedOffOrUnapprovedOrdersAreNeverReminded)
{
    SmtpServer server;
    mailTo(server.port());
    fixture->supplier(11, "Aviamentos Sul", "C", "C", "vendas@sul.com.br");
    overdue(1, 10, 4);  // partly received: its missing 6 count
    overdue(2, 10, 10); // received whole
    overdue(3, 10, 0, {{"data_baixa", QDate(2026, 3, 10)}});
    overdue(4, 11);
    fixture->insert("korva_mat.lembrete_fornecedor_inativo", {{"codigo_fornecedor", 11}});
    overdue(5);
    QSqlQuery(database->db())
        .exec("UPDATE korva_mat.item_compra SET aprovado = 0 WHERE numero_ordem_compra = 5");
    overdue(6, 10, 0, {{"codigo_empresa", 2}}); // company 2 has no levels
    EXPECT_EQ(runOn(QDate(2026, 3, 6)), QStringList{"10 E 2026/1:1 ok"});
}

TEST_P(RemindersTest, AHeadOfficeGroupGetsOneReminderWithItsSuppliersOrders)
{
    SmtpServer server;
    mailTo(server.port());
    fixture->supplier(11, "Tecelagem Souza (filial 2)", "B", "A", "filial@souza.com.br");
    fixture->insert("korva_mat.lembrete_parametro", {{"codigo_empresa", 1}, {"agrupar_matriz", 1}});
    overdue(1, 11);
    overdue(2, 10);
    // the head office's own order first, then its branch's
    EXPECT_EQ(runOn(QDate(2026, 3, 6)), QStringList{"10 E 2026/2:1,2026/1:1 ok"});
    ASSERT_EQ(server.messages().size(), 1);
    EXPECT_EQ(read(server.file("1.envelope")), "compras@korva.com.br\nvendas@souza.com.br\n");
    const QString pdf = test::pdfText(server.file("1-PENDENCIAS.PDF"));
    EXPECT_TRUE(pdf.contains("2026/1") && pdf.contains("2026/2")) << pdf.toStdString();
}

TEST_P(RemindersTest, AFailedSendIsRecordedWithItsReasonAndTriedAgainByTheNextRun)
{
    int port = 0;
    {
        SmtpServer gone;
        port = gone.port();
    }
    mailTo(port);
    overdue(1);
    const QStringList failed = runOn(QDate(2026, 3, 6));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].contains(QString::number(port))) << failed[0].toStdString();
    EXPECT_EQ(history(), QStringList{"1:1:F:1"});
    SmtpServer server;
    mailTo(server.port());
    EXPECT_EQ(runOn(QDate(2026, 3, 7)), QStringList{"10 E 2026/1:1 ok"});
    EXPECT_EQ(history(), QStringList{"1:1:E:2"});
    EXPECT_EQ(server.messages().size(), 1);
}

TEST_P(RemindersTest, AStoredNotificationKeepsThePdfAndTheRecordTogether)
{
    QSqlQuery(database->db()).exec("UPDATE korva_mat.lembrete_nivel SET canal = 'N'");
    mailTo(25); // the buyer's address is the notification's sender; nothing is mailed
    fixture->insert(
        "korva_ven.entidade",
        {{"id_entidade", 70}, {"codigo_entidade", 700}, {"nome", "Souza"}, {"tipo", "F"}});
    QSqlQuery(database->db()).exec("UPDATE korva_mat.fornecedor SET id_entidade = 70");
    overdue(1);
    EXPECT_EQ(runOn(QDate(2026, 3, 6)), QStringList{"10 N 2026/1:1 ok"});
    QSqlQuery q(database->db());
    ASSERT_TRUE(q.exec("SELECT n.assunto, n.destinatario, n.chave, a.nome_arquivo, a.anexo FROM "
                       "korva.notificacao n JOIN korva.notificacao_anexo a ON a.id_notificacao "
                       "= n.id_notificacao"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "Nível 1 - Tecelagem Souza");
    EXPECT_EQ(q.value(1).toString(), "vendas@souza.com.br");
    EXPECT_EQ(q.value(2).toString(), "70");
    EXPECT_EQ(q.value(3).toString(), "PENDENCIAS.PDF");
    // kept as the notification window keeps its own (the table names the process)
    EXPECT_EQ(fixture->scalar("SELECT tabela FROM korva.notificacao").toString(),
              "KORVA_MAT.PROCESSO_COMPRA");
    EXPECT_TRUE(q.value(4).toByteArray().startsWith("%PDF"));
    EXPECT_EQ(history(), QStringList{"1:1:E:1"});
}

TEST_P(RemindersTest, TheCommandRunsAloneRefusesBadInputAndTellsEachReminder)
{
    SmtpServer server;
    mailTo(server.port());
    overdue(1);
    const QProcessEnvironment env = test::commandEnvironment(*database, login());
    const QString spec = database->commandAddress(login());
    auto run = [&](const QStringList &args) {
        return test::runCommand(QStringLiteral("korva-remind"),
                                QStringList{"--db", spec, "--user", user} + args, env);
    };
    for (const QStringList &bad : QList<QStringList>{{"--date", "2026-13-01"},
                                                     {"--company", "um"},
                                                     {"--supplier", ""},
                                                     {"--desconhecida"}}) {
        const CommandRun r = run(bad);
        EXPECT_EQ(r.exitCode, 2) << bad.join(' ').toStdString() << r.err.toStdString();
    }
    // a dry run tells and changes nothing
    const CommandRun dry = run({"--dry-run", "--date", "2026-03-06"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    EXPECT_TRUE(dry.out.startsWith("a enviar: empresa 1, fornecedor 10 Tecelagem Souza: nível 1"))
        << dry.out.toStdString();
    EXPECT_EQ(history(), QStringList());
    EXPECT_EQ(server.messages().size(), 0);
    {
        // another run holds the database: this one refuses
        const erpdb::ExclusiveRun held(database->db(), QStringLiteral("korva-remind"));
        ASSERT_TRUE(held.acquired());
        const CommandRun second = run({"--date", "2026-03-06"});
        EXPECT_EQ(second.exitCode, 2);
        EXPECT_TRUE(second.err.contains("another run is in progress")) << second.err.toStdString();
    }
    const CommandRun real = run({"--date", "2026-03-06"});
    EXPECT_EQ(real.exitCode, 0) << real.err.toStdString();
    EXPECT_TRUE(real.out.startsWith("enviado: empresa 1, fornecedor 10")) << real.out.toStdString();
    EXPECT_EQ(server.messages().size(), 1);
    EXPECT_EQ(run({"--date", "2026-03-06"}).out, "nenhum lembrete a enviar\n");
    // each run took its value lists and its hand-over with it (a daily timer would pile them up)
    EXPECT_EQ(fixture->scalar("SELECT count(*) FROM korva.clausula_in").toInt(), 0);
    EXPECT_EQ(fixture->scalar("SELECT count(*) FROM korva.korva_session").toInt(), 0);
}

// With head-office grouping on, a reminder goes to the head office (the supplier whose CNPJ is
// the branches' head-office CNPJ), whatever it owes itself; without one that has an address, each
// supplier gets its own with only its own orders. Never another supplier's orders to a branch.
TEST_P(RemindersTest, AGroupedReminderGoesToItsHeadOfficeOrToEachSupplierWithItsOwnOrders)
{
    fixture->insert("korva_mat.lembrete_parametro", {{"codigo_empresa", 1}, {"agrupar_matriz", 1}});
    struct Supplier
    {
        int code;
        const char *cgc, *headOffice, *mail;
        bool switchedOff = false;
        QList<int> orders = {};
    };
    const QList<Supplier> suppliers{
        // a head office with nothing due
        {100, "H1", "H1", "matriz1@x.com"},
        {101, "B1", "H1", "filial1@x.com", false, {1}},
        {102, "B2", "H1", "filial2@x.com", false, {2}},
        // a head office switched off: its own order goes nowhere, it still gets its branch's
        {110, "H2", "H2", "matriz2@x.com", true, {3}},
        {111, "B3", "H2", "filial3@x.com", false, {4}},
        // no supplier has the head office's CNPJ
        {121, "B4", "ZZ", "filial4@x.com", false, {5}},
        {122, "B5", "ZZ", "filial5@x.com", false, {6}},
        // the head office has no address
        {130, "H6", "H6", ""},
        {131, "B7", "H6", "filial7@x.com", false, {7}},
        // a blank head-office CNPJ is no group
        {141, "B8", "  ", "filial8@x.com", false, {8}},
        {142, "B9", "  ", "filial9@x.com", false, {9}},
        // two suppliers claim the head office's CNPJ: the lowest code
        {151, "DUP", "DUP", "matrizB@x.com"},
        {150, "DUP", "DUP", "matrizA@x.com"},
        {152, "B10", "DUP", "filial10@x.com", false, {10}},
    };
    for (const Supplier &sup : suppliers) {
        fixture->supplier(sup.code, QStringLiteral("Fornecedor %1").arg(sup.code), sup.cgc,
                          sup.headOffice, sup.mail);
        if (sup.switchedOff)
            fixture->insert("korva_mat.lembrete_fornecedor_inativo",
                            {{"codigo_fornecedor", sup.code}});
        for (int number : sup.orders)
            overdue(number, sup.code);
    }
    sessionScalar("SELECT kit_set('today', '2026-03-06') FROM dual");
    QStringList got;
    for (const followup::ReminderGroup &g : Reminders({}).due()) {
        QStringList orders;
        for (const followup::ReminderOrder &o : g.orders)
            orders << QStringLiteral("%1(%2)").arg(o.number).arg(o.supplier);
        got << QStringLiteral("%1 %2: %3").arg(g.recipient).arg(g.address, orders.join(u','));
    }
    got.sort();
    EXPECT_EQ(got, (QStringList{"100 matriz1@x.com: 1(101),2(102)", "110 matriz2@x.com: 4(111)",
                                "121 filial4@x.com: 5(121)", "122 filial5@x.com: 6(122)",
                                "131 filial7@x.com: 7(131)", "141 filial8@x.com: 8(141)",
                                "142 filial9@x.com: 9(142)", "150 matrizA@x.com: 10(152)"}));
}

// A level counts as sent for the promise it was sent for: a moved promise starts the levels
// again from its own day, and the history keeps both.
TEST_P(RemindersTest, AMovedPromiseStartsTheLevelsAgain)
{
    SmtpServer server;
    mailTo(server.port());
    overdue(1);
    EXPECT_EQ(runOn(QDate(2026, 3, 27)), QStringList{"10 E 2026/1:3 ok"});
    QSqlQuery(database->db())
        .exec("UPDATE korva_mat.ordem_compra SET previsao_entrega = '2026-04-01'");
    EXPECT_EQ(runOn(QDate(2026, 4, 3)), QStringList()) << "not yet late enough for a level";
    EXPECT_EQ(runOn(QDate(2026, 4, 4)), QStringList{"10 E 2026/1:1 ok"});
    EXPECT_EQ(runOn(QDate(2026, 4, 4)), QStringList()) << "once";
    QStringList sent;
    QSqlQuery q(database->db());
    q.exec("SELECT nivel, previsao_referencia FROM korva_mat.lembrete_envio ORDER BY "
           "id_lembrete_envio");
    while (q.next())
        sent << QStringLiteral("%1 %2")
                    .arg(q.value(0).toInt())
                    .arg(q.value(1).toDate().toString(Qt::ISODate));
    EXPECT_EQ(sent, (QStringList{"3 2026-03-02", "1 2026-04-01"}));
}

// Every failed attempt counts (not only one that reached the hand-over), and a send the server
// never took leaves nothing that looks handed over. An order that was reminded may still go.
TEST_P(RemindersTest, EveryFailedAttemptCountsAndARemindedOrderMayBeDeleted)
{
    int port = 0;
    {
        SmtpServer gone;
        port = gone.port();
    }
    mailTo(port);
    overdue(1);
    for (const QDate day : {QDate(2026, 3, 6), QDate(2026, 3, 7), QDate(2026, 3, 8)})
        ASSERT_EQ(runOn(day).size(), 1);
    EXPECT_EQ(history(), QStringList{"1:1:F:3"});
    QSqlQuery q(database->db());
    EXPECT_TRUE(q.exec("DELETE FROM korva_mat.item_compra")) << q.lastError().text().toStdString();
    EXPECT_TRUE(q.exec("DELETE FROM korva_mat.ordem_compra")) << q.lastError().text().toStdString();
    EXPECT_EQ(history(), QStringList{"1:1:F:3"}) << "the history stays";
}

// Levels are chosen by their days: a company whose levels do not rise with their days is told,
// and the run does not work.
TEST_P(RemindersTest, LevelsThatDoNotRiseWithTheirDaysAreRefused)
{
    overdue(1);
    QSqlQuery(database->db())
        .exec("UPDATE korva_mat.lembrete_nivel SET dias_atraso = 5 WHERE "
              "nivel = 3");
    sessionScalar("SELECT kit_set('today', '2026-03-06') FROM dual");
    try {
        Reminders({}).due();
        ADD_FAILURE() << "levels out of step were taken";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.message().contains("não sobem junto com os dias"))
            << e.message().toStdString();
    }
}

// What the scheduler reads from the exit status, and an interrupted send closed by hand.
TEST_P(RemindersTest, TheExitStatusTellsTheSchedulerWhatHappened)
{
    const QProcessEnvironment env = test::commandEnvironment(*database, login());
    const QString spec = database->commandAddress(login());
    auto run = [&](const QStringList &args) {
        return test::runCommand(QStringLiteral("korva-remind"),
                                QStringList{"--db", spec, "--user", user} + args, env);
    };
    // a day to come only in a dry run
    const QString later = QDate::currentDate().addDays(3).toString(Qt::ISODate);
    EXPECT_EQ(run({"--date", later}).exitCode, 2);
    EXPECT_EQ(run({"--date", later, "--dry-run"}).exitCode, 0);
    // every send failed: the run did not work
    int port = 0;
    {
        SmtpServer gone;
        port = gone.port();
    }
    mailTo(port);
    overdue(1);
    EXPECT_EQ(run({"--date", "2026-03-06"}).exitCode, 2);
    // an interrupted send of an order still owed: reported until it is resolved
    QSqlQuery(database->db()).exec("UPDATE korva_mat.lembrete_envio SET situacao = 'P'");
    CommandRun r = run({"--date", "2026-03-07"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("2026/1 nível 1: an earlier run stopped")) << r.err.toStdString();
    EXPECT_EQ(run({"--resolve", "2026/9", "--as", "sent"}).exitCode, 2) << "nothing to resolve";
    r = run({"--resolve", "2026/1", "--as", "sent"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(history(), QStringList{"1:1:E:1"});
    EXPECT_EQ(run({"--date", "2026-03-07"}).exitCode, 0);
    // interrupted again, then received: no longer anybody's concern
    QSqlQuery(database->db()).exec("UPDATE korva_mat.lembrete_envio SET situacao = 'P'");
    QSqlQuery(database->db()).exec("UPDATE korva_mat.item_compra SET quantidade_recebida = 10");
    EXPECT_EQ(run({"--date", "2026-03-08"}).exitCode, 0);
    // the run cannot work without its tables
    QSqlQuery(database->db()).exec("DROP TABLE korva_mat.lembrete_nivel");
    r = run({"--date", "2026-03-08"});
    EXPECT_EQ(r.exitCode, 2) << r.out.toStdString();
}

KORVA_DB_TEST_SUITE(RemindersTest);

} // namespace
