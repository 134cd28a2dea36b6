/*
 * Sends reminders for overdue purchase orders and records every attempt. due() first rejects a
 * company whose levels are out of step, then reads the orders whose level is due. It groups them
 * per company and supplier, or per head office when the company groups by head office and that
 * office has an address. send() renders one PDF of pending deliveries per supplier in a temporary
 * folder. It hands the PDF over by e-mail, or stores it as a notification when the channel is "N",
 * and writes the outcome in a transaction of its own. record() keeps one LEMBRETE_ENVIO row per
 * order, level and promise, and m_counted lets an attempt recorded twice add only one try. The
 * mail path records "P" when the message is handed over; interrupted() lists those rows and
 * resolve() settles them.
 */
#include "Reminders.h"
#include "MailPassword.h"

#include "FollowUpSql.h"
#include "NotificationText.h"
#include "PendingDeliveriesReport.h"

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

// The overdue orders with pending approved items (read from the orders still owed) whose level due
// has not gone yet (nor is being sent) for their promise now: the level due is the one with the
// most days late reached; a level sent once for a promise is never sent again for it, a higher one
// goes when it is due, and a moved promise starts the levels again from its own day.
const char *const dueSql = R"(
SELECT /*PRG#1590*/ X.ANO_ORDEM_COMPRA, X.NUMERO_ORDEM_COMPRA, X.NUMERO_ORDEM, X.CODIGO_EMPRESA,
       X.CODIGO_FORNECEDOR, X.ATRASO, X.PROMESSA, X.NIVEL, N.ASSUNTO, N.MENSAGEM,
       COALESCE(N.CANAL, CASE WHEN PM.UTILIZA_NOTIFY_FOLLOW_UP = 1 THEN 'N' ELSE 'E' END) CANAL,
       COALESCE(LP.AGRUPAR_MATRIZ, 0) AGRUPAR_MATRIZ, F.RAZAO_SOCIAL NOME_FORNECEDOR, F.CGC,
       F.CGC_MATRIZ, F.E_MAIL, F.ID_ENTIDADE,
       (SELECT COUNT(*) FROM KORVA_MAT.LEMBRETE_ENVIO L
         WHERE L.ANO_ORDEM_COMPRA = X.ANO_ORDEM_COMPRA
           AND L.NUMERO_ORDEM_COMPRA = X.NUMERO_ORDEM_COMPRA AND L.NIVEL = X.NIVEL
           AND L.PREVISAO_REFERENCIA = X.PROMESSA) JA_TENTADO
  FROM (SELECT P.*,
               (SELECT V.NIVEL FROM KORVA_MAT.LEMBRETE_NIVEL V
                 WHERE V.CODIGO_EMPRESA = P.CODIGO_EMPRESA AND V.DIAS_ATRASO <= P.ATRASO
                 ORDER BY V.DIAS_ATRASO DESC, V.NIVEL DESC LIMIT 1) NIVEL
          FROM (SELECT O.ANO_ORDEM_COMPRA, O.NUMERO_ORDEM_COMPRA, O.NUMERO_ORDEM,
                       O.CODIGO_EMPRESA, O.CODIGO_FORNECEDOR,
                       trunc_date(O.PREVISAO_ENTREGA) PROMESSA,
                       days_between(trunc_date(sysdate()), trunc_date(O.PREVISAO_ENTREGA)) ATRASO
                  FROM KORVA_MAT.ORDEM_COMPRA_PENDENTE K
                  JOIN KORVA_MAT.ORDEM_COMPRA O ON O.ANO_ORDEM_COMPRA = K.ANO_ORDEM_COMPRA
                                               AND O.NUMERO_ORDEM_COMPRA = K.NUMERO_ORDEM_COMPRA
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
                      AND L.PREVISAO_REFERENCIA = X.PROMESSA
                      AND L.NIVEL >= X.NIVEL AND L.SITUACAO IN ('E', 'P'))
 ORDER BY X.CODIGO_EMPRESA, X.CODIGO_FORNECEDOR, X.ANO_ORDEM_COMPRA, X.NUMERO_ORDEM_COMPRA)";

