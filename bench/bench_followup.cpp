// The follow-up at the size of a real company: times the module's own statements through the
// data access layer, each with the same statement text through a bare QSqlQuery in the same
// run, on demo databases of the given scales and shapes of data, and the ratio of the largest to
// the smallest (cost per order must stay flat; cost must follow what is pending, not history).
//
//   bench_followup [--engine sqlite|postgresql] [--scales 10,100] [--history-years 1,10]
//                  [--cache DIR] [--url postgresql://user@host:port/db] [--rounds N]
//                  [--passes N] [--explain]
//
// Without --history-years the demo is the usual one (two years of orders, about half still
// owed); with it, each scale is built with those years of orders, all but the last months
// received or written off, and the ratio printed is the longest history's over the shortest's.
// F9 of every company and of one company is also timed against a hand-written single pass over
// every sent order and its lines (the "hand ms" column), so that a statement heavier than the
// plain answer shows. The write costs time each write with the triggers that keep the pending
// orders and the supplier totals ("module ms") and without them ("bare ms"), rolled back.
//
// The demo databases are built once and kept: SQLite ones in the cache folder (default
// ~/.cache/korva-bench), PostgreSQL ones as databases korva_bench_s<scale>[_h<years>] on the
// server of --url (default KORVA_TEST_PG; the password comes from KORVA_DB_PASSWORD or the URL of
// KORVA_TEST_PG). Targets at scale 100: all companies <= 2.5 s, one supplier <= 0.1 s, the
// detail window of the largest supplier <= 0.3 s, scale 100 / scale 10 <= 12; with history, 10
// years / 1 year <= 1.2 for F9 of every company, one supplier, the detail window, the report's
// query and the reminders' selection.
//
// With --passes N every database is measured N times in turn (1 year, 10 years, 1 year, ...) and
// each figure keeps its best pass: the host's load drifts over minutes, and a ratio between two
// databases timed one after the other would measure the drift. With two histories or more, the
// statements are also timed in turn on the shortest and the longest, one run on each per round,
// on connections of their own in each pass (the "in turn" table): the ratio least moved by the
// host.
#include "BenchSupport.h"
#include "ErpDatabase.h"

#include "followup/FollowUpSql.h"
#include "followup/Reminders.h"
#include "followup/U_Detalhe_Follow_Up.h"
#include "followup/U_Follow_Up.h"
#include "followup/U_Justificativa_Baixa_Ordem.h"
#include "framework/NumEdit.h"
#include "module/ModuleGlobals.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "platform/engines/Engine.h"
#include "platform/ui/DataControls.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

using namespace korva;

