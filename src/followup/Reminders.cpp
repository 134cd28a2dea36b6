#include "Reminders.h"
#include "MailPassword.h"

#include "FollowUpSql.h"
#include "PendingDeliveriesReport.h"
#include "U_Notify.h"

#include "mail/SendMail.h"
#include "module/CommonRoutines.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/report/Output.h"
#include "platform/report/Report.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace korva::followup {

namespace {

// The overdue orders with pending approved items whose highest level due has not gone yet (nor
// is being sent): a level sent once is never sent again, a higher one goes when it is due.
const char *const dueSql = R"(
SELECT /*PRG#1590*/ X.ANO_ORDEM_COMPRA, X.NUMERO_ORDEM_COMPRA, X.NUMERO_ORDEM, X.CODIGO_EMPRESA,
       X.CODIGO_FORNECEDOR, X.ATRASO, X.NIVEL, N.ASSUNTO, N.MENSAGEM,
       COALESCE(N.CANAL, CASE WHEN PM.UTILIZA_NOTIFY_FOLLOW_UP = 1 THEN 'N' ELSE 'E' END) CANAL,
       COALESCE(LP.AGRUPAR_MATRIZ, 0) AGRUPAR_MATRIZ, F.RAZAO_SOCIAL NOME_FORNECEDOR, F.CGC,
       F.CGC_MATRIZ, F.E_MAIL, F.ID_ENTIDADE,
       (SELECT COUNT(*) FROM KORVA_MAT.LEMBRETE_ENVIO L
         WHERE L.ANO_ORDEM_COMPRA = X.ANO_ORDEM_COMPRA
           AND L.NUMERO_ORDEM_COMPRA = X.NUMERO_ORDEM_COMPRA AND L.NIVEL = X.NIVEL) JA_TENTADO
  FROM (SELECT P.*,
               (SELECT MAX(V.NIVEL) FROM KORVA_MAT.LEMBRETE_NIVEL V
                 WHERE V.CODIGO_EMPRESA = P.CODIGO_EMPRESA AND V.DIAS_ATRASO <= P.ATRASO) NIVEL
          FROM (SELECT O.ANO_ORDEM_COMPRA, O.NUMERO_ORDEM_COMPRA, O.NUMERO_ORDEM,
                       O.CODIGO_EMPRESA, O.CODIGO_FORNECEDOR,
                       days_between(trunc_date(sysdate()), trunc_date(O.PREVISAO_ENTREGA)) ATRASO
                  FROM KORVA_MAT.ORDEM_COMPRA O
                 WHERE O.ENVIADA = 1 AND O.DATA_BAIXA IS NULL AND O.PREVISAO_ENTREGA IS NOT NULL
                   AND (:EMPRESA = 0 OR O.CODIGO_EMPRESA = :EMPRESA)
                   AND (:FORNECEDOR = 0 OR O.CODIGO_FORNECEDOR = :FORNECEDOR)
                   AND O.CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM KORVA.EMPRESAS_PERMITIDAS)
                   AND EXISTS (SELECT 1 FROM KORVA_MAT.ITEM_COMPRA I
                                WHERE I.ANO_ORDEM_COMPRA = O.ANO_ORDEM_COMPRA
                                  AND I.NUMERO_ORDEM_COMPRA = O.NUMERO_ORDEM_COMPRA
                                  AND I.APROVADO = 1 AND I.QUANTIDADE > I.QUANTIDADE_RECEBIDA)
                   AND NOT EXISTS (SELECT 1 FROM KORVA_MAT.LEMBRETE_FORNECEDOR_INATIVO Z
                                    WHERE Z.CODIGO_FORNECEDOR = O.CODIGO_FORNECEDOR)) P
         WHERE P.ATRASO >= 1) X
  JOIN KORVA_MAT.LEMBRETE_NIVEL N ON N.CODIGO_EMPRESA = X.CODIGO_EMPRESA AND N.NIVEL = X.NIVEL
  JOIN KORVA_MAT.FORNECEDOR F ON F.CODIGO_FORNECEDOR = X.CODIGO_FORNECEDOR
  LEFT JOIN KORVA_MAT.LEMBRETE_PARAMETRO LP ON LP.CODIGO_EMPRESA = X.CODIGO_EMPRESA
  LEFT JOIN KORVA_MAT.PARAMETRO_MATERIAIS PM ON PM.CODIGO_EMPRESA = X.CODIGO_EMPRESA
 WHERE NOT EXISTS (SELECT 1 FROM KORVA_MAT.LEMBRETE_ENVIO L
                    WHERE L.ANO_ORDEM_COMPRA = X.ANO_ORDEM_COMPRA
                      AND L.NUMERO_ORDEM_COMPRA = X.NUMERO_ORDEM_COMPRA
                      AND L.NIVEL >= X.NIVEL AND L.SITUACAO IN ('E', 'P'))
 ORDER BY X.CODIGO_EMPRESA, X.CODIGO_FORNECEDOR, X.ANO_ORDEM_COMPRA, X.NUMERO_ORDEM_COMPRA)";