// A company's levels out of step: a higher level that starts at no more days late than a lower
// one (the level due is chosen by its days).
const char *const levelsOutOfStepSql = R"(
SELECT /*PRG#1590*/ A.CODIGO_EMPRESA, A.NIVEL, A.DIAS_ATRASO, B.NIVEL NIVEL_2,
       B.DIAS_ATRASO DIAS_2
  FROM KORVA_MAT.LEMBRETE_NIVEL A
  JOIN KORVA_MAT.LEMBRETE_NIVEL B ON B.CODIGO_EMPRESA = A.CODIGO_EMPRESA AND B.NIVEL > A.NIVEL
 WHERE B.DIAS_ATRASO <= A.DIAS_ATRASO
   AND (:EMPRESA = 0 OR A.CODIGO_EMPRESA = :EMPRESA)
 ORDER BY A.CODIGO_EMPRESA, A.NIVEL)";

// The head office of a CNPJ: the supplier registered with it (the lowest code when several are).
const char *const headOfficeSql = R"(
SELECT /*PRG#1590*/ F.CODIGO_FORNECEDOR, F.RAZAO_SOCIAL, F.E_MAIL, F.ID_ENTIDADE
  FROM KORVA_MAT.FORNECEDOR F
 WHERE F.CGC = :CGC
 ORDER BY F.CODIGO_FORNECEDOR)";

// The raw value, kept untyped so that ID_ENTIDADE travels as whatever the column holds.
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
    // These defaults only stand until companyOf overwrites every field from the company row.
    int port = 25, pop3 = 110, authenticate = 0, secure = 0;
    bool passwordKept = false;
    QString storedPassword;
};

// Throws db::Error when the company has no row, so a reminder for an unknown company fails with
// that message instead of sending.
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
    // Street and number are joined with a space and each missing part becomes empty, so trimming
    // turns a company with neither into an empty address.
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

// The values fillTags puts into the subject and body. The attachment name matches the file
// renderPdf writes, the process number is always empty, and the orders read like "2024/15,
// 2024/16".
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

// The named connection whose transactions the recording steps run in.
db::Connection &connection()
{
    return db::Connection::byName(QStringLiteral("Data_Base"));
}

} // namespace

Reminders::Reminders(const ReminderOptions &options) : m_options(options)
{}

// Throws on the first pair out of step. Suppose level 1 starts at 10 days and level 2 at 5. An
// order 7 days late gets level 2, and at 10 days it is due level 1. Level 1 would never go out,
// because a sent level 2 counts as a level not lower than it.
void Reminders::checkLevels()
{
    db::Query q;
    q.setSql(QString::fromUtf8(levelsOutOfStepSql));
    q.paramByName(QStringLiteral("EMPRESA")).setAsFloat(double(m_options.company));
    q.open();
    if (q.isEmpty())
        return;
    throw db::Error(
        QStringLiteral("os níveis de lembrete da empresa %1 não sobem junto com os dias de "
                       "atraso: o nível %2 começa com %3 dias e o nível %4 com %5; corrija "
                       "KORVA_MAT.LEMBRETE_NIVEL")
            .arg(q.field(0).asInteger())
            .arg(q.field(1).asInteger())
            .arg(q.field(2).asInteger())
            .arg(q.field(3).asInteger())
            .arg(q.field(4).asInteger()));
}