namespace {

struct Figure
{
    QString name;
    double layered = 0; // ms through the module
    double bare = 0;    // ms of the same statement text through QSqlQuery (0: none)
    double hand = 0;    // ms of a hand-written single pass of the same answer (0: none)
    int rows = 0;
};

// F9's answer written by hand as one pass: every sent order of the session's companies with its
// lines of grouped materials, grouped per order with its index factor, then per supplier.
const char *const handPrincipal = R"(
SELECT F.CODIGO_FORNECEDOR, F.RAZAO_SOCIAL, F.CIDADE, F.FONE, F.FAX,
       CASE WHEN COUNT(DISTINCT Y.NUMERO_PENDENTE) = 0 THEN NULL ELSE MIN(Y.PREVISAO_ENTREGA) END,
       COUNT(*), COUNT(DISTINCT Y.NUMERO_PENDENTE), SUM(Y.VALOR_TOTAL * Y.FATOR),
       ROUND(SUM(Y.PENDENTE * Y.FATOR), 2),
       ROUND(SUM(CASE WHEN Y.FAIXA = 0 THEN Y.PENDENTE * Y.FATOR END), 2),
       ROUND(SUM(CASE WHEN Y.FAIXA = 1 THEN Y.PENDENTE * Y.FATOR END), 2),
       ROUND(SUM(CASE WHEN Y.FAIXA = 2 THEN Y.PENDENTE * Y.FATOR END), 2),
       ROUND(SUM(CASE WHEN Y.FAIXA = 3 THEN Y.PENDENTE * Y.FATOR END), 2)
  FROM (SELECT O.CODIGO_FORNECEDOR, O.PREVISAO_ENTREGA, O.VALOR_TOTAL,
               CASE WHEN O.DATA_BAIXA IS NULL AND SUM(CASE WHEN I.APROVADO = 1
                         AND I.QUANTIDADE_RECEBIDA < I.QUANTIDADE THEN 1 ELSE 0 END) > 0
                    THEN O.NUMERO_ORDEM_COMPRA END NUMERO_PENDENTE,
               CASE WHEN O.DATA_BAIXA IS NULL THEN
                 SUM(CASE WHEN I.APROVADO = 1 AND I.QUANTIDADE_RECEBIDA < I.QUANTIDADE
                          THEN (I.QUANTIDADE - I.QUANTIDADE_RECEBIDA) * I.VALOR_UNITARIO
                               * (1 + I.PERCENTUAL_IPI / 100.0) END) END PENDENTE,
               CASE WHEN O.PREVISAO_ENTREGA IS NULL OR O.PREVISAO_ENTREGA >= trunc_date(sysdate())
                    THEN 0
                    WHEN O.PREVISAO_ENTREGA >= trunc_date(add_days(sysdate(), -7)) THEN 1
                    WHEN O.PREVISAO_ENTREGA >= trunc_date(add_days(sysdate(), -30)) THEN 2
                    ELSE 3 END FAIXA,
               COALESCE(valor_indice_futuro(O.CODIGO_INDICE,
                          pkg_ordem_compra_maior_data_pagamento(O.NUMERO_ORDEM_COMPRA,
                                                                O.ANO_ORDEM_COMPRA),
                          O.DATA_EMISSAO), 1) FATOR
          FROM KORVA_MAT.ORDEM_COMPRA O
          JOIN KORVA_MAT.ITEM_COMPRA I ON I.ANO_ORDEM_COMPRA = O.ANO_ORDEM_COMPRA
                                     AND I.NUMERO_ORDEM_COMPRA = O.NUMERO_ORDEM_COMPRA
          JOIN KORVA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = I.CODIGO_MATERIAL
          JOIN KORVA_MAT.GRUPO G ON G.CODIGO_FAMILIA = M.CODIGO_FAMILIA
                                AND G.CODIGO_GRUPO = M.CODIGO_GRUPO
         WHERE O.ENVIADA = 1 AND (:CODIGO_EMPRESA = 0 OR O.CODIGO_EMPRESA = :CODIGO_EMPRESA)
           AND O.CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM KORVA.EMPRESAS_PERMITIDAS)
         GROUP BY O.ANO_ORDEM_COMPRA, O.NUMERO_ORDEM_COMPRA, O.CODIGO_FORNECEDOR, O.CODIGO_INDICE,
                  O.DATA_EMISSAO, O.DATA_BAIXA, O.VALOR_TOTAL, O.PREVISAO_ENTREGA) Y
  JOIN KORVA_MAT.FORNECEDOR F ON F.CODIGO_FORNECEDOR = Y.CODIGO_FORNECEDOR
 GROUP BY F.CODIGO_FORNECEDOR, F.RAZAO_SOCIAL, F.CIDADE, F.FONE, F.FAX)";

// The statement through a bare QSqlQuery: its named parameters bound in order of appearance.
int runBare(QSqlDatabase &db, const QString &sql, const QVariantMap &params)
{
    const db::ParsedSql parsed = db::parseSql(sql);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!q.prepare(parsed.positional))
        throw db::Error(q.lastError().databaseText(), sql);
    for (const QString &name : parsed.occurrences) {
        QVariant v;
        for (auto it = params.begin(); it != params.end(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                v = it.value();
        q.addBindValue(v);
    }
    if (!q.exec())
        throw db::Error(q.lastError().databaseText(), sql);
    int rows = 0;
    const int columns = q.record().count();
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            (void)q.value(c);
        ++rows;
    }
    return rows;
}

int runLayered(const QString &sql, const QVariantMap &params)
{
    db::Query q;
    q.setSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.paramByName(it.key()).setAsFloat(it.value().toDouble());
    q.open();
    return q.recordCount();
}

