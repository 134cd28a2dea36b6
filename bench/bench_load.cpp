// bench_load: many buyers on one PostgreSQL server. N sessions (processes of their own, as the
// buyers' desktops are) run rounds of what a buyer does against the scale-10 demo: the
// follow-up query, a supplier's details, a changed promised date and follow-up note, an amended
// item line with its order's total, an order written off and back. They share a few "hot"
// orders so that they get in each other's way. Afterwards:
//   - no lost update: per order and column, the stored value is the last accepted change's;
//   - no blind overwrite: each accepted change was made over the last accepted value;
//   - what a buyer can leave half-written: hot orders whose total is not the sum of their lines
//     (the line and the header are saved apart, as the windows save them), told;
//   - no session left hanging (every session ended; the server has no waiting one);
//   - latency p50/p95/p99 per action.
// With --restart CMD the server is restarted once, halfway: every session reconnects and
// repeats its action, or reports.
//   bench_load --url postgresql://user:pw@host:port/db [--sessions 20] [--rounds 8]
//              [--scale 10] [--restart "bash scripts/pg restart DIR" | --terminate]
#include "BenchSupport.h"

#include "ErpDatabase.h"
#include "amendment/AmendmentCommon.h"
#include "followup/FollowUpSql.h"
#include "followup/OrderWriteOff.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/engines/Engine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

using namespace korva;

namespace {

constexpr int kHotOrders = 6;

// the orders the sessions share: orders of company 1 with lines, the first by supplier (chosen
// once by the controller and handed to the sessions)
QList<QPair<int, int>> hotOrders(QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.exec(
        QStringLiteral(
            "SELECT o.ano_ordem_compra, o.numero_ordem_compra FROM korva_mat.ordem_compra o WHERE "
            "o.codigo_empresa = 1 AND EXISTS (SELECT 1 FROM "
            "korva_mat.item_compra i WHERE i.ano_ordem_compra = o.ano_ordem_compra AND "
            "i.numero_ordem_compra = o.numero_ordem_compra) ORDER BY o.codigo_fornecedor, 1, 2 "
            "LIMIT %1")
            .arg(kHotOrders));
    QList<QPair<int, int>> orders;
    while (q.next())
        orders << qMakePair(q.value(0).toInt(), q.value(1).toInt());
    return orders;
}

QString key(int year, int number)
{
    return QStringLiteral("%1/%2").arg(year).arg(number);
}

// ---- one session ----------------------------------------------------------------------------

class Session
{
public:
    Session(int id, QFile &log, const QList<QPair<int, int>> &hot)
        : m_id(id), m_log(&log), m_hot(hot), m_random(quint32(1000 + id))
    {}

    void round(int r)
    {
        m_round = r;
        QList<int> actions{0, 1, 2, 3, 4, 5};
        std::shuffle(actions.begin(), actions.end(), m_random);
        for (int a : actions)
            act(a);
    }

private:
    static constexpr const char *kNames[] = {"consulta",   "detalhe", "previsao",
                                             "observacao", "item",    "baixa"};