QVariant column(db::Query &q, const char *name)
{
    return q.fieldByName(QString::fromLatin1(name)).value();
}

QString text(db::Query &q, const char *name)
{
    return q.fieldByName(QString::fromLatin1(name)).asString();
}

// The company's name, address, phone and mail account.
struct Company
{
    QString name, address, phone, buyer, host;
    int port = 25, pop3 = 110, authenticate = 0, secure = 0;
    bool passwordKept = false;
    QString storedPassword;
};

Company companyOf(int code)
{
    db::Query q;
    q.setSql(QStringLiteral(
        "SELECT RAZAO_SOCIAL, COALESCE(ENDERECO, '') || ' ' || COALESCE(NUMERO, '') ENDERECO, "
        "FONE, E_MAIL_COMPRADOR, SMTP, PORTA, POP3, UTILIZA_AUTENTICACAO_SERVIDOR, "
        "POSSUI_CONEXAO_SEGURA_SSL, GRAVAR_SENHA_AUTENTICACAO, SENHA_AUTENTICACAO FROM "
        "KORVA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :empresa"));
    q.paramByName(QStringLiteral("empresa")).setAsInteger(code);
    q.open();
    if (q.isEmpty())
        throw db::Error(QStringLiteral("A empresa %1 não existe.").arg(code));
    Company c;
    c.name = text(q, "RAZAO_SOCIAL");
    c.address = text(q, "ENDERECO").trimmed();
    c.phone = text(q, "FONE");
    c.buyer = text(q, "E_MAIL_COMPRADOR");
    c.host = text(q, "SMTP");
    c.port = int(q.fieldByName(QStringLiteral("PORTA")).asInteger());
    c.pop3 = int(q.fieldByName(QStringLiteral("POP3")).asInteger());
    c.authenticate =
        int(q.fieldByName(QStringLiteral("UTILIZA_AUTENTICACAO_SERVIDOR")).asInteger());
    c.secure = int(q.fieldByName(QStringLiteral("POSSUI_CONEXAO_SEGURA_SSL")).asInteger());
    c.passwordKept = q.fieldByName(QStringLiteral("GRAVAR_SENHA_AUTENTICACAO")).asInteger() == 1;
    c.storedPassword = text(q, "SENHA_AUTENTICACAO");
    return c;
}

QList<TTag> tagsOf(const ReminderGroup &group, const Company &company)
{
    QStringList orders;
    for (const ReminderOrder &o : group.orders)
        orders << QStringLiteral("%1/%2").arg(o.year).arg(o.number);
    return {{QStringLiteral("<LISTA_ANEXO>"), QStringLiteral("PENDENCIAS.PDF")},
            {QStringLiteral("<NUMERO_PROCESSO>"), QString()},
            {QStringLiteral("<NUMERO_ORDEM_COMPRA>"), orders.join(QStringLiteral(", "))},
            {QStringLiteral("<E_MAIL_COMPRADOR>"), company.buyer},
            {QStringLiteral("<RAZAO_SOCIAL_EMPRESA>"), company.name},
            {QStringLiteral("<ENDERECO_EMPRESA>"), company.address},
            {QStringLiteral("<FONE_EMPRESA>"), company.phone},
            {QStringLiteral("<RAZAO_SOCIAL_FORNECEDOR>"), group.recipientName}};
}