// The plan the engine chose for a statement, printed (EXPLAIN ANALYZE on PostgreSQL, EXPLAIN
// QUERY PLAN on SQLite).
void explain(QSqlDatabase &db, const QString &name, const QString &sql, const QVariantMap &params)
{
    const bool pg = engines::kindOf(db) == engines::Kind::PostgreSQL;
    // the values as literals: PostgreSQL cannot prepare an EXPLAIN
    const db::ParsedSql parsed = db::parseSql(sql);
    QString text = parsed.positional;
    for (qsizetype i = parsed.occurrences.size() - 1; i >= 0; --i) {
        QVariant v;
        for (auto it = params.begin(); it != params.end(); ++it)
            if (it.key().compare(parsed.occurrences[i], Qt::CaseInsensitive) == 0)
                v = it.value();
        text.replace(parsed.markers[i], 1, db::textForSql(v));
    }
    QSqlQuery q(db);
    if (!q.exec((pg ? "EXPLAIN ANALYZE " : "EXPLAIN QUERY PLAN ") + text))
        throw db::Error(q.lastError().databaseText(), text);
    std::printf("---- %s\n", qPrintable(name));
    while (q.next())
        std::printf("%s\n", qPrintable(q.value(pg ? 0 : 3).toString()));
}

bool explaining = false;

// Every company's follow-up as a buyer of every company (a login of the buyers' role, the
// server's row-level security in force), against the same statement as the database's owner.
Figure asBuyer(QSqlDatabase &owner, const QString &sql, const QVariantMap &params, int rounds)
{
    const QString name = QStringLiteral("bench_comprador");
    const QString password = QUuid::createUuid().toString(QUuid::Id128);
    engines::exec(owner, QStringLiteral("DELETE FROM korva.usuario_empresa WHERE username = '%1'")
                             .arg(name.toUpper()));
    engines::exec(
        owner,
        QStringLiteral("DELETE FROM korva.usuario WHERE username = '%1'").arg(name.toUpper()));
    engines::exec(owner, QStringLiteral("DROP ROLE IF EXISTS ") + name);
    QList<int> companies;
    QSqlQuery q(owner);
    q.exec(QStringLiteral("SELECT codigo_empresa FROM korva_fis.empresa"));
    while (q.next())
        companies << q.value(0).toInt();
    q.finish();
    erpdb::addUser(owner, {name, QString(), companies, erpdb::UserKind::Buyer, password});
    engines::Target target;
    target.kind = engines::Kind::PostgreSQL;
    target.host = owner.hostName();
    target.port = owner.port();
    target.database = owner.databaseName();
    target.user = name;
    target.password = password;
    Figure f;
    f.name = QStringLiteral("Q_Principal all companies, as a buyer");
    {
        QSqlDatabase buyer = engines::open(target, QStringLiteral("bench-buyer"));
        db::Connection connection("Data_Base");
        connection.attach(&buyer);
        engines::exec(buyer, "SELECT pkg_korva_set_empresa(1) FROM dual");
        if (explaining)
            explain(buyer, f.name, sql, params);
        f.layered = bench::best(rounds, [&] { f.rows = runLayered(sql, params); });
        f.bare = bench::best(rounds, [&] { runBare(buyer, sql, params); });
        connection.detach();
    }
    engines::close(QStringLiteral("bench-buyer"));
    erpdb::removeUser(owner, name);
    return f;
}