    // a buyer's action: a lost connection is reconnected and the action repeated once
    void act(int action)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            QElapsedTimer t;
            t.start();
            m_pending.clear();
            m_outcome.clear();
            m_thought = 0;
            QString status = QStringLiteral("ok");
            try {
                run(action);
                if (!m_outcome.isEmpty())
                    status = m_outcome;
            } catch (const db::Conflict &) {
                status = QStringLiteral("recusada");
            } catch (const db::ConnectionLost &) {
                // whatever this transaction wrote is uncertain only at its commit
                write(kNames[action], QStringLiteral("perdida"), t.elapsed() - m_thought);
                if (!reconnect())
                    return;
                continue;
            } catch (const db::Busy &) {
                status = QStringLiteral("ocupada");
            } catch (const db::Error &e) {
                // a rule of the order's rows the database holds (a line lowered under its
                // planned deliveries, say) refused the write: told, nothing stored
                if (e.message().contains(QStringLiteral("KORVA-201")))
                    status = QStringLiteral("regra");
                else
                    status = QStringLiteral("erro:") +
                             (e.nativeCode().isEmpty() ? e.message().left(40) : e.nativeCode());
            }
            write(kNames[action], status, t.elapsed() - m_thought);
            return;
        }
    }

    bool reconnect()
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            try {
                db::Connection::byName(QStringLiteral("Data_Base")).reconnect();
                write("reconexao", QStringLiteral("ok"), waited.elapsed());
                return true;
            } catch (const db::Error &) {
                QThread::msleep(250);
            }
        }
        write("reconexao", QStringLiteral("reportada"), waited.elapsed());
        return false;
    }

    void write(const char *action, const QString &status, qint64 ms)
    {
        QTextStream out(m_log);
        out << action << '\t' << status << '\t' << ms;
        // the changes this action committed, with the moment before their commit
        for (const QString &change : std::as_const(m_pending))
            out << '\t' << change;
        out << '\n';
        out.flush();
        m_log->flush();
        m_pending.clear(); // logged once, with the line of the action that made them
    }

    // a buyer's pause between steps
    // (not counted in the action's time: the system's answer is what is measured)
    void think()
    {
        const int ms = m_random.bounded(m_thinkMin, m_thinkMax + 1);
        QThread::msleep(ms);
        m_thought += ms;
    }

public:
    void setThinkTime(int minMs, int maxMs)
    {
        m_thinkMin = std::max(0, minMs);
        m_thinkMax = std::max(m_thinkMin, maxMs);
    }