db::Connection &connection()
{
    return db::Connection::byName(QStringLiteral("Data_Base"));
}

} // namespace

Reminders::Reminders(const ReminderOptions &options) : m_options(options)
{}

QList<ReminderGroup> Reminders::due()
{
    db::Query q;
    q.setSql(QString::fromUtf8(dueSql));
    q.paramByName(QStringLiteral("EMPRESA")).setAsFloat(double(m_options.company));
    q.paramByName(QStringLiteral("FORNECEDOR")).setAsFloat(double(m_options.supplier));
    q.open();
    QList<ReminderGroup> groups;
    QHash<QString, int> byKey;
    for (q.first(); !q.eof(); q.next()) {
        const int company = int(q.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger());
        const int supplier = int(q.fieldByName(QStringLiteral("CODIGO_FORNECEDOR")).asInteger());
        const QString headOffice = text(q, "CGC_MATRIZ").trimmed();
        // a head office's suppliers together when the company asks for it
        const bool together = q.fieldByName(QStringLiteral("AGRUPAR_MATRIZ")).asInteger() == 1 &&
                              !headOffice.isEmpty();
        const QString key = QStringLiteral("%1|%2").arg(company).arg(
            together ? QStringLiteral("M") + headOffice : QString::number(supplier));
        ReminderOrder order;
        order.year = int(q.fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asInteger());
        order.number = int(q.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asInteger());
        order.document = text(q, "NUMERO_ORDEM");
        order.supplier = supplier;
        order.level = int(q.fieldByName(QStringLiteral("NIVEL")).asInteger());
        order.daysLate = int(q.fieldByName(QStringLiteral("ATRASO")).asFloat());
        order.retry = q.fieldByName(QStringLiteral("JA_TENTADO")).asInteger() > 0;
        int index = byKey.value(key, -1);
        if (index < 0) {
            index = int(groups.size());
            byKey.insert(key, index);
            ReminderGroup g;
            g.company = company;
            groups << g;
        }
        ReminderGroup &g = groups[index];
        if (!g.suppliers.contains(supplier))
            g.suppliers << supplier;
        // the head office itself receives a group's reminder; else its first supplier
        const bool isHeadOffice = together && text(q, "CGC").trimmed() == headOffice;
        if (g.recipient == 0 || (isHeadOffice && g.recipient != supplier)) {
            g.recipient = supplier;
            g.recipientName = text(q, "NOME_FORNECEDOR");
            g.address = text(q, "E_MAIL").trimmed();
            g.entity = column(q, "ID_ENTIDADE");
        }
        if (order.level > g.level) {
            g.level = order.level;
            g.channel = text(q, "CANAL");
            g.subject = text(q, "ASSUNTO");
            g.text = text(q, "MENSAGEM");
        }
        g.orders << order;
    }
    return groups;
}

QString Reminders::dueStatement()
{
    return QString::fromUtf8(dueSql);
}

QStringList Reminders::interrupted()
{
    db::Query q;
    q.setSql(QStringLiteral(
        "SELECT /*PRG#1590*/ ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA, NIVEL FROM "
        "KORVA_MAT.LEMBRETE_ENVIO WHERE SITUACAO = 'P' AND (:EMPRESA = 0 OR CODIGO_EMPRESA = "
        ":EMPRESA) AND CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM KORVA.EMPRESAS_PERMITIDAS) "
        "AND (:FORNECEDOR = 0 OR CODIGO_FORNECEDOR = :FORNECEDOR) ORDER BY "
        "ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA, NIVEL"));
    q.paramByName(QStringLiteral("EMPRESA")).setAsFloat(double(m_options.company));
    q.paramByName(QStringLiteral("FORNECEDOR")).setAsFloat(double(m_options.supplier));
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << QStringLiteral("%1/%2 nível %3")
                   .arg(q.field(0).asInteger())
                   .arg(q.field(1).asInteger())
                   .arg(q.field(2).asInteger());
    return out;
}