// What keeping the pending orders and the supplier totals costs each kind of write: the write
// with the triggers ("module") and without them ("bare"), each round rolled back.
QList<Figure> writeCosts(QSqlDatabase &db, int largest, int rounds)
{
    const engines::Kind kind = engines::kindOf(db);
    QSqlQuery q(db);
    // an owed line of a pending order of the largest supplier, and a line of a pending order
    // of a dollar order (whose index value moves its factor)
    if (!q.exec(QString("SELECT I.ID_ITEM_COMPRA, I.ANO_ORDEM_COMPRA, I.NUMERO_ORDEM_COMPRA FROM "
                        "KORVA_MAT.ORDEM_COMPRA_PENDENTE P JOIN KORVA_MAT.ITEM_COMPRA I ON "
                        "I.ANO_ORDEM_COMPRA = P.ANO_ORDEM_COMPRA AND I.NUMERO_ORDEM_COMPRA = "
                        "P.NUMERO_ORDEM_COMPRA WHERE P.CODIGO_FORNECEDOR = %1 AND I.APROVADO = 1 "
                        "AND I.QUANTIDADE_RECEBIDA < I.QUANTIDADE ORDER BY 2, 3, 1 LIMIT 1")
                    .arg(largest)) ||
        !q.next())
        return {};
    const QString line = q.value(0).toString();
    const QString order = QString("ANO_ORDEM_COMPRA = %1 AND NUMERO_ORDEM_COMPRA = %2")
                              .arg(q.value(1).toString(), q.value(2).toString());
    q.finish();
    const QString day = bench::scalar(db, "SELECT MAX(DATA) FROM KORVA_FIN.INDICE_VALOR WHERE "
                                          "CODIGO_INDICE = 2")
                            .toDate()
                            .addDays(1)
                            .toString(Qt::ISODate);
    const QList<std::pair<QString, QStringList>> writes{
        {"write: a receipt completing a line",
         {"UPDATE KORVA_MAT.ITEM_COMPRA SET QUANTIDADE_RECEBIDA = QUANTIDADE WHERE "
          "ID_ITEM_COMPRA = " +
          line}},
        {"write: an order written off",
         {"UPDATE KORVA_MAT.ORDEM_COMPRA SET DATA_BAIXA = '2026-01-05', USUARIO_BAIXA = 'BENCH', "
          "JUSTIFICATIVA_BAIXA = 'BENCH' WHERE " +
          order}},
        {"write: a line amended with its order",
         {"UPDATE KORVA_MAT.ITEM_COMPRA SET QUANTIDADE = QUANTIDADE + 1, VALOR_TOTAL = VALOR_TOTAL "
          "+ VALOR_UNITARIO WHERE ID_ITEM_COMPRA = " +
              line,
          "UPDATE KORVA_MAT.ORDEM_COMPRA SET VALOR_TOTAL = VALOR_TOTAL + 1 WHERE " + order}},
        {"write: the dollar's value of a new day",
         {"INSERT INTO KORVA_FIN.INDICE_VALOR (CODIGO_INDICE, DATA, VALOR) VALUES (2, '" + day +
          "', 5.5)"}},
    };
    QList<Figure> out;
    for (const auto &[name, statements] : writes) {
        Figure f;
        f.name = name;
        f.rows = 1;
        for (const bool kept : {true, false}) {
            engines::exec(db, "BEGIN");
            if (!kept)
                for (const QString &drop : erpdb::dropPendingTotalsTriggers(kind))
                    engines::exec(db, drop);
            const double ms = bench::best(rounds, [&] {
                engines::exec(db, "SAVEPOINT bench_write");
                for (const QString &sql : statements)
                    engines::exec(db, sql);
                engines::exec(db, "ROLLBACK TO SAVEPOINT bench_write");
            });
            engines::exec(db, "ROLLBACK");
            (kept ? f.layered : f.bare) = ms;
        }
        out << f;
    }
    return out;
}

// The supplier who owes the most orders (whatever its history).
int largestSupplier(QSqlDatabase &db)
{
    return bench::scalar(db, "SELECT codigo_fornecedor FROM korva_mat.ordem_compra_pendente GROUP "
                             "BY codigo_fornecedor ORDER BY count(*) DESC, codigo_fornecedor "
                             "LIMIT 1")
        .toInt();
}

struct Statement
{
    QString name;
    QString sql;
    QVariantMap params;
    QString hand; // a hand-written single pass of the same answer (empty: none)
};