private:
    qint64 m_thought = 0;
    int m_thinkMin = 5;
    int m_thinkMax = 40;
    QPair<int, int> pick() { return m_hot[int(m_random.bounded(qsizetype(m_hot.size())))]; }

    void run(int action)
    {
        switch (action) {
        case 0:
            return query();
        case 1:
            return details();
        case 2:
        case 3:
            return promise(action == 2);
        case 4:
            return amendItem();
        default:
            return writeOffAndBack();
        }
    }

    void query()
    {
        db::Query q;
        q.setSql(followup::principalSql());
        for (const char *p : {"CODIGO_EMPRESA", "FORNECEDOR", "MATRIZ", "MATERIAL"})
            q.paramByName(QString::fromLatin1(p)).setAsFloat(0);
        q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(1);
        q.open();
    }

    int supplierOf(QPair<int, int> order)
    {
        db::Query q;
        q.setSql(QStringLiteral("SELECT codigo_fornecedor FROM korva_mat.ordem_compra WHERE "
                                "ano_ordem_compra = :a AND numero_ordem_compra = :n"));
        q.paramByName(QStringLiteral("a")).setAsInteger(order.first);
        q.paramByName(QStringLiteral("n")).setAsInteger(order.second);
        q.open();
        return int(q.field(0).asInteger());
    }

    void openDetails(db::Query &q, int supplier)
    {
        q.setSql(followup::fornecedorSql());
        q.declareField(QStringLiteral("PREVISAO_ENTREGA"), db::FieldType::DateTime);
        q.paramByName(QStringLiteral("FORNECEDOR")).setAsFloat(supplier);
        q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(0);
        q.paramByName(QStringLiteral("CODIGO_MATERIAL")).setAsFloat(0);
        for (const char *p : {"ABERTO", "VENCIDO", "BAIXADOS"})
            q.paramByName(QString::fromLatin1(p)).setAsFloat(1);
        q.open();
    }

    void details()
    {
        db::Query q;
        openDetails(q, supplierOf(pick()));
    }

    // the detail window's in-place edit of the promised date or the note
    void promise(bool date)
    {
        const QPair<int, int> order = pick();
        db::Query q;
        db::UpdateSql update;
        update.modifySql = followup::fornecedorModifySql();
        q.setUpdateObject(&update);
        openDetails(q, supplierOf(order));
        for (q.first(); !q.eof(); q.next())
            if (q.fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asInteger() == order.first &&
                q.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asInteger() == order.second)
                break;
        if (q.eof())
            return; // written off meanwhile: not in the list
        think();
        // the value this change is made over: a change accepted over anything but the last
        // accepted value overwrote another's blindly
        const QString read = date ? q.fieldByName(QStringLiteral("PREVISAO_ENTREGA"))
                                        .asDateTime()
                                        .date()
                                        .toString(Qt::ISODate)
                                  : q.fieldByName(QStringLiteral("OBSERVACAO_FOLLOWUP")).asString();
        db::Transaction transaction(db::Connection::byName(QStringLiteral("Data_Base")));
        q.edit();
        QString column, value;
        if (date) {
            const QDate when = QDate(2027, 1, 1).addDays(m_random.bounded(365));
            q.fieldByName(QStringLiteral("PREVISAO_ENTREGA")).setValue(QDateTime(when, {}));
            column = QStringLiteral("PREVISAO_ENTREGA");
            value = when.toString(Qt::ISODate);
        } else {
            value = QStringLiteral("s%1 r%2 %3").arg(m_id).arg(m_round).arg(++m_notes);
            q.fieldByName(QStringLiteral("OBSERVACAO_FOLLOWUP")).setValue(value);
            column = QStringLiteral("OBSERVACAO_FOLLOWUP");
        }
        q.post();
        commit(transaction, {change(order, column, value, read)});
    }

    // the amendment: one line's quantity and the order's total, saved together
    void amendItem()
    {
        const QPair<int, int> order = pick();
        db::Query lines;
        db::UpdateSql lineUpdate;
        lineUpdate.modifySql = korva::itemCompraModifySql();
        lines.setSql(korva::itemCompraSql());
        lines.setCachedUpdates(true);
        lines.setUpdateObject(&lineUpdate);
        lines.paramByName(QStringLiteral("ANO_ORDEM")).setAsInteger(order.first);
        lines.paramByName(QStringLiteral("NUMERO_ORDEM")).setAsInteger(order.second);
        // the header first: a line written after it was read changed the header too, so its
        // check refuses a total summed from lines read too early
        db::Query header;
        db::UpdateSql headerUpdate;
        headerUpdate.modifySql = QStringList{
            QStringLiteral("UPDATE KORVA_MAT.ORDEM_COMPRA SET VALOR_TOTAL = :VALOR_TOTAL WHERE "
                           "ANO_ORDEM_COMPRA = :OLD_ANO_ORDEM_COMPRA AND NUMERO_ORDEM_COMPRA = "
                           ":OLD_NUMERO_ORDEM_COMPRA")};
        header.setSql(QStringLiteral(
            "SELECT ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA, VALOR_TOTAL FROM "
            "KORVA_MAT.ORDEM_COMPRA WHERE ANO_ORDEM_COMPRA = :a AND NUMERO_ORDEM_COMPRA = :n"));
        header.paramByName(QStringLiteral("a")).setAsInteger(order.first);
        header.paramByName(QStringLiteral("n")).setAsInteger(order.second);
        header.setCachedUpdates(true);
        header.setUpdateObject(&headerUpdate);
        header.open();
        lines.open();
        // a line whose material is on no other line of the order (two are told apart by
        // nothing the amendment writes, and their change fails)
        QHash<QString, int> perMaterial;
        const int materialColumn = lines.fieldByName(QStringLiteral("CODIGO_MATERIAL")).index();
        for (int r = 0; r < lines.recordCount(); ++r)
            perMaterial[lines.valueAt(r, materialColumn).toString()]++;
        QList<int> single;
        for (int r = 0; r < lines.recordCount(); ++r)
            if (perMaterial.value(lines.valueAt(r, materialColumn).toString()) == 1)
                single << r;
        if (single.isEmpty())
            return;
        think();
        lines.moveTo(single[int(m_random.bounded(qsizetype(single.size())))]);
        const QString read =
            QString::number(lines.fieldByName(QStringLiteral("QUANTIDADE")).asFloat());
        // a quantity other than the one read: the same one writes nothing
        double quantity = double(m_random.bounded(1, 60));
        while (QString::number(quantity) == read)
            quantity = double(m_random.bounded(1, 60));
        const double price = lines.fieldByName(QStringLiteral("VALOR_UNITARIO")).asFloat();
        const double total = std::round(quantity * price * 10000) / 10000;
        const QString material = lines.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asString();
        lines.edit();
        lines.fieldByName(QStringLiteral("QUANTIDADE")).setValue(quantity);
        lines.fieldByName(QStringLiteral("VALOR_TOTAL")).setValue(total);
        lines.post();
        double sum = 0;
        const int column = lines.fieldByName(QStringLiteral("VALOR_TOTAL")).index();
        for (int r = 0; r < lines.recordCount(); ++r)
            sum += lines.valueAt(r, column).toDouble();
        header.edit();
        header.fieldByName(QStringLiteral("VALOR_TOTAL")).setValue(std::round(sum * 1e4) / 1e4);
        header.post();
        // as the windows save them: the line from its window, then the order's header, which
        // the buyer may also leave unsaved (answering "Não" at its close)
        {
            db::Transaction transaction(db::Connection::byName(QStringLiteral("Data_Base")));
            lines.applyUpdates();
            commit(transaction, {change(order, QStringLiteral("QUANTIDADE ") + material,
                                        QString::number(quantity), read)});
        }
        think();
        if (m_random.bounded(6) == 0) {
            m_outcome = QStringLiteral("sem-cabecalho");
            return;
        }
        db::Transaction transaction(db::Connection::byName(QStringLiteral("Data_Base")));
        header.applyUpdates();
        commit(transaction, {});
    }

    // the follow-up's write-off and its undo, each over the write-off read: another session's
    // state found instead is no change of this one
    void writeOffAndBack()
    {
        const QPair<int, int> order = pick();
        const followup::OrderKey key{order.first, order.second};
        const followup::WriteOff mine{true, QDate(2026, 12, 15), QStringLiteral("CARGA"),
                                      QStringLiteral("carga")};
        const bool off =
            settle({change(order, QStringLiteral("DATA_BAIXA"), "2026-12-15", QString())},
                   [&] { return !followup::writeOff(key, mine.reason, mine.date, mine.user); });
        think();
        const bool back =
            settle({change(order, QStringLiteral("DATA_BAIXA"), QString(), "2026-12-15")},
                   [&] { return !followup::undoWriteOff(key, mine); });
        if (!off || !back)
            m_outcome = QStringLiteral("lida");
    }

    // "order|column|value|value read"
    QString change(QPair<int, int> order, const QString &column, const QString &value,
                   const QString &read)
    {
        return key(order.first, order.second) + u'|' + column + u'|' + value + u'|' + read;
    }

    void commit(db::Transaction &transaction, const QStringList &changes)
    {
        settle(changes, [&] {
            transaction.commit();
            return true;
        });
    }

    // The changes of a unit of work that says whether it wrote, stamped with the moment before
    // its commit (the connection's beforeCommit): a row's lock is held from the write until the
    // commit, so these moments order the changes of one row.
    bool settle(const QStringList &changes, const std::function<bool()> &work)
    {
        m_stamp.clear();
        bool written = false;
        try {
            written = work();
        } catch (const db::ConnectionLost &) {
            if (!m_stamp.isEmpty())
                for (const QString &c : changes)
                    m_pending << QStringLiteral("incerta|") + m_stamp + u'|' + c;
            throw;
        }
        if (written)
            for (const QString &c : changes)
                m_pending << QStringLiteral("aceita|") + m_stamp + u'|' + c;
        return written;
    }