QString Reminders::summary(const ReminderGroup &group)
{
    QStringList orders;
    for (const ReminderOrder &o : group.orders)
        orders << QStringLiteral("%1/%2 (%3 dias, nível %4)")
                      .arg(o.year)
                      .arg(o.number)
                      .arg(o.daysLate)
                      .arg(o.level);
    QStringList suppliers;
    for (int s : group.suppliers)
        suppliers << QString::number(s);
    return QStringLiteral("empresa %1, fornecedor %2 %3: nível %4 por %5 para %6: %7")
        .arg(group.company)
        .arg(suppliers.join(u'+'), group.recipientName)
        .arg(group.level)
        .arg(group.channel == QStringLiteral("N") ? QStringLiteral("notificação")
                                                  : QStringLiteral("e-mail"),
             group.address.isEmpty() ? QStringLiteral("(sem e-mail)") : group.address,
             orders.join(QStringLiteral(", ")));
}

QString Reminders::renderPdf(const ReminderGroup &group, const QString &folder)
{
    // one "Relação de Entregas Pendentes" per supplier of the reminder, in one file
    std::vector<std::unique_ptr<db::Query>> queries;
    std::vector<std::unique_ptr<report::Report>> reports;
    QList<report::Report *> list;
    for (int supplier : group.suppliers) {
        ClearInClause(5);
        for (const ReminderOrder &o : group.orders)
            if (o.supplier == supplier)
                AddInClauseValue(5, o.document);
        auto orders = std::make_unique<db::Query>();
        orders->setSql(qrFornecedorSql());
        for (const char *date :
             {"DATA_BAIXA", "DATA_EMISSAO", "PREVISAO_ENTREGA", "PREVISAO_ENTREGA_ORIGINAL"})
            orders->declareField(QString::fromLatin1(date), db::FieldType::DateTime);
        const std::pair<const char *, double> params[] = {
            {"FORNECEDOR", supplier}, {"CODIGO_EMPRESA", group.company},
            {"CODIGO_MATERIAL", 0},   {"ABERTO", 0},
            {"VENCIDO", 1},           {"BAIXADOS", 0}};
        for (const auto &[name, value] : params)
            if (db::Param *p = orders->findParam(QString::fromLatin1(name)))
                p->setAsFloat(value);
        orders->open(); // read now: the value list is the next supplier's in a moment
        auto items = std::make_unique<db::Query>();
        items->setSql(qrMateriaisSql());
        reports.push_back(pendingDeliveriesReport(*orders, *items));
        list << reports.back().get();
        queries.push_back(std::move(orders));
        queries.push_back(std::move(items));
    }
    const QString path = QDir(folder).filePath(QStringLiteral("PENDENCIAS.PDF"));
    report::writePdf(list, path);
    return path;
}

void Reminders::record(const ReminderGroup &group, const QString &situation, const QString &reason)
{
    // one row per order and level, written again by a retry
    for (const ReminderOrder &o : group.orders) {
        db::Query update;
        update.setSql(QStringLiteral(
            "UPDATE /*PRG#1590*/ KORVA_MAT.LEMBRETE_ENVIO SET SITUACAO = :situacao, MOTIVO = "
            ":motivo, DATA_ENVIO = sysdate(), DATA_REFERENCIA = trunc_date(sysdate()), CANAL = "
            ":canal, DESTINATARIO = :destinatario, TENTATIVAS = TENTATIVAS + :mais WHERE "
            "ANO_ORDEM_COMPRA = :ano AND NUMERO_ORDEM_COMPRA = :numero AND NIVEL = :nivel"));
        db::Query insert;
        insert.setSql(QStringLiteral(
            "INSERT INTO /*PRG#1590*/ KORVA_MAT.LEMBRETE_ENVIO (ID_LEMBRETE_ENVIO, "
            "ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA, NIVEL, CODIGO_EMPRESA, CODIGO_FORNECEDOR, "
            "DATA_REFERENCIA, DATA_ENVIO, CANAL, DESTINATARIO, SITUACAO, MOTIVO, TENTATIVAS) "
            "VALUES (nextval('korva_mat.sq_lembrete_envio'), :ano, :numero, :nivel, :empresa, "
            ":fornecedor, trunc_date(sysdate()), sysdate(), :canal, :destinatario, :situacao, "
            ":motivo, 1)"));
        for (db::Query *q : {&update, &insert}) {
            q->paramByName(QStringLiteral("situacao")).setAsString(situation);
            q->paramByName(QStringLiteral("motivo")).setAsString(reason.left(1000));
            q->paramByName(QStringLiteral("canal")).setAsString(group.channel);
            q->paramByName(QStringLiteral("destinatario")).setAsString(group.address);
            q->paramByName(QStringLiteral("ano")).setAsInteger(o.year);
            q->paramByName(QStringLiteral("numero")).setAsInteger(o.number);
            q->paramByName(QStringLiteral("nivel")).setAsInteger(o.level);
        }
        // a row being sent ('P') that now gets its outcome is the same attempt
        update.paramByName(QStringLiteral("mais"))
            .setAsInteger(situation == QStringLiteral("P") ? 1 : 0);
        insert.paramByName(QStringLiteral("empresa")).setAsInteger(group.company);
        insert.paramByName(QStringLiteral("fornecedor")).setAsInteger(o.supplier);
        db::Query exists;
        exists.setSql(QStringLiteral(
            "SELECT COUNT(*) FROM KORVA_MAT.LEMBRETE_ENVIO WHERE ANO_ORDEM_COMPRA = :ano AND "
            "NUMERO_ORDEM_COMPRA = :numero AND NIVEL = :nivel"));
        exists.paramByName(QStringLiteral("ano")).setAsInteger(o.year);
        exists.paramByName(QStringLiteral("numero")).setAsInteger(o.number);
        exists.paramByName(QStringLiteral("nivel")).setAsInteger(o.level);
        exists.open();
        if (exists.field(0).asInteger() > 0)
            update.exec();
        else
            insert.exec();
    }
}