// The module's statements as the windows run them: F9 in its shapes, the detail window's, the
// report's and the reminders' selection, for the largest supplier, one with a head office and a
// material the largest buys.
QList<Statement> statementsOf(QSqlDatabase &db, int largest)
{
    const int branch =
        bench::scalar(db, "SELECT min(codigo_fornecedor) FROM korva_mat.fornecedor WHERE "
                          "cgc_matriz IS NOT NULL AND cgc_matriz <> cgc")
            .toInt();
    const int material =
        bench::scalar(db,
                      QString("SELECT min(i.codigo_material) FROM korva_mat.item_compra i JOIN "
                              "korva_mat.ordem_compra o ON o.ano_ordem_compra = i.ano_ordem_compra "
                              "AND o.numero_ordem_compra = i.numero_ordem_compra WHERE "
                              "o.codigo_fornecedor = %1")
                          .arg(largest))
            .toInt();
    const QString principal = followup::principalSql().join('\n');
    auto principalParams = [](double company, double supplier, double matriz, double mat) {
        return QVariantMap{{"CODIGO_EMPRESA", company},
                           {"FORNECEDOR", supplier},
                           {"MATRIZ", matriz},
                           {"MATERIAL", mat}};
    };
    const QString hand = QString::fromUtf8(handPrincipal);
    auto supplierParams = [&](int writtenOff) {
        return QVariantMap{{"FORNECEDOR", largest}, {"CODIGO_EMPRESA", 0},
                           {"CODIGO_MATERIAL", 0},  {"ABERTO", 1},
                           {"VENCIDO", 1},          {"BAIXADOS", writtenOff}};
    };
    QSqlQuery first(db);
    // the first order it still owes (the same one whatever the years behind it)
    first.exec(QString("SELECT ano_ordem_compra, numero_ordem_compra FROM "
                       "korva_mat.ordem_compra_pendente WHERE codigo_fornecedor = %1 ORDER BY 1, "
                       "2 LIMIT 1")
                   .arg(largest));
    first.next();
    const QVariant year = first.value(0), number = first.value(1);
    first.finish();
    return {
        {"Q_Principal all companies", principal, principalParams(0, 0, 0, 0), hand},
        {"Q_Principal one company", principal, principalParams(1, 0, 0, 0), hand},
        {"Q_Principal one supplier", principal, principalParams(0, largest, 0, 0), {}},
        {"Q_Principal head-office group", principal, principalParams(0, branch, 1, 0), {}},
        {"Q_Principal with a material", principal, principalParams(0, 0, 0, material), {}},
        {"Q_Fornecedor largest supplier",
         followup::fornecedorSql().join('\n'),
         supplierParams(0),
         {}},
        // the written-off and received orders are history itself: this one grows with it
        {"Q_Fornecedor with written-off",
         followup::fornecedorSql().join('\n'),
         supplierParams(1),
         {}},
        {"Q_Materiais an order of it",
         followup::materiaisSql().join('\n'),
         {{"ANO_COMPRA", year},
          {"ORDEM_COMPRA", number},
          {"VALOR_CONVERSAO", 1.0},
          {"CODIGO_MATERIAL", 0}},
         {}},
        {"pending orders report, every supplier",
         followup::sinteticoSql().join('\n'),
         {{"CODIGO_EMPRESA", 0}, {"FORNECEDOR", 0}, {"SITUACAO", 2}},
         {}},
        {"reminders' selection",
         followup::Reminders::dueStatement(),
         {{"EMPRESA", 0}, {"FORNECEDOR", 0}},
         {}},
    };
}

// The session a buyer of company 1 has.
void startSession(QSqlDatabase &db)
{
    engines::exec(db, "SELECT pkg_korva_set_empresa(1) FROM dual");
    engines::exec(db, "SELECT set_nls_parameters() FROM dual");
}