// checkLevels runs first, so a misconfigured company stops the whole run before any order is read.
QList<ReminderGroup> Reminders::due()
{
    checkLevels();
    db::Query q;
    q.setSql(QString::fromUtf8(dueSql));
    q.paramByName(QStringLiteral("EMPRESA")).setAsFloat(double(m_options.company));
    q.paramByName(QStringLiteral("FORNECEDOR")).setAsFloat(double(m_options.supplier));
    // Typed as a date so that asDate works and record's key and PREVISAO_REFERENCIA use the same
    // day.
    q.declareField(QStringLiteral("PROMESSA"), db::FieldType::Date);
    q.open();
    // each supplier's reminder, or a head office's for its suppliers together
    QList<ReminderGroup> groups;
    // The key is "company|supplier", or "company|M" followed by the head office CNPJ when the
    // suppliers go together. Suppliers sharing a head office land in one group, and the same
    // supplier under two companies lands in two.
    QHash<QString, int> byKey;
    QHash<int, QString> headOfficeOf; // group -> the head office's CNPJ
    for (q.first(); !q.eof(); q.next()) {
        const int company = int(q.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger());
        const int supplier = int(q.fieldByName(QStringLiteral("CODIGO_FORNECEDOR")).asInteger());
        // a blank head office CNPJ is no group
        const QString headOffice = text(q, "CGC_MATRIZ").trimmed();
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
        // The delay is read as a number and truncated to whole days.
        order.daysLate = int(q.fieldByName(QStringLiteral("ATRASO")).asFloat());
        order.promise = q.fieldByName(QStringLiteral("PROMESSA")).asDate();
        // True when any earlier row exists for this order, level and promise, whatever its
        // situation.
        order.retry = q.fieldByName(QStringLiteral("JA_TENTADO")).asInteger() > 0;
        order.supplierName = text(q, "NOME_FORNECEDOR");
        order.address = text(q, "E_MAIL").trimmed();
        order.entity = column(q, "ID_ENTIDADE");
        order.channel = text(q, "CANAL");
        order.subject = text(q, "ASSUNTO");
        order.text = text(q, "MENSAGEM");
        // The first row of a key opens its group. Groups keep the order in which their keys first
        // appear, which follows the statement's ordering by company and supplier.
        int index = byKey.value(key, -1);
        if (index < 0) {
            index = int(groups.size());
            byKey.insert(key, index);
            ReminderGroup g;
            g.company = company;
            groups << g;
            if (together)
                headOfficeOf.insert(index, headOffice);
        }
        groups[index].orders << order;
    }
    // a group goes to its head office (with anything due or not, switched off for its own
    // orders or not); without a head office that has an address, each supplier gets its own
    QList<ReminderGroup> out;
    for (int i = 0; i < groups.size(); ++i) {
        ReminderGroup &g = groups[i];
        // The head office is the supplier with the lowest code under that CNPJ, and it must have
        // an address. The recipient may then be a supplier with no orders of its own in the group.
        if (headOfficeOf.contains(i)) {
            db::Query head;
            head.setSql(QString::fromUtf8(headOfficeSql));
            head.paramByName(QStringLiteral("CGC")).setAsString(headOfficeOf.value(i));
            head.open();
            // With no head office row or a blank address the group falls through, to be split per
            // supplier below.
            if (!head.isEmpty() && !text(head, "E_MAIL").trimmed().isEmpty()) {
                g.recipient = int(head.field(0).asInteger());
                g.recipientName = text(head, "RAZAO_SOCIAL");
                g.address = text(head, "E_MAIL").trimmed();
                g.entity = column(head, "ID_ENTIDADE");
                out << finished(g);
                continue;
            }
        }
        // one reminder per supplier, each to itself with its own orders only
        QList<int> suppliers;
        for (const ReminderOrder &o : std::as_const(g.orders))
            if (!suppliers.contains(o.supplier))
                suppliers << o.supplier;
        for (int supplier : suppliers) {
            ReminderGroup own;
            own.company = g.company;
            for (const ReminderOrder &o : std::as_const(g.orders))
                if (o.supplier == supplier)
                    own.orders << o;
            own.recipient = supplier;
            // Every order of a supplier comes from the same supplier row, so the first one's name,
            // address and entity stand for all of them.
            own.recipientName = own.orders.first().supplierName;
            own.address = own.orders.first().address;
            own.entity = own.orders.first().entity;
            out << finished(own);
        }
    }
    return out;
}

// The suppliers of a reminder and, from its orders, the highest level due with its channel and
// texts.
ReminderGroup Reminders::finished(ReminderGroup group)
{
    // Level, channel and texts come from the first order with the highest level, since the test is
    // strict and ties keep the earlier order. Suppliers are listed once each, in order of first
    // appearance.
    for (const ReminderOrder &o : std::as_const(group.orders)) {
        if (!group.suppliers.contains(o.supplier))
            group.suppliers << o.supplier;
        if (o.level > group.level) {
            group.level = o.level;
            group.channel = o.channel;
            group.subject = o.subject;
            group.text = o.text;
        }
    }
    return group;
}

// The statement due() runs, with its :EMPRESA and :FORNECEDOR parameters left unbound.
QString Reminders::dueStatement()
{
    return QString::fromUtf8(dueSql);
}