ReminderOutcome Reminders::sendMail(const ReminderGroup &group, const QString &pdf)
{
    const Company company = companyOf(group.company);
    QString password;
    if (company.authenticate == 1) {
        if (!company.passwordKept || company.storedPassword.isEmpty())
            return {false, QStringLiteral("a conta de e-mail da empresa %1 pede senha e não há "
                                          "senha guardada para o envio automático")
                               .arg(group.company)};
        // never to another server or account than the one it was kept for
        const StoredPassword stored = readStoredPassword(
            {group.company, company.host, company.port, company.buyer}, company.storedPassword);
        if (!stored.problem.isEmpty())
            return {false, stored.problem};
        password = stored.password;
    }
    const QList<TTag> tags = tagsOf(group, company);
    const QByteArray host = company.host.toUtf8(), buyer = company.buyer.toUtf8(),
                     to = group.address.toUtf8(),
                     subject = TF_Notify::SubstituiVariavelMensagem(tags, group.subject).toUtf8(),
                     file = pdf.toUtf8();
    QByteArray secret = password.toUtf8();
    const std::wstring body = TF_Notify::SubstituiVariavelMensagem(tags, group.text).toStdWString();
    const char *files[] = {file.constData(), nullptr};
    // handed over: recorded first, so that a run that stops now never sends it twice
    {
        db::Transaction t(connection());
        record(group, QStringLiteral("P"), QString());
        t.commit();
    }
    const bool sent = Enviar(host.constData(), company.pop3, buyer.constData(), secret.constData(),
                             host.constData(), company.port, buyer.constData(), secret.constData(),
                             buyer.constData(), "", to.constData(), subject.constData(), files,
                             body.c_str(), company.authenticate, company.secure, "", 60, 1) == 1;
    // the password's copies go with the send
    secret.fill('\0');
    password.fill(QChar(u'\0'));
    return {sent, sent ? QString() : QString::fromUtf8(UltimoErro())};
}