QList<Figure> measure(QSqlDatabase &db, int rounds)
{
    QList<Figure> figures;
    db::Connection connection("Data_Base");
    connection.attach(&db);
    startSession(db);
    const int largest = largestSupplier(db);
    const QList<Statement> statements = statementsOf(db, largest);
    for (const Statement &s : statements) {
        if (explaining)
            explain(db, s.name, s.sql, s.params);
        Figure f;
        f.name = s.name;
        f.layered = bench::best(rounds, [&] { f.rows = runLayered(s.sql, s.params); });
        f.bare = bench::best(rounds, [&] { runBare(db, s.sql, s.params); });
        if (!s.hand.isEmpty())
            f.hand = bench::best(rounds, [&] { runBare(db, s.hand, s.params); });
        figures << f;
    }

    // the windows: the detail window opened for the largest supplier, and a write-off
    module::startUp();
    module::synchronise(&db);
    {
        TF_Follow_Up window;
        F_Follow_Up = &window;
        window.Q_Empresa->open(); // the companies the box offers, "<Todos>" (0) among them
        window.DBLookupComboBox1->setKeyValue(0);
        window.Edit1->setText(QString::number(largest));
        window.b_executaClick();
        // as it opens: the open and overdue orders
        Figure open;
        open.name = "detail window of the largest supplier";
        open.layered = bench::best(rounds, [&] {
            TF_Detalhe_Follow_up detail(&window);
            detail.readOrders();
            detail.cxGrid3DBTableView1FocusedRecordChanged();
            open.rows = detail.Q_Fornecedor->recordCount();
        });
        open.bare = figures[5].bare + figures[7].bare;
        figures << open;

        // the write-off commits: the order and its notes are put back after each round
        TF_Detalhe_Follow_up detail(&window);
        detail.readOrders();
        db::Query &orders = *detail.Q_Fornecedor;
        const qint64 orderYear = orders.fieldByName("ANO_ORDEM_COMPRA").asInteger();
        const qint64 orderNumber = orders.fieldByName("NUMERO_ORDEM_COMPRA").asInteger();
        const QString key = QString("ano_ordem_compra = %1 AND numero_ordem_compra = %2")
                                .arg(orderYear)
                                .arg(orderNumber);
        QSqlQuery saved(db);
        saved.exec("SELECT situacao_redespacho FROM korva_mat.ordem_compra WHERE " + key);
        saved.next();
        const QString situation = saved.isNull(0) ? "NULL" : "'" + saved.value(0).toString() + "'";
        saved.finish();
        QStringList restoreNotes;
        saved.exec("SELECT n.sequencial_nota_entrada, n.situacao FROM korva_mat.nota_entrada n "
                   "JOIN korva_mat.ordem_compra_entregue e ON e.sequencial_nota_entrada = "
                   "n.sequencial_nota_entrada WHERE e." +
                   key.split(" AND ").join(" AND e."));
        while (saved.next())
            restoreNotes << QString("UPDATE korva_mat.nota_entrada SET situacao = '%1', "
                                    "usuario_baixa_divergencia = NULL, data_baixa_divergencia = "
                                    "NULL, justificativa_baixa_divergen = NULL WHERE "
                                    "sequencial_nota_entrada = %2")
                                .arg(saved.value(1).toString())
                                .arg(saved.value(0).toInt());
        saved.finish();
        Figure writeOff;
        writeOff.name = "write-off of an order";
        writeOff.layered = bench::best(rounds, [&] {
            TF_Justificativa_Baixa_Ordem dialog(&detail);
            dialog.Edit1->setText("BENCH");
            dialog.B_OKClick();
            writeOff.rows = 1;
            engines::exec(db, "UPDATE korva_mat.ordem_compra SET data_baixa = NULL, usuario_baixa "
                              "= NULL, justificativa_baixa = NULL, situacao_redespacho = " +
                                  situation + " WHERE " + key);
            for (const QString &sql : restoreNotes)
                engines::exec(db, sql);
            detail.readOrders(); // the order written off and back is listed again
            for (orders.first(); !orders.eof(); orders.next())
                if (orders.fieldByName("ANO_ORDEM_COMPRA").asInteger() == orderYear &&
                    orders.fieldByName("NUMERO_ORDEM_COMPRA").asInteger() == orderNumber)
                    break;
        });
        figures << writeOff;

        // the promised date typed in place: checked against the row as stored, then written
        // (with the history and the delivery summary its triggers keep)
        const QDateTime promised = orders.fieldByName("PREVISAO_ENTREGA").asDateTime();
        const QDateTime base = promised.isValid() ? promised : QDateTime(QDate(2027, 1, 4), {});
        int moved = 0;
        Figure promise;
        promise.name = "promised date written (checked)";
        promise.layered = bench::best(rounds, [&] {
            orders.edit();
            orders.fieldByName("PREVISAO_ENTREGA").setValue(base.addDays(++moved));
            orders.post();
            promise.rows = 1;
        });
        figures << promise;
        orders.edit();
        orders.fieldByName("PREVISAO_ENTREGA").setValue(promised);
        orders.post();
        F_Follow_Up = nullptr;
    }
    module::finish();
    connection.detach();
    figures << writeCosts(db, largest, rounds);
    if (engines::kindOf(db) == engines::Kind::PostgreSQL)
        figures << asBuyer(db, statements[0].sql, statements[0].params, rounds);
    return figures;
}