// Rows left "P" by a handover that never got its final outcome, listed like "2024/15 nível 2" in
// year, order and level order.
QStringList Reminders::interrupted()
{
    // only the orders still owed: one received or written off since needs nobody's look
    db::Query q;
    q.setSql(QStringLiteral(R"(
SELECT /*PRG#1590*/ L.ANO_ORDEM_COMPRA, L.NUMERO_ORDEM_COMPRA, L.NIVEL
  FROM KORVA_MAT.LEMBRETE_ENVIO L
  JOIN KORVA_MAT.ORDEM_COMPRA O ON O.ANO_ORDEM_COMPRA = L.ANO_ORDEM_COMPRA
                               AND O.NUMERO_ORDEM_COMPRA = L.NUMERO_ORDEM_COMPRA
 WHERE L.SITUACAO = 'P' AND O.DATA_BAIXA IS NULL
   AND EXISTS (SELECT 1 FROM KORVA_MAT.ITEM_COMPRA I
                WHERE I.ANO_ORDEM_COMPRA = O.ANO_ORDEM_COMPRA
                  AND I.NUMERO_ORDEM_COMPRA = O.NUMERO_ORDEM_COMPRA
                  AND I.APROVADO = 1 AND I.QUANTIDADE > I.QUANTIDADE_RECEBIDA)
   AND (:EMPRESA = 0 OR L.CODIGO_EMPRESA = :EMPRESA)
   AND L.CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM KORVA.EMPRESAS_PERMITIDAS)
   AND (:FORNECEDOR = 0 OR L.CODIGO_FORNECEDOR = :FORNECEDOR)
 ORDER BY L.ANO_ORDEM_COMPRA, L.NUMERO_ORDEM_COMPRA, L.NIVEL)"));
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

// Settles every "P" row of the order, whatever its level or promise: "E" when it was sent, else
// "F" with the database user in the reason. The count it returns is 0 when nothing was pending.
int Reminders::resolve(int year, int number, bool sent)
{
    db::Transaction t(connection());
    db::Query q;
    q.setSql(QStringLiteral(
        "UPDATE /*PRG#1590*/ KORVA_MAT.LEMBRETE_ENVIO SET SITUACAO = :situacao, MOTIVO = :motivo "
        "WHERE ANO_ORDEM_COMPRA = :ano AND NUMERO_ORDEM_COMPRA = :numero AND SITUACAO = 'P'"));
    q.paramByName(QStringLiteral("situacao"))
        .setAsString(sent ? QStringLiteral("E") : QStringLiteral("F"));
    q.paramByName(QStringLiteral("motivo"))
        .setAsString(sent ? QString()
                          : QStringLiteral("envio interrompido; marcado como não enviado por ") +
                                GetDatabaseUser());
    q.paramByName(QStringLiteral("ano")).setAsInteger(year);
    q.paramByName(QStringLiteral("numero")).setAsInteger(number);
    const int rows = q.exec();
    t.commit();
    return rows;
}

// One line per reminder. Company 1 with suppliers 42 and 43 at level 2 and no address reads
// "empresa 1, fornecedor 42+43 <recipient>: nível 2 por e-mail para (sem e-mail): …". Any channel
// other than "N" is called e-mail.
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
    // Declared after queries, so the reports are destroyed before the queries they print, as
    // pendingDeliveriesReport requires.
    std::vector<std::unique_ptr<report::Report>> reports;
    QList<report::Report *> list;
    for (int supplier : group.suppliers) {
        // Only this supplier's order documents go into the value list. The query is opened before
        // the next pass clears the list again.
        ClearInClause(5);
        for (const ReminderOrder &o : group.orders)
            if (o.supplier == supplier)
                AddInClauseValue(5, o.document);
        auto orders = std::make_unique<db::Query>();
        orders->setSql(qrFornecedorSql());
        for (const char *date :
             {"DATA_BAIXA", "DATA_EMISSAO", "PREVISAO_ENTREGA", "PREVISAO_ENTREGA_ORIGINAL"})
            orders->declareField(QString::fromLatin1(date), db::FieldType::DateTime);
        // Only overdue orders that are not written off, across every material. A parameter the
        // statement lacks is skipped by findParam.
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
    // The fixed name matches the <LISTA_ANEXO> tag and the attachment name of the stored
    // notification.
    const QString path = QDir(folder).filePath(QStringLiteral("PENDENCIAS.PDF"));
    report::writePdf(list, path);
    return path;
}

// m_counted is emptied by send(), so the first record() of an attempt adds 1 to TENTATIVAS and
// later ones add 0. A mail written "P" at handover and then "E" in send() therefore counts one
// try; the next run's retry makes it 2.
void Reminders::record(const ReminderGroup &group, const QString &situation, const QString &reason)
{
    // one row per order, level and promise, written again by a retry; each attempt counts once
    for (const ReminderOrder &o : group.orders) {
        const QString key = QStringLiteral("%1/%2/%3/%4")
                                .arg(o.year)
                                .arg(o.number)
                                .arg(o.level)
                                .arg(o.promise.toString(Qt::ISODate));
        const bool counted = m_counted.contains(key);
        m_counted.insert(key);
        db::Query update;
        update.setSql(QStringLiteral(
            "UPDATE /*PRG#1590*/ KORVA_MAT.LEMBRETE_ENVIO SET SITUACAO = :situacao, MOTIVO = "
            ":motivo, DATA_ENVIO = sysdate(), DATA_REFERENCIA = trunc_date(sysdate()), CANAL = "
            ":canal, DESTINATARIO = :destinatario, TENTATIVAS = TENTATIVAS + :mais WHERE "
            "ANO_ORDEM_COMPRA = :ano AND NUMERO_ORDEM_COMPRA = :numero AND NIVEL = :nivel AND "
            "PREVISAO_REFERENCIA = :promessa"));
        db::Query insert;
        insert.setSql(QStringLiteral(
            "INSERT INTO /*PRG#1590*/ KORVA_MAT.LEMBRETE_ENVIO (ID_LEMBRETE_ENVIO, "
            "ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA, NIVEL, CODIGO_EMPRESA, CODIGO_FORNECEDOR, "
            "DATA_REFERENCIA, DATA_ENVIO, CANAL, DESTINATARIO, SITUACAO, MOTIVO, TENTATIVAS, "
            "PREVISAO_REFERENCIA) "
            "VALUES (nextval('korva_mat.sq_lembrete_envio'), :ano, :numero, :nivel, :empresa, "
            ":fornecedor, trunc_date(sysdate()), sysdate(), :canal, :destinatario, :situacao, "
            ":motivo, 1, :promessa)"));
        for (db::Query *q : {&update, &insert}) {
            q->paramByName(QStringLiteral("situacao")).setAsString(situation);
            // The reason is cut to 1000 characters; the rest is dropped.
            q->paramByName(QStringLiteral("motivo")).setAsString(reason.left(1000));
            q->paramByName(QStringLiteral("canal")).setAsString(group.channel);
            q->paramByName(QStringLiteral("destinatario")).setAsString(group.address);
            q->paramByName(QStringLiteral("ano")).setAsInteger(o.year);
            q->paramByName(QStringLiteral("numero")).setAsInteger(o.number);
            q->paramByName(QStringLiteral("nivel")).setAsInteger(o.level);
            q->paramByName(QStringLiteral("promessa")).setAsDate(o.promise);
        }
        update.paramByName(QStringLiteral("mais")).setAsInteger(counted ? 0 : 1);
        insert.paramByName(QStringLiteral("empresa")).setAsInteger(group.company);
        insert.paramByName(QStringLiteral("fornecedor")).setAsInteger(o.supplier);
        // The insert runs only when no row for this order, level and promise exists, and starts
        // TENTATIVAS at 1.
        if (update.exec() == 0)
            insert.exec();
    }
}

ReminderOutcome Reminders::sendMail(const ReminderGroup &group, const QString &pdf)
{
    const Company company = companyOf(group.company);
    QString password;
    // An account that authenticates needs a kept password, because nobody is there to type it.
    // Without one the reminder fails with a reason and no mail goes.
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
                     to = group.address.toUtf8(), subject = fillTags(tags, group.subject).toUtf8(),
                     file = pdf.toUtf8();
    QByteArray secret = password.toUtf8();
    const std::wstring body = fillTags(tags, group.text).toStdWString();
    // The attachment list ends with a null pointer, and only the one PDF is listed.
    const char *files[] = {file.constData(), nullptr};
    // "being sent" is recorded the moment the message is handed over (the server took the
    // envelope), so that a run that stops from then on never sends it twice, and one that stops
    // before leaves it to be tried again
    struct HandOver
    {
        // The context the callback receives through a void pointer: it is how the callback reaches
        // this object and the group, and how its failure comes back.
        Reminders *self;
        const ReminderGroup *group;
        QString failure;
    } handOver{this, &group, QString()};
    // Captures nothing, so it converts to the plain function pointer the library takes. No
    // exception leaves it: the message is kept in the context and 1 is returned instead.
    const auto recordBeingSent = [](void *context) -> int {
        auto *h = static_cast<HandOver *>(context);
        try {
            db::Transaction t(connection());
            h->self->record(*h->group, QStringLiteral("P"), QString());
            t.commit();
            return 0;
        } catch (const std::exception &e) {
            h->failure = QString::fromUtf8(e.what());
            return 1; // not recorded: not handed over
        }
    };
    const bool sent =
        EnviarComAviso(host.constData(), company.pop3, buyer.constData(), secret.constData(),
                       host.constData(), company.port, buyer.constData(), secret.constData(),
                       buyer.constData(), "", to.constData(), subject.constData(), files,
                       body.c_str(), company.authenticate, company.secure, "", 60, 1,
                       recordBeingSent, &handOver) == 1;
    // the password's copies go with the send
    secret.fill('\0');
    password.fill(QChar(u'\0'));
    // A "being sent" row that could not be written outweighs the library's result, and the
    // recording error becomes the reason.
    if (!handOver.failure.isEmpty())
        return {false, handOver.failure};
    // The library's last error explains a failure; a sent message carries no reason.
    return {sent, sent ? QString() : QString::fromUtf8(UltimoErro())};
}

ReminderOutcome Reminders::storeNotification(const ReminderGroup &group, const QString &pdf)
{
    // Company data is read before the file, so an unknown company throws before anything is
    // written.
    const Company company = companyOf(group.company);
    const QList<TTag> tags = tagsOf(group, company);
    QFile file(pdf);
    if (!file.open(QIODevice::ReadOnly))
        return {false, pdf + QStringLiteral(": ") + file.errorString()};
    const QByteArray content = file.readAll();
    // the notification, its attachment and the record of each order go together or not at all
    db::Transaction t(connection());
    // One sequence value serves as the notification's key and as the attachment's reference to it.
    const double id = NextSequenceValue(QStringLiteral("KORVA.SQ_NOTIFICACAO"));
    db::Query insert;
    insert.setSql(QStringLiteral(
        "INSERT INTO KORVA.NOTIFICACAO (ID_NOTIFICACAO, ID_PROCESSO_NOTIFICACAO, DATA_CRIACAO, "
        "USUARIO_CRIACAO, TIPO, REMETENTE, DESTINATARIO, ASSUNTO, MENSAGEM, ENVIADO, TABELA, "
        "CHAVE, CODIGO_EMPRESA) VALUES (:ID, 2, SYSDATE(), TRIM(DB_USER()), 'E', :REMETENTE, "
        ":DESTINATARIO, :ASSUNTO, :MENSAGEM, 0, 'KORVA_MAT.PROCESSO_COMPRA', :CHAVE, :EMPRESA)"));
    insert.paramByName(QStringLiteral("ID")).setAsFloat(id);
    // the buyer's address, else the purchasing notifications' own sender
    QString sender = company.buyer.trimmed();
    if (sender.isEmpty())
        sender = LookupValue(QStringLiteral("KORVA.PROCESSO_NOTIFICACAO"),
                             QStringLiteral("REMETENTE_DEFAULT"),
                             QStringLiteral("ID_PROCESSO_NOTIFICACAO"), QString(), 2)
                     .toString()
                     .trimmed();
    // Thrown inside the open transaction with nothing committed; send() catches it and records the
    // group as failed.
    if (sender.isEmpty())
        throw db::Error(QStringLiteral("a empresa %1 não tem e-mail de compras nem remetente "
                                       "padrão das notificações")
                            .arg(group.company));
    insert.paramByName(QStringLiteral("REMETENTE")).setAsString(sender);
    insert.paramByName(QStringLiteral("DESTINATARIO")).setAsString(group.address);
    // Only the first 255 characters of the filled subject are kept.
    insert.paramByName(QStringLiteral("ASSUNTO"))
        .setAsString(fillTags(tags, group.subject).left(255));
    insert.paramByName(QStringLiteral("MENSAGEM")).setAsString(fillTags(tags, group.text));
    // The supplier's entity as text; send() refuses channel "N" when it is blank.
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
    // Recorded as sent inside the same transaction, so the notification and its orders' rows
    // commit together. The second "E" that send() writes adds no further try.
    record(group, QStringLiteral("E"), QString());
    t.commit();
    return {true, QString()};
}

ReminderOutcome Reminders::send(const ReminderGroup &group)
{
    // Starting afresh makes this attempt add one try to each order, however many times record()
    // runs for it.
    m_counted.clear(); // a new attempt of each order
    ReminderOutcome outcome;
    try {
        if (group.address.isEmpty())
            throw db::Error(QStringLiteral("o fornecedor %1 não tem e-mail").arg(group.recipient));
        if (group.channel == QStringLiteral("N") && group.entity.toString().trimmed().isEmpty())
            throw db::Error(
                QStringLiteral("o fornecedor %1 não tem entidade cadastrada").arg(group.recipient));
        // The folder, and the PDF with it, are removed when the try block ends, after the mail or
        // notification has used the file.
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