ReminderOutcome Reminders::storeNotification(const ReminderGroup &group, const QString &pdf)
{
    const Company company = companyOf(group.company);
    const QList<TTag> tags = tagsOf(group, company);
    QFile file(pdf);
    if (!file.open(QIODevice::ReadOnly))
        return {false, pdf + QStringLiteral(": ") + file.errorString()};
    const QByteArray content = file.readAll();
    // the notification, its attachment and the record of each order go together or not at all
    db::Transaction t(connection());
    const double id = NextSequenceValue(QStringLiteral("KORVA.SQ_NOTIFICACAO"));
    db::Query insert;
    insert.setSql(QStringLiteral(
        "INSERT INTO KORVA.NOTIFICACAO (ID_NOTIFICACAO, ID_PROCESSO_NOTIFICACAO, DATA_CRIACAO, "
        "USUARIO_CRIACAO, TIPO, REMETENTE, DESTINATARIO, ASSUNTO, MENSAGEM, ENVIADO, TABELA, "
        "CHAVE, CODIGO_EMPRESA) VALUES (:ID, 2, SYSDATE(), TRIM(DB_USER()), 'E', :REMETENTE, "
        ":DESTINATARIO, :ASSUNTO, :MENSAGEM, 0, 'KORVA_MAT.ORDEM_COMPRA', :CHAVE, :EMPRESA)"));
    insert.paramByName(QStringLiteral("ID")).setAsFloat(id);
    // the buyer's address, else the purchasing notifications' own sender
    QString sender = company.buyer.trimmed();
    if (sender.isEmpty())
        sender = LookupValue(QStringLiteral("KORVA.PROCESSO_NOTIFICACAO"),
                             QStringLiteral("REMETENTE_DEFAULT"),
                             QStringLiteral("ID_PROCESSO_NOTIFICACAO"), QString(), 2)
                     .toString()
                     .trimmed();
    if (sender.isEmpty())
        throw db::Error(QStringLiteral("a empresa %1 não tem e-mail de compras nem remetente "
                                       "padrão das notificações")
                            .arg(group.company));
    insert.paramByName(QStringLiteral("REMETENTE")).setAsString(sender);
    insert.paramByName(QStringLiteral("DESTINATARIO")).setAsString(group.address);
    insert.paramByName(QStringLiteral("ASSUNTO"))
        .setAsString(TF_Notify::SubstituiVariavelMensagem(tags, group.subject).left(255));
    insert.paramByName(QStringLiteral("MENSAGEM"))
        .setAsString(TF_Notify::SubstituiVariavelMensagem(tags, group.text));
    insert.paramByName(QStringLiteral("CHAVE")).setAsString(group.entity.toString());
    insert.paramByName(QStringLiteral("EMPRESA")).setAsInteger(group.company);
    insert.exec();
    db::Query attachment;
    attachment.setSql(QStringLiteral(
        "INSERT INTO KORVA.NOTIFICACAO_ANEXO (ID_NOTIFICACAO_ANEXO, ID_NOTIFICACAO, ANEXO, "
        "NOME_ARQUIVO) VALUES (:ID_ANEXO, :ID, :ANEXO, 'PENDENCIAS.PDF')"));
    attachment.paramByName(QStringLiteral("ID_ANEXO"))
        .setAsFloat(NextSequenceValue(QStringLiteral("KORVA.SQ_NOTIFICACAO_ANEXO")));
    attachment.paramByName(QStringLiteral("ID")).setAsFloat(id);
    attachment.paramByName(QStringLiteral("ANEXO")).setAsBlob(content);
    attachment.exec();
    record(group, QStringLiteral("E"), QString());
    t.commit();
    return {true, QString()};
}

ReminderOutcome Reminders::send(const ReminderGroup &group)
{
    ReminderOutcome outcome;
    try {
        if (group.address.isEmpty())
            throw db::Error(QStringLiteral("o fornecedor %1 não tem e-mail").arg(group.recipient));
        if (group.channel == QStringLiteral("N") && group.entity.toString().trimmed().isEmpty())
            throw db::Error(
                QStringLiteral("o fornecedor %1 não tem entidade cadastrada").arg(group.recipient));
        QTemporaryDir folder;
        const QString pdf = renderPdf(group, folder.path());
        outcome = group.channel == QStringLiteral("N") ? storeNotification(group, pdf)
                                                       : sendMail(group, pdf);
    } catch (const db::Error &e) {
        outcome = {false, e.message()};
    } catch (const std::exception &e) {
        outcome = {false, QString::fromUtf8(e.what())};
    }
    // the outcome, in a transaction of its own
    db::Transaction t(connection());
    if (outcome.sent)
        record(group, QStringLiteral("E"), QString());
    else
        record(group, QStringLiteral("F"), outcome.reason);
    t.commit();
    return outcome;
}

} // namespace korva::followup