// The statements on two databases timed in turn, one run on each per round, each keeping its
// fastest: both see the same moments of the host's load, so their ratio is the data's alone.
struct InTurn
{
    QString name;
    double shorter = 0; // ms on the shorter history
    double longer = 0;  // ms on the longer one
};

QList<InTurn> inTurn(QSqlDatabase &small, QSqlDatabase &large, int rounds)
{
    startSession(small);
    startSession(large);
    const QList<Statement> a = statementsOf(small, largestSupplier(small));
    const QList<Statement> b = statementsOf(large, largestSupplier(large));
    QList<InTurn> out;
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i) {
        InTurn t{a[i].name};
        for (int r = 0; r < rounds; ++r)
            for (const bool longer : {false, true}) {
                QElapsedTimer timer;
                timer.start();
                if (longer)
                    runBare(large, b[i].sql, b[i].params);
                else
                    runBare(small, a[i].sql, a[i].params);
                const double ms = double(timer.nsecsElapsed()) / 1e6;
                double &kept = longer ? t.longer : t.shorter;
                if (r == 0 || ms < kept)
                    kept = ms;
            }
        out << t;
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("The follow-up's statements at real sizes.");
    parser.addHelpOption();
    bench::addDatabaseOptions(parser);
    parser.addOption({"rounds", "Runs per figure (the best is kept).", "n", "3"});
    parser.addOption({"passes",
                      "Measures every database this many times in turn, keeping each figure's "
                      "best pass.",
                      "n", "1"});
    parser.addOption({"explain", "Print the engine's plan of each statement."});
    parser.addOption({"history-years",
                      "Years of orders behind the pending ones, comma separated "
                      "(default: the usual demo).",
                      "list"});
    parser.process(app);
    const bench::Databases databases = bench::databaseOptions(parser, "bench_followup");
    if (!databases.ok)
        return 2;
    const QString engine = databases.engine;
    const int rounds = parser.value("rounds").toInt();
    const int passes = std::max(1, parser.value("passes").toInt());
    explaining = parser.isSet("explain");
    QList<int> histories;
    for (const QString &y : parser.value("history-years").split(u',', Qt::SkipEmptyParts))
        histories << y.toInt();
    if (histories.isEmpty())
        histories << 0;
    // per scale, per years of history: the best of every pass, and what the table's title says
    std::map<int, std::map<int, QList<Figure>>> results;
    std::map<int, std::map<int, QString>> titles;
    std::map<int, QList<InTurn>> inTurnResults; // per scale, the best of every pass
    auto ratio = [](double a, double b) {
        return b > 0 ? QString::number(a / b, 'f', 2) : QStringLiteral("-");
    };
    auto print = [&](const QString &title, const QList<Figure> &figures) {
        std::printf("\n%s\n", qPrintable(title));
        std::printf("%-40s %10s %10s %7s %10s %7s %7s\n", "", "module ms", "bare ms", "ratio",
                    "hand ms", "vs hand", "rows");
        for (const Figure &f : figures)
            std::printf("%-40s %10.1f %10.1f %7s %10s %7s %7d\n", qPrintable(f.name), f.layered,
                        f.bare, qPrintable(ratio(f.layered, f.bare)),
                        f.hand > 0 ? qPrintable(QString::number(f.hand, 'f', 1)) : "-",
                        qPrintable(ratio(f.layered, f.hand)), f.rows);
        std::fflush(stdout);
    };
    auto keepBest = [](QList<Figure> &best, const QList<Figure> &pass) {
        if (best.isEmpty()) {
            best = pass;
            return;
        }
        auto lower = [](double &kept, double now) {
            if (now > 0 && (kept <= 0 || now < kept))
                kept = now;
        };
        for (int i = 0; i < best.size() && i < pass.size(); ++i) {
            lower(best[i].layered, pass[i].layered);
            lower(best[i].bare, pass[i].bare);
            lower(best[i].hand, pass[i].hand);
        }
    };
    try {
        for (int pass = 1; pass <= passes; ++pass) {
            for (const int scale : databases.scales) {
                for (const int years : histories) {
                    const QString name = QString("bench-%1-%2").arg(scale).arg(years);
                    {
                        QSqlDatabase db = bench::demoDatabase(databases, scale, name, years);
                        const int orders =
                            bench::scalar(db, "SELECT count(*) FROM korva_mat.ordem_compra")
                                .toInt();
                        const int items =
                            bench::scalar(db, "SELECT count(*) FROM korva_mat.item_compra").toInt();
                        const int pending =
                            bench::scalar(db,
                                          "SELECT count(*) FROM korva_mat.ordem_compra_pendente")
                                .toInt();
                        titles[scale][years] =
                            QString("%1, scale %2%3: %4 orders (%5 still owed), %6 item lines")
                                .arg(engine)
                                .arg(scale)
                                .arg(years > 0 ? QString(", %1 years of history").arg(years)
                                               : QString())
                                .arg(orders)
                                .arg(pending)
                                .arg(items);
                        const QList<Figure> figures = measure(db, rounds);
                        print(titles[scale][years] +
                                  (passes > 1 ? QString(" (pass %1 of %2)").arg(pass).arg(passes)
                                              : QString()),
                              figures);
                        keepBest(results[scale][years], figures);
                    }
                    engines::close(name);
                }
                const auto [shorter, longer] =
                    std::minmax_element(histories.begin(), histories.end());
                if (*shorter != *longer) {
                    const QString smallName = QString("bench-%1-%2-turn").arg(scale).arg(*shorter);
                    const QString largeName = QString("bench-%1-%2-turn").arg(scale).arg(*longer);
                    {
                        QSqlDatabase small =
                            bench::demoDatabase(databases, scale, smallName, *shorter);
                        QSqlDatabase large =
                            bench::demoDatabase(databases, scale, largeName, *longer);
                        const QList<InTurn> turns = inTurn(small, large, rounds);
                        QList<InTurn> &kept = inTurnResults[scale];
                        if (kept.isEmpty())
                            kept = turns;
                        for (qsizetype i = 0; i < kept.size() && i < turns.size(); ++i) {
                            kept[i].shorter = std::min(kept[i].shorter, turns[i].shorter);
                            kept[i].longer = std::min(kept[i].longer, turns[i].longer);
                        }
                    }
                    engines::close(smallName);
                    engines::close(largeName);
                }
            }
        }
    } catch (const db::Error &e) {
        std::fprintf(stderr, "bench_followup: %s\n", qPrintable(e.technicalText().left(2000)));
        return 1;
    }
    if (passes > 1)
        for (const auto &[scale, byYears] : results)
            for (const auto &[years, figures] : byYears)
                print(titles[scale][years] + QString(" (best of %1 passes)").arg(passes), figures);
    auto compare = [](const QList<Figure> &small, const QList<Figure> &large, const QString &what) {
        std::printf("\n%s:\n", qPrintable(what));
        for (int i = 0; i < small.size() && i < large.size(); ++i)
            std::printf("%-40s %7.2f\n", qPrintable(large[i].name),
                        small[i].layered > 0 ? large[i].layered / small[i].layered : 0.0);
    };
    if (histories.size() >= 2)
        for (const auto &[scale, byYears] : results)
            compare(byYears.begin()->second, byYears.rbegin()->second,
                    QString("scale %1, %2 years / %3 year(s) of history (cost follows what is "
                            "pending)")
                        .arg(scale)
                        .arg(byYears.rbegin()->first)
                        .arg(byYears.begin()->first));
    for (const auto &[scale, turns] : inTurnResults) {
        std::printf("\nscale %d, the statements timed in turn on %d and %d years of history (bare "
                    "ms)\n%-40s %10s %10s %7s\n",
                    scale, *std::min_element(histories.begin(), histories.end()),
                    *std::max_element(histories.begin(), histories.end()), "", "shorter", "longer",
                    "ratio");
        for (const InTurn &t : turns)
            std::printf("%-40s %10.1f %10.1f %7.2f\n", qPrintable(t.name), t.shorter, t.longer,
                        t.longer / t.shorter);
    }
    if (results.size() >= 2)
        for (const int years : histories)
            compare(results.begin()->second[years], results.rbegin()->second[years],
                    QString("scale %1 / scale %2 (cost per order is flat up to %3)")
                        .arg(results.rbegin()->first)
                        .arg(results.begin()->first)
                        .arg(results.rbegin()->first / results.begin()->first));
    return 0;
}