public:
    void stampCommits()
    {
        db::Connection::byName(QStringLiteral("Data_Base")).beforeCommit = [this] {
            m_stamp = QString::number(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
        };
    }

private:
    QString m_stamp;
    QString m_outcome;
    int m_id;
    QFile *m_log;
    QList<QPair<int, int>> m_hot;
    QRandomGenerator m_random;
    int m_round = 0;
    int m_notes = 0;
    QStringList m_pending;
};

int worker(const QStringList &args)
{
    // --worker ID URL ROUNDS LOG YEAR/NUMBER,...
    const int id = args.value(0).toInt();
    const QString url = args.value(1);
    const int rounds = args.value(2).toInt();
    QFile log(args.value(3));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    erpdb::ensureRoutinesRegistered();
    QSqlDatabase db =
        erpdb::openSession(engines::parseTarget(url), QStringLiteral("load-%1").arg(id), 1, 1);
    db::Connection connection(QStringLiteral("Data_Base"));
    connection.attach(&db);
    connection.afterReconnect = [](db::Connection &c) {
        QSqlDatabase session = c.database();
        engines::exec(session, QStringLiteral("SELECT pkg_korva_set_empresa(1) FROM dual"));
    };
    QList<QPair<int, int>> hot;
    for (const QString &order : args.value(4).split(u',', Qt::SkipEmptyParts))
        hot << qMakePair(order.section(u'/', 0, 0).toInt(), order.section(u'/', 1, 1).toInt());
    Session session(id, log, hot);
    session.stampCommits();
    const QStringList think = args.value(5).split(u'-');
    if (think.size() == 2)
        session.setThinkTime(think[0].toInt(), think[1].toInt());
    for (int r = 1; r <= rounds; ++r) {
        session.round(r);
        QTextStream(&log) << "round\t" << r << '\n';
        log.flush();
    }
    return 0;
}

// ---- the controller -------------------------------------------------------------------------

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype i = std::min(values.size() - 1, qsizetype(std::ceil(p * values.size())) - 1);
    return values[std::max<qsizetype>(0, i)];
}

int controller(const QCommandLineParser &parser)
{
    bench::Databases databases;
    databases.engine = QStringLiteral("postgresql");
    databases.url = parser.value("url");
    const int scale = parser.value("scale").toInt();
    const int sessions = parser.value("sessions").toInt();
    const int rounds = parser.value("rounds").toInt();
    QSqlDatabase db = bench::demoDatabase(databases, scale, QStringLiteral("load"));
    engines::Target target = engines::parseTarget(databases.url);
    QUrl url(databases.url);
    url.setPath(QStringLiteral("/korva_bench_s%1").arg(scale));
    const QString dbUrl = url.toString();

    // the hot orders start open, with their total equal to their lines, as the amendment
    // leaves them
    const QList<QPair<int, int>> hot = hotOrders(db);
    QStringList hotList;
    for (const auto &[year, number] : hot) {
        hotList << key(year, number);
        QSqlQuery(db).exec(
            QStringLiteral("UPDATE korva_mat.ordem_compra o SET data_baixa = NULL, usuario_baixa = "
                           "NULL, justificativa_baixa = NULL, valor_total = (SELECT "
                           "COALESCE(SUM(i.valor_total), 0) FROM korva_mat.item_compra i WHERE "
                           "i.ano_ordem_compra = %1 AND i.numero_ordem_compra = %2) WHERE "
                           "o.ano_ordem_compra = %1 AND o.numero_ordem_compra = %2")
                .arg(year)
                .arg(number));
    }

    QTemporaryDir logs;
    // one buyer alone first: what the same actions cost without the others
    const QString soloLog = logs.filePath(QStringLiteral("solo.log"));
    QProcess::execute(QCoreApplication::applicationFilePath(),
                      {"--worker", QString::number(sessions), dbUrl, QString::number(rounds),
                       soloLog, hotList.join(u','), parser.value("think-time")});
    QMap<QString, QList<double>> soloLatency;
    {
        QFile f(soloLog);
        f.open(QIODevice::ReadOnly);
        for (const QByteArray &raw : f.readAll().split('\n')) {
            const QStringList cells = QString::fromUtf8(raw).split(u'\t');
            if (cells.size() >= 3 && cells[1] == QStringLiteral("ok"))
                soloLatency[cells[0]] << cells[2].toDouble();
        }
    }
    QList<QProcess *> workers;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < sessions; ++i) {
        auto *p = new QProcess();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {"--worker", QString::number(i), dbUrl, QString::number(rounds),
                  logs.filePath(QStringLiteral("s%1.log").arg(i)), hotList.join(u','),
                  parser.value("think-time")});
        workers << p;
    }
    auto roundsDone = [&] {
        int done = 0;
        for (int i = 0; i < sessions; ++i) {
            QFile f(logs.filePath(QStringLiteral("s%1.log").arg(i)));
            if (f.open(QIODevice::ReadOnly))
                done += int(f.readAll().count("round\t"));
        }
        return done;
    };
    const QString restart = parser.value("restart");
    const bool terminate = parser.isSet("terminate");
    bool restarted = false;
    qint64 restartAt = 0;
    qint64 lastLockCheck = 0;
    int lockedTooLong = 0;
    for (;;) {
        bool running = false;
        for (QProcess *p : workers) {
            p->waitForFinished(0); // takes in what the process did meanwhile
            running = running || p->state() != QProcess::NotRunning;
        }
        if (!running)
            break;
        // below the test runner's own limit, so that this says what hung
        if (clock.elapsed() > 8 * 60 * 1000) {
            std::printf("sessions still running after 8 minutes: a hung session\n");
            return 1;
        }
        // read while the sessions run: one waiting on a lock this long is stuck
        if (clock.elapsed() - lastLockCheck >= 1000) {
            lastLockCheck = clock.elapsed();
            QSqlQuery stuck(db);
            if (!stuck.exec(QStringLiteral(
                    "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                    "wait_event_type = 'Lock' AND now() - state_change > interval '30 seconds'"))) {
                // the controller's own session went with a restart: read again from a new one
                stuck.finish();
                db.close();
                db.open();
            } else if (stuck.next() && stuck.value(0).toInt() > 0) {
                std::printf("%d session(s) waiting on a lock for more than 30 s\n",
                            stuck.value(0).toInt());
                ++lockedTooLong;
            }
        }
        if ((!restart.isEmpty() || terminate) && !restarted &&
            roundsDone() >= sessions * rounds / 2) {
            restarted = true;
            restartAt = clock.elapsed();
            if (terminate) {
                // every session of the database ended at once, as a restart ends them
                QSqlQuery(db).exec(QStringLiteral(
                    "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                    "current_database() AND pid <> pg_backend_pid()"));
            } else {
                QProcess::execute(QStringLiteral("bash"), {QStringLiteral("-c"), restart});
            }
        }
        QThread::msleep(100);
    }
    const double seconds = clock.elapsed() / 1000.0;
    int failedSessions = 0;
    for (QProcess *p : workers)
        if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
            ++failedSessions;

    // what the sessions did
    QMap<QString, QList<double>> latency;
    QMap<QString, QMap<QString, int>> statuses;
    struct Change
    {
        QString stamp;
        bool certain;
        QString value;
        QString read;
    };
    std::map<QString, QList<Change>> changes; // by "order|column"
    for (int i = 0; i < sessions; ++i) {
        QFile f(logs.filePath(QStringLiteral("s%1.log").arg(i)));
        f.open(QIODevice::ReadOnly);
        for (const QByteArray &raw : f.readAll().split('\n')) {
            const QStringList cells = QString::fromUtf8(raw).split(u'\t');
            if (cells.size() < 3 || cells[0] == QStringLiteral("round"))
                continue;
            statuses[cells[0]][cells[1]]++;
            if (cells[1] == QStringLiteral("ok"))
                latency[cells[0]] << cells[2].toDouble();
            for (int c = 3; c < cells.size(); ++c) {
                const QStringList parts = cells[c].split(u'|');
                if (parts.size() < 6)
                    continue;
                changes[parts[2] + u'|' + parts[3]].append(
                    {parts[1], parts[0] == QStringLiteral("aceita"), parts[4], parts[5]});
            }
        }
    }

    // the stored values against a replay of the accepted changes
    db.close();
    db.open();
    engines::exec(db, QStringLiteral("SET search_path TO korva_mat, korva, korva_kit, public"));
    int checked = 0, lost = 0, blind = 0;
    auto stored = [&](const QString &order, const QString &column) {
        const QString year = order.section(u'/', 0, 0), number = order.section(u'/', 1, 1);
        QSqlQuery q(db);
        if (column.startsWith(QStringLiteral("QUANTIDADE ")))
            q.exec(QStringLiteral("SELECT quantidade FROM korva_mat.item_compra WHERE "
                                  "ano_ordem_compra = %1 AND numero_ordem_compra = %2 AND "
                                  "codigo_material = %3")
                       .arg(year, number, column.section(u' ', 1)));
        else
            q.exec(QStringLiteral("SELECT %1 FROM korva_mat.ordem_compra WHERE "
                                  "ano_ordem_compra = %2 AND numero_ordem_compra = %3")
                       .arg(column, year, number));
        if (!q.next() || q.value(0).isNull())
            return QString();
        const QVariant v = q.value(0);
        if (column == QStringLiteral("PREVISAO_ENTREGA") || column == QStringLiteral("DATA_BAIXA"))
            return v.toDate().toString(Qt::ISODate);
        if (column.startsWith(QStringLiteral("QUANTIDADE ")))
            return QString::number(v.toDouble());
        return v.toString();
    };
    for (auto &[where, list] : changes) {
        std::sort(list.begin(), list.end(), [](const Change &a, const Change &b) {
            return a.stamp.toLongLong() < b.stamp.toLongLong();
        });
        QString expected;
        bool any = false;
        for (const Change &c : list)
            if (c.certain) {
                expected = c.value;
                any = true;
            }
        if (!any)
            continue;
        ++checked;
        const QString now = stored(where.section(u'|', 0, 0), where.section(u'|', 1));
        bool fine = now == expected;
        // a commit cut by the restart may have gone through
        for (const Change &c : list)
            fine = fine || (!c.certain && c.value == now);
        if (!fine) {
            ++lost;
            std::printf("  lost update: %s stored \"%s\", last accepted \"%s\"\n",
                        qPrintable(where), qPrintable(now), qPrintable(expected));
        }
        // each accepted change was made over the one accepted before it (or over a change whose
        // commit was cut and may have gone through): else it overwrote that one unseen
        QStringList over;
        bool first = true;
        for (const Change &c : list) {
            if (!c.certain) {
                over << c.value;
                continue;
            }
            if (!first && !over.contains(c.read)) {
                ++blind;
                std::printf("  blind overwrite: %s changed to \"%s\" over \"%s\", the last "
                            "accepted being \"%s\"\n",
                            qPrintable(where), qPrintable(c.value), qPrintable(c.read),
                            qPrintable(over.value(0)));
                for (const Change &h : list)
                    std::printf("    %s %s \"%s\" over \"%s\"\n", qPrintable(h.stamp),
                                h.certain ? "aceita" : "incerta", qPrintable(h.value),
                                qPrintable(h.read));
            }
            first = false;
            over = {c.value};
        }
    }
    int halfWritten = 0;
    for (const auto &[year, number] : hot) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT o.valor_total - COALESCE((SELECT SUM(i.valor_total) FROM "
                              "korva_mat.item_compra i WHERE i.ano_ordem_compra = %1 AND "
                              "i.numero_ordem_compra = %2), 0) FROM korva_mat.ordem_compra o "
                              "WHERE o.ano_ordem_compra = %1 AND o.numero_ordem_compra = %2")
                   .arg(year)
                   .arg(number));
        if (q.next() && std::abs(q.value(0).toDouble()) > 0.00005)
            ++halfWritten;
    }
    QSqlQuery waiting(db);
    waiting.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name "
                                "<> 'psql' AND wait_event_type = 'Lock'"));
    const int hanging = waiting.next() ? waiting.value(0).toInt() : -1;

    int actions = 0;
    for (const auto &s : std::as_const(statuses))
        for (int n : s)
            actions += n;
    std::printf("\n%d sessions x %d rounds on the scale-%d demo (PostgreSQL), %d actions in "
                "%.1f s%s\n",
                sessions, rounds, scale, actions, seconds,
                restarted ? qPrintable(QStringLiteral(", every session %1 at %2 s")
                                           .arg(terminate ? "terminated" : "dropped by a restart")
                                           .arg(restartAt / 1000.0, 0, 'f', 1))
                          : "");
    std::printf("%-11s %6s %6s %6s %9s %9s %9s  %s\n", "action", "count", "ok", "other", "p50 ms",
                "p95 ms", "p99 ms", "outcomes");
    for (auto it = statuses.begin(); it != statuses.end(); ++it) {
        int count = 0;
        QStringList outcomes;
        for (auto s = it->begin(); s != it->end(); ++s) {
            count += s.value();
            if (s.key() != QStringLiteral("ok"))
                outcomes << QStringLiteral("%1 %2").arg(s.key()).arg(s.value());
        }
        const QList<double> &l = latency.value(it.key());
        std::printf("%-11s %6d %6d %6d %9.1f %9.1f %9.1f  %s\n", qPrintable(it.key()), count,
                    int(l.size()), count - int(l.size()), percentile(l, 0.50), percentile(l, 0.95),
                    percentile(l, 0.99), qPrintable(outcomes.join(", ")));
    }
    std::printf("\n%-11s %20s %20s   (ok actions only)\n", "action", "1 buyer p50/p95 ms",
                qPrintable(QStringLiteral("%1 buyers p50/p95 ms").arg(sessions)));
    for (auto it = latency.begin(); it != latency.end(); ++it) {
        const QList<double> &one = soloLatency.value(it.key());
        std::printf("%-11s %9.1f /%8.1f  %9.1f /%8.1f\n", qPrintable(it.key()),
                    percentile(one, 0.50), percentile(one, 0.95), percentile(it.value(), 0.50),
                    percentile(it.value(), 0.95));
    }
    std::printf("rows checked against the replay of accepted changes: %d, lost updates: %d\n",
                checked, lost);
    // a buyer may leave the header unsaved after saving a line, or save it over lines another
    // buyer changed since: what a buyer can leave behind, told, not a fault of the program
    std::printf("hot orders whose total differs from their lines (a header left unsaved, or "
                "summed before another buyer's line): %d of %d\n",
                halfWritten, int(hot.size()));
    std::printf("sessions that failed: %d; sessions left waiting on a lock: %d\n", failedSessions,
                hanging);
    std::printf("accepted changes made over another's change unseen: %d\n", blind);
    // what the run must have done to mean anything
    int ok = 0, errors = 0;
    for (const auto &s : std::as_const(statuses))
        for (auto it = s.begin(); it != s.end(); ++it) {
            if (it.key() == QStringLiteral("ok"))
                ok += it.value();
            if (it.key().startsWith(QStringLiteral("erro")))
                errors += it.value();
        }
    const bool meaningful = checked > 0 && errors == 0 && ok * 2 >= actions;
    std::printf("actions ok: %d of %d (at least half needed), errors: %d, rows checked: %d%s\n", ok,
                actions, errors, checked, meaningful ? "" : " -- the run proves nothing");
    std::printf("actions per second: %.1f\n", seconds > 0 ? actions / seconds : 0.0);
    qDeleteAll(workers);
    return lost == 0 && blind == 0 && failedSessions == 0 && hanging == 0 && lockedTooLong == 0 &&
                   meaningful
               ? 0
               : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && args[1] == QStringLiteral("--worker"))
        return worker(args.mid(2));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Many buyers on one PostgreSQL server: concurrent sessions against the demo, then the "
        "checks (no lost update, no blind overwrite, no hung session) and latencies.");
    parser.addHelpOption();
    parser.addOption({"url", "The PostgreSQL server (postgresql://user:pw@host:port/db).", "url"});
    parser.addOption({"sessions", "Concurrent sessions.", "n", "20"});
    parser.addOption({"rounds", "Rounds of the six actions per session.", "n", "8"});
    parser.addOption({"scale", "Demo scale.", "n", "10"});
    parser.addOption({"think-time",
                      "A buyer's pause between the steps of an action, drawn between MIN and MAX "
                      "milliseconds (1000-3000 is a person at a desk).",
                      "min-max", "5-40"});
    parser.addOption({"restart", "Shell command that restarts the server, run halfway.", "cmd"});
    parser.addOption({"terminate", "Halfway, end every session of the database from the server "
                                   "(a restart as the sessions see it, where the server cannot be "
                                   "restarted)."});
    parser.process(app);
    if (parser.value("url").isEmpty()) {
        // as a test without a PostgreSQL server: skipped
        std::fprintf(stderr, "bench_load: give --url (a PostgreSQL server)\n");
        return 77;
    }
    try {
        return controller(parser);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_load: %s\n", e.what());
        return 1;
    }
}
