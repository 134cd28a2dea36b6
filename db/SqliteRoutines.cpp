// The ERP's server routines on SQLite, registered on every connection: the same names and
// results as db/postgresql/routines.sql.
#include "ErpDatabase.h"
#include "SchemaParts.h"

#include "platform/db/Error.h"
#include "platform/engines/Engine.h"
#include "platform/engines/SqliteValues.h"

#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <sqlite3.h>

namespace korva::erpdb {

namespace {

using engines::argIsNull;
using engines::argText;
using engines::resultText;
using engines::sqliteSessionOf;

// A statement on the connection of a function call.
class Stmt
{
public:
    // Prepares on the very connection that runs the SQL function, so the statement sees that
    // caller's open transaction, temp tables and registered functions. If preparing fails, m_ok
    // stays false: every bind is skipped, row() returns false and failed() reports it.
    Stmt(sqlite3_context *ctx, const char *sql) : m_ctx(ctx), m_db(sqlite3_context_db_handle(ctx))
    {
        m_ok = sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr) == SQLITE_OK;
    }
    // Finalizing a null handle, left by a failed prepare, does nothing, so the destructor needs no
    // check.
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;

    Stmt &bind(int i, sqlite3_value *v)
    {
        if (m_ok)
            sqlite3_bind_value(m_stmt, i, v);
        return *this;
    }
    Stmt &bind(int i, double v)
    {
        if (m_ok)
            sqlite3_bind_double(m_stmt, i, v);
        return *this;
    }
    // A null QString binds SQL NULL, while an empty but non-null one binds ''.
    // incluirDistribuicaoCompra relies on this to store a missing cost object as NULL.
    Stmt &bind(int i, const QString &v)
    {
        if (!m_ok)
            return *this;
        if (v.isNull()) {
            sqlite3_bind_null(m_stmt, i);
            return *this;
        }
        const QByteArray utf8 = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is destroyed when this method
        // returns.
        sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // one step: true with a row; false when done or failed (failed() tells)
    bool row()
    {
        if (!m_ok)
            return false;
        // Each call advances one row; for INSERT, UPDATE and DELETE a single call runs the whole
        // statement and returns SQLITE_DONE, so callers call row() once and then check failed().
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        // Only a real error clears m_ok. SQLITE_DONE leaves it set, so after a loop of row()
        // calls, failed() tells apart running out of rows and an error.
        if (rc != SQLITE_DONE)
            m_ok = false;
        return false;
    }
    bool failed() const { return !m_ok; }
    // reports the failure on the function call; the caller then returns
    void raise() const { sqlite3_result_error(m_ctx, sqlite3_errmsg(m_db), -1); }
    bool isNull(int c) const { return sqlite3_column_type(m_stmt, c) == SQLITE_NULL; }
    double number(int c) const { return sqlite3_column_double(m_stmt, c); }
    qint64 integer(int c) const { return sqlite3_column_int64(m_stmt, c); }
    QString text(int c) const
    {
        // A NULL column yields a null pointer, which becomes a null QString rather than an empty
        // one.
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c));
        return t ? QString::fromUtf8(t) : QString();
    }
    // SQLite copies the column value into the function result, so the result stays valid after the
    // destructor finalizes the statement.
    void resultColumn(int c) const { sqlite3_result_value(m_ctx, sqlite3_column_value(m_stmt, c)); }

private:
    sqlite3_context *m_ctx;
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    // Starts false so that a statement that never prepared counts as failed.
    bool m_ok = false;
};

// Reports our own message as the function's error; callers return right after, leaving no other
// result set.
void raise(sqlite3_context *ctx, const QString &message)
{
    const QByteArray utf8 = message.toUtf8();
    sqlite3_result_error(ctx, utf8.constData(), int(utf8.size()));
}

// Rounds half away from zero on the decimal value, as NUMERIC arithmetic does.
double roundCents(double v)
{
    // Example: 1.005 is stored just below itself, so 1.005 × 100 gives 100.49999999999999. The
    // nudge of 1e-7 lifts that to 100.5000001, which rounds to 101 and gives 1.01. For negative
    // values the nudge follows the sign: -2.5 becomes -2.5000001, which rounds to -3.
    const double scaled = v * 100.0;
    return std::round(scaled + std::copysign(1e-7, scaled)) / 100.0;
}

QString setting(sqlite3_context *ctx, const char *name)
{
    // A key that was never stored and one stored as a null QString both come back empty, and
    // callers treat both as unset.
    return sqliteSessionOf(ctx).settings.value(QString::fromLatin1(name));
}

void resultSettingInt(sqlite3_context *ctx, const char *name)
{
    const QString v = setting(ctx, name);
    // Unset or cleared settings give SQL NULL, not 0.
    if (v.isEmpty())
        return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, v.toLongLong());
}

void storeSettingInt(sqlite3_context *ctx, const char *name, sqlite3_value *v)
{
    // The value is truncated toward zero before being stored as text: 3.9 stores "3" and -3.9
    // stores "-3". A NULL argument stores a null QString, which the matching getter later reads as
    // NULL.
    sqliteSessionOf(ctx).settings.insert(
        QString::fromLatin1(name),
        argIsNull(v) ? QString() : QString::number(qint64(std::trunc(sqlite3_value_double(v)))));
    sqlite3_result_int(ctx, 0);
}

// ---- korva ------------------------------------------------------------------------------------

// The session's own rows of shared work tables (the value lists) carry this mark: one per
// connection, made when first asked for.
void sessaoId(sqlite3_context *ctx, int, sqlite3_value **)
{
    // The settings belong to the session object bound to this connection when the function was
    // registered, so the mark lives as long as the connection does.
    auto &settings = sqliteSessionOf(ctx).settings;
    QString id = settings.value(QStringLiteral("sessao"));
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        settings.insert(QStringLiteral("sessao"), id);
    }
    const QByteArray text = id.toUtf8();
    // The id is a local copy, so SQLite is told to copy the text.
    sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

void getEmpresa(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultSettingInt(ctx, "empresa");
}

void setEmpresa(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    storeSettingInt(ctx, "empresa", argv[0]);
}

void getPrograma(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultSettingInt(ctx, "programa");
}

void setPrograma(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    storeSettingInt(ctx, "programa", argv[0]);
}

void rightFlag(sqlite3_context *ctx, const char *column)
{
    // When no program has been set, -1 is bound in its place. The flag is then NULL unless a
    // usuario_programa row carries that program number.
    const QString programa = setting(ctx, "programa");
    // The column name is spliced into the SQL text rather than bound as a parameter. Only the
    // three constant names passed by noInsert, noUpdate and noDelete reach this point.
    const QByteArray sql = QByteArray("SELECT ") + column +
                           " FROM korva.usuario_programa WHERE username = ?1 AND programa = ?2";
    Stmt s(ctx, sql.constData());
    s.bind(1, sqliteSessionOf(ctx).user).bind(2, programa.isEmpty() ? -1.0 : programa.toDouble());
    // When a row exists, its flag is returned as stored, including NULL. When no row exists and
    // nothing failed, the result is NULL too.
    if (s.row())
        return s.resultColumn(0);
    if (s.failed())
        return s.raise();
    sqlite3_result_null(ctx);
}

void noInsert(sqlite3_context *ctx, int, sqlite3_value **)
{
    rightFlag(ctx, "no_insert");
}

void noUpdate(sqlite3_context *ctx, int, sqlite3_value **)
{
    rightFlag(ctx, "no_update");
}

void noDelete(sqlite3_context *ctx, int, sqlite3_value **)
{
    rightFlag(ctx, "no_delete");
}

void permissaoEmpresa(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Stmt s(ctx, "SELECT 1 FROM korva.usuario_empresa WHERE username = ?1 AND codigo_empresa = ?2");
    // The company code is bound with whatever SQLite type the caller passed, so the comparison
    // follows SQLite's column affinity.
    s.bind(1, sqliteSessionOf(ctx).user).bind(2, argv[0]);
    // Only whether a row exists matters: 1 if found, 0 if not, or an error if the lookup failed.
    const bool found = s.row();
    if (s.failed())
        return s.raise();
    sqlite3_result_int(ctx, found ? 1 : 0);
}

void setNlsParameters(sqlite3_context *ctx, int, sqlite3_value **)
{
    auto &settings = sqliteSessionOf(ctx).settings;
    // Only the session settings change; nothing here formats numbers or dates itself.
    settings.insert(QStringLiteral("nls_numeric_characters"), QStringLiteral(",."));
    settings.insert(QStringLiteral("nls_date_format"), QStringLiteral("DD/MM/YYYY"));
    sqlite3_result_int(ctx, 0);
}

void contaCaracter(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // A NULL or empty text gives 0 fields.
    const QString text = argIsNull(argv[0]) ? QString() : argText(argv[0]);
    const QString separator = argText(argv[1]);
    if (text.isEmpty())
        return sqlite3_result_int(ctx, 0);
    // Counts the fields that the separator splits off. With separator ";": "a;b;c" gives 2 + 1 =
    // 3, and "abc" gives 1. An empty separator always gives 1.
    sqlite3_result_int64(ctx, separator.isEmpty() ? 1 : text.count(separator) + 1);
}

QString customMessage(sqlite3_context *ctx, const QString &constraint)
{
    // The constraint name is lowered before the lookup, so the table's keys are expected in lower
    // case. A null name binds NULL, matches nothing and gives an empty message. A failed lookup
    // also gives an empty message.
    Stmt s(ctx, "SELECT mensagem FROM korva.mensagem_erro WHERE restricao = lower(?1)");
    s.bind(1, constraint);
    return s.row() ? s.text(0) : QString();
}

// The name of the unique constraint over these columns of a table, as PostgreSQL names it:
// "pk_<table>" for the primary key, else the unique index. SQLite cites only the columns.
QString uniqueConstraintName(sqlite3_context *ctx, const QString &table, QStringList columns)
{
    // Sorting both sides makes the comparison ignore column order, so (b, a) matches a key
    // declared as (a, b).
    std::sort(columns.begin(), columns.end());
    // The schema that holds the table decides the answer: the search ends at the first schema
    // where the table has primary-key columns, whether or not a match is found there.
    for (const QString &schema : engines::schemaNames()) {
        QStringList key;
        {
            const QByteArray sql = QStringLiteral("SELECT name FROM pragma_table_info(?1, '%1') "
                                                  "WHERE pk > 0 ORDER BY name")
                                       .arg(schema)
                                       .toUtf8();
            Stmt info(ctx, sql.constData());
            info.bind(1, table);
            while (info.row())
                key << info.text(0).toLower();
        }
        if (key.isEmpty())
            continue; // not this schema's table
        if (key == columns)
            return QStringLiteral("pk_") + table;
        // Groups each unique index with its lowered column list joined by commas, e.g. "uq_x" with
        // "ano,numero". That list is split and sorted before comparing.
        const QByteArray sql =
            QStringLiteral("SELECT l.name, group_concat(lower(i.name), ',') FROM "
                           "pragma_index_list(?1, '%1') l, pragma_index_info(l.name, '%1') i "
                           "WHERE l.\"unique\" = 1 GROUP BY l.name")
                .arg(schema)
                .toUtf8();
        Stmt indexes(ctx, sql.constData());
        indexes.bind(1, table);
        while (indexes.row()) {
            QStringList indexColumns = indexes.text(1).split(u',');
            std::sort(indexColumns.begin(), indexColumns.end());
            if (indexColumns == columns)
                return indexes.text(0);
        }
        return QString();
    }
    return QString();
}

// The same wording as pkg_erro_mensagem_erro on PostgreSQL (db/postgresql/routines.sql).
void mensagemErro(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (argIsNull(argv[0]))
        return sqlite3_result_null(ctx);
    const QString text = argText(argv[0]);
    // Errors this program raises itself look like "KORVA-20098: text", and only the text after the
    // colon is returned. DotMatchesEverything lets that text span several lines.
    static const QRegularExpression own(QStringLiteral("KORVA-[0-9]+:\\s*(.*)$"),
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression unique(QStringLiteral("UNIQUE constraint failed: (.+)$"));
    static const QRegularExpression notNull(
        QStringLiteral("NOT NULL constraint failed: (\\w+)\\.(\\w+)"));
    // This must be tested before the general CHECK pattern, which would also match tam_
    // constraints. Example: "CHECK constraint failed: tam_30_usuario_previsao" gives "Texto maior
    // que o permitido (30 caracteres)."
    static const QRegularExpression length(QStringLiteral("CHECK constraint failed: tam_(\\d+)_"));
    static const QRegularExpression check(QStringLiteral("CHECK constraint failed: (\\w+)"));
    QRegularExpressionMatch m;
    if ((m = own.match(text)).hasMatch())
        return resultText(ctx, m.captured(1));
    if ((m = unique.match(text)).hasMatch()) {
        QString table;
        QStringList columns;
        // SQLite lists the columns as "table.column, table.column". Every item names the same
        // table, so keeping the last table is enough, while the columns are collected lower-cased.
        // Example: "UNIQUE constraint failed: fornecedor.cnpj" gives table fornecedor and columns
        // [cnpj].
        for (const QString &qualified : m.captured(1).split(u',')) {
            table = qualified.trimmed().section(u'.', 0, 0).toLower();
            columns << qualified.trimmed().section(u'.', 1).toLower();
        }
        const QString custom = customMessage(ctx, uniqueConstraintName(ctx, table, columns));
        if (!custom.isEmpty())
            return resultText(ctx, custom);
        // Used when no name is found for the key or no custom message exists for it.
        return resultText(ctx, QStringLiteral("Registro duplicado em %1: já existe um registro com "
                                              "esta chave.")
                                   .arg(table.toUpper()));
    }
    if ((m = notNull.match(text)).hasMatch())
        return resultText(ctx, QStringLiteral("O campo %1 de %2 é obrigatório.")
                                   .arg(m.captured(2).toUpper(), m.captured(1).toUpper()));
    if (text.contains(QStringLiteral("FOREIGN KEY constraint failed")))
        return resultText(ctx,
                          QStringLiteral("O registro não pode ser gravado nem excluído: ele faz "
                                         "referência a um cadastro que não existe ou está em "
                                         "uso em outro cadastro."));
    if ((m = length.match(text)).hasMatch())
        return resultText(
            ctx, QStringLiteral("Texto maior que o permitido (%1 caracteres).").arg(m.captured(1)));
    if ((m = check.match(text)).hasMatch()) {
        // Returns the constraint's custom message when mensagem_erro has one, otherwise a generic
        // text naming the constraint in upper case.
        const QString custom = customMessage(ctx, m.captured(1));
        return resultText(ctx,
                          custom.isEmpty()
                              ? QStringLiteral("Valor inválido (%1).").arg(m.captured(1).toUpper())
                              : custom);
    }
    // A text no pattern recognises is returned unchanged.
    resultText(ctx, text);
}

// ---- korva_fis ----------------------------------------------------------------------------------

void zeraInconsistencia(sqlite3_context *ctx, int, sqlite3_value **);

// The posting process notes its inconsistencies in a temporary table of the session, so that a
// rollback forgets them as it does on PostgreSQL; grava writes them to the table, zera forgets
// them.
void registrarInconsistencia(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // The temp table is created by registerRoutines on every connection, so it exists whenever
    // this runs. The date comes from the connection's sysdate() function, not from the caller.
    Stmt s(ctx, "INSERT INTO temp.korva_inconsistencia_pendente (codigo_empresa, data, chave, "
                "especie, documento, descricao_erro) VALUES (?1, sysdate(), ?2, ?3, ?4, ?5)");
    // The five arguments fill ?1 to ?5 in order: company, key, kind, document and error
    // description. The registration's arity of 5 guarantees argv holds exactly these.
    for (int i = 0; i < 5; ++i)
        s.bind(i + 1, argv[i]);
    s.row();
    if (s.failed())
        return s.raise();
    sqlite3_result_int(ctx, 0);
}

void gravaInconsistencia(sqlite3_context *ctx, int, sqlite3_value **)
{
    {
        // Each pending row gets its own sequence value, the session's user and its sessao_id()
        // mark. ORDER BY rowid copies rows in the order they were noted.
        Stmt s(ctx, "INSERT INTO korva_fis.inconsistencia_contabilizacao (id_inconsistencia, "
                    "codigo_empresa, data, chave, especie, documento, descricao_erro, usuario, "
                    "sessao) SELECT nextval('korva_fis.sq_inconsistencia_contabil'), "
                    "codigo_empresa, data, chave, especie, documento, descricao_erro, ?1, "
                    "sessao_id() FROM temp.korva_inconsistencia_pendente ORDER BY rowid");
        s.bind(1, sqliteSessionOf(ctx).user);
        s.row();
        // If the copy fails, the error is reported and the pending rows are kept, because the
        // delete below is never reached.
        if (s.failed())
            return s.raise();
    }
    // The inner block has already finalized the INSERT before this call. zeraInconsistencia
    // empties the pending table and sets the result to 0, which becomes this function's result.
    zeraInconsistencia(ctx, 0, nullptr);
}

void zeraInconsistencia(sqlite3_context *ctx, int, sqlite3_value **)
{
    Stmt s(ctx, "DELETE FROM temp.korva_inconsistencia_pendente");
    // A DELETE runs completely on its single step.
    s.row();
    if (s.failed())
        return s.raise();
    sqlite3_result_int(ctx, 0);
}

void possuiFilhos(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Stmt s(ctx, "SELECT 1 FROM korva_fis.conta_contabil WHERE codigo_conta_pai = ?1 LIMIT 1");
    s.bind(1, argv[0]);
    const bool found = s.row();
    if (s.failed())
        return s.raise();
    // 1 when at least one account names this one as its parent, otherwise 0.
    sqlite3_result_int(ctx, found ? 1 : 0);
}

// ---- korva_fin ----------------------------------------------------------------------------------

void valorIndiceFuturo(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Arguments: ?1 is the index, ?2 the date wanted and ?3 the date used when ?2 is NULL. An
    // index with moeda = 1 is always worth 1.0. Otherwise the latest value dated on or before that
    // day is used, or NULL if none exists.
    Stmt s(ctx, "SELECT CASE WHEN i.moeda = 1 THEN 1.0 ELSE (SELECT v.valor FROM "
                "korva_fin.indice_valor v WHERE v.codigo_indice = i.codigo_indice AND v.data <= "
                "coalesce(?2, ?3) ORDER BY v.data DESC LIMIT 1) END FROM korva_fin.indice i "
                "WHERE i.codigo_indice = ?1");
    s.bind(1, argv[0]).bind(2, argv[1]).bind(3, argv[2]);
    if (s.row())
        return s.resultColumn(0);
    if (s.failed())
        return s.raise();
    // An index code that does not exist gives NULL, the same result as an index without a value.
    sqlite3_result_null(ctx);
}

// The supplier totals of the orders of an index made right again after one of its values changed
// (the trigger of korva_fin cannot reach korva_mat's tables itself).
void totaisDoIndice(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // The statements are built once per process, on the first call, and shared by every connection
    // afterwards.
    static const QList<QByteArray> statements = [] {
        QList<QByteArray> out;
        for (const QString &s : indexTotalsRefresh(engines::Kind::SQLite))
            out << s.toUtf8();
        return out;
    }();
    // Each statement is run in turn with the same two arguments bound to ?1 and ?2. The first
    // failure stops the loop and becomes the function's error.
    for (const QByteArray &sql : statements) {
        Stmt s(ctx, sql.constData());
        s.bind(1, argv[0]).bind(2, argv[1]);
        s.row();
        if (s.failed())
            return s.raise();
    }
    sqlite3_result_null(ctx);
}

// The supplier totals moved by a value of an index added, changed or removed on its day (index,
// day, old value, new value; a null value is the index's value before the day).
void totaisDoValor(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Built once per process. The four arguments are bound to ?1 to ?4 in the order given by the
    // comment above.
    static const QByteArray statement = indexValueShift(engines::Kind::SQLite).toUtf8();
    Stmt s(ctx, statement.constData());
    s.bind(1, argv[0]).bind(2, argv[1]).bind(3, argv[2]).bind(4, argv[3]);
    s.row();
    if (s.failed())
        return s.raise();
    sqlite3_result_null(ctx);
}

// An index no order may lose (its trigger in korva_fin cannot see korva_mat's orders).
void indiceEmUso(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Stmt s(ctx, "SELECT 1 FROM korva_mat.ordem_compra WHERE codigo_indice = ?1 LIMIT 1");
    s.bind(1, argv[0]);
    const bool used = s.row();
    if (s.failed())
        return s.raise();
    if (used)
        return raise(ctx, QStringLiteral("KORVA-20098: O registro não pode ser excluído nem ter a "
                                         "chave alterada: ele está em uso em ORDEM_COMPRA."));
    sqlite3_result_null(ctx);
}

// ---- korva_mat ----------------------------------------------------------------------------------

void maiorDataPagamento(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // the issue date keeps its time of day when it has one, as on PostgreSQL
    // (a form's days may be fewer than none: paid before the order's issue)
    Stmt s(ctx, "SELECT max(coalesce(p.data, CASE WHEN time(o.data_emissao) = '00:00:00' THEN "
                "date(o.data_emissao, printf('%+d days', coalesce(f.dias, 0))) ELSE "
                "datetime(o.data_emissao, printf('%+d days', coalesce(f.dias, 0))) END)) FROM "
                "korva_mat.pagamento_ordem p JOIN korva_mat.ordem_compra o ON "
                "o.ano_ordem_compra = p.ano_ordem_compra AND o.numero_ordem_compra = "
                "p.numero_ordem_compra JOIN korva_mat.forma_pagamento f ON "
                "f.codigo_forma_pagamento = p.codigo_forma_pagamento WHERE p.numero_ordem_compra "
                "= ?1 AND p.ano_ordem_compra = ?2");
    s.bind(1, argv[0]).bind(2, argv[1]);
    // max() always returns one row; an order without payment lines gives NULL there.
    if (s.row())
        return s.resultColumn(0);
    if (s.failed())
        return s.raise();
    sqlite3_result_null(ctx);
}

void validarNota(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Stmt s(ctx, "SELECT situacao, numero_nota FROM korva_mat.nota_entrada WHERE "
                "sequencial_nota_entrada = ?1");
    s.bind(1, argv[0]);
    // No row and no failure means the entry note does not exist. The error then quotes the
    // argument as it was passed.
    if (!s.row()) {
        if (s.failed())
            return s.raise();
        return raise(ctx, QStringLiteral("KORVA-20011: Nota de entrada %1 não encontrada.")
                              .arg(argText(argv[0])));
    }
    // Only situacao 'C' is rejected. Any other value, including NULL, passes and returns 0.
    if (s.text(0) == QStringLiteral("C"))
        return raise(ctx, QStringLiteral("KORVA-20010: A nota de entrada %1 está cancelada e não "
                                         "pode ser validada.")
                              .arg(s.text(1)));
    sqlite3_result_int(ctx, 0);
}

// ---- korva_ven ----------------------------------------------------------------------------------

void estoqueAtual(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Entries ('E') add their quantity and every other operation subtracts it, counting moves up
    // to and including the day ?3. coalesce turns "no moves" into 0.
    Stmt s(ctx, "SELECT coalesce(sum(CASE WHEN operacao = 'E' THEN quantidade ELSE -quantidade "
                "END), 0) FROM korva_ven.conta_corrente_produto WHERE sequencial_produto = ?1 AND "
                "codigo_almoxarifado = ?2 AND data_saldo <= ?3");
    s.bind(1, argv[0]).bind(2, argv[1]).bind(3, argv[2]);
    if (s.row())
        return s.resultColumn(0);
    // The aggregate always yields one row, so reaching this line means the statement failed, and
    // its error is reported.
    s.raise();
}

void quantidadeConvertida(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // A NULL quantity gives NULL without looking up the product.
    if (argIsNull(argv[1]))
        return sqlite3_result_null(ctx);
    Stmt s(ctx, "SELECT fator_conversao FROM korva_ven.produto WHERE sequencial_produto = ?1");
    s.bind(1, argv[0]);
    double factor = 1.0;
    // A missing product or a NULL factor leaves the factor at 1, so the quantity is returned
    // unchanged. Example: 12 with a factor of 0.5 gives 6.
    if (s.row() && !s.isNull(0))
        factor = s.number(0);
    if (s.failed())
        return s.raise();
    sqlite3_result_double(ctx, sqlite3_value_double(argv[1]) * factor);
}

// ---- korva_ger ----------------------------------------------------------------------------------

void incluirDistribuicaoCompra(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // argv[0] is the allocation table's id, used both to read its lines and in the messages;
    // argv[1] is the purchase line's id.
    const QString tabela = argText(argv[0]);
    double total = 0;
    {
        Stmt item(ctx, "SELECT valor_total FROM korva_mat.item_compra WHERE id_item_compra = ?1");
        item.bind(1, argv[1]);
        if (!item.row()) {
            if (item.failed())
                return item.raise();
            return raise(ctx, QStringLiteral("KORVA-20022: Item de compra %1 não encontrado.")
                                  .arg(argText(argv[1])));
        }
        total = item.number(0);
    }
    struct Line
    {
        QString empenho;
        QString objeto;
        // The share of the line's total, in percent.
        double percentual;
    };
    QList<Line> lines;
    double percentuais = 0;
    {
        Stmt t(ctx, "SELECT codigo_empenho, codigo_objeto_custo, percentual FROM "
                    "korva_ger.tabela_rateio_item WHERE id_tabela_rateio = ?1 ORDER BY sequencia");
        t.bind(1, argv[0]);
        while (t.row()) {
            // A NULL cost object is kept as a null QString, so it can later be bound back as NULL.
            lines.append({t.text(0), t.isNull(1) ? QString() : t.text(1), t.number(2)});
            percentuais += t.number(2);
        }
        if (t.failed())
            return t.raise();
    }
    if (lines.isEmpty())
        return raise(
            ctx, QStringLiteral("KORVA-20020: A tabela de rateio %1 não tem itens.").arg(tabela));
    // The percentages must add up to 100 within 1e-9. This absorbs float error in sums such as
    // 33.33 + 33.33 + 33.34 while rejecting a real shortfall like 99.99.
    if (std::fabs(percentuais - 100.0) > 1e-9)
        return raise(ctx, QStringLiteral("KORVA-20021: Os percentuais da tabela de rateio %1 somam "
                                         "%2 e não 100.")
                              .arg(tabela)
                              .arg(percentuais));
    double soma = 0;
    for (int n = 0; n < lines.size(); ++n) {
        // Every line but the last is rounded to cents, and the last line takes whatever remains,
        // so the parts add up to the item's total. Example: a total of 10.00 split
        // 33.33/33.33/33.34 gives 3.33, 3.33 and 10.00 − 6.66 = 3.34.
        const double valor =
            n == lines.size() - 1 ? total - soma : roundCents(total * lines[n].percentual / 100.0);
        soma += valor;
        Stmt ins(ctx, "INSERT INTO korva_mat.item_compra_custo (id_item_compra_custo, "
                      "id_item_compra, codigo_objeto_custo, codigo_empenho, valor) VALUES "
                      "(nextval('korva_mat.sq_item_compra_custo'), ?1, ?2, ?3, ?4)");
        ins.bind(1, argv[1]);
        // The cost object is stored as a number when present and as NULL through the null-QString
        // overload when absent.
        if (lines[n].objeto.isNull())
            ins.bind(2, QString());
        else
            ins.bind(2, lines[n].objeto.toDouble());
        ins.bind(3, lines[n].empenho).bind(4, valor);
        ins.row();
        if (ins.failed())
            return ins.raise();
    }
    // The result is the number of cost rows inserted, one per allocation line.
    sqlite3_result_int64(ctx, lines.size());
}

// A SQLite file has no roles: whoever opens it may write.
void somenteLeitura(sqlite3_context *ctx, int, sqlite3_value **)
{
    sqlite3_result_int(ctx, 0);
}

// Whoever opens a SQLite file may write every table.
void podeGravar(sqlite3_context *ctx, int, sqlite3_value **)
{
    // The two arguments the registration declares are ignored.
    sqlite3_result_int(ctx, 1);
}

// The seller's name of a supplier over the name read: the rows written (0: another user changed
// it since).
void vendedorGravar(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Stmt s(ctx, "UPDATE korva_mat.fornecedor SET nome_vendedor = ?2 WHERE codigo_fornecedor = ?1 "
                "AND COALESCE(nome_vendedor, ' ') = COALESCE(?3, ' ')");
    s.bind(1, argv[0]).bind(2, argv[1]).bind(3, argv[2]);
    s.row();
    if (s.failed())
        return s.raise();
    // sqlite3_changes counts the rows this UPDATE changed: 1 when the name read still stood, 0
    // when it had changed, or when the supplier does not exist.
    sqlite3_result_int(ctx, sqlite3_changes(sqlite3_context_db_handle(ctx)));
}

// A connection's key is never another's (a new one each time): nothing of a session that ended
// is ever seen by another, and nothing tells which ended.
void sessoesEncerradasApagar(sqlite3_context *ctx, int, sqlite3_value **)
{
    // The result is always 0: no rows are removed.
    sqlite3_result_int(ctx, 0);
}

void registerRoutines(sqlite3 *h, const engines::SqliteSessionPtr &s)
{
    using engines::registerSqliteFunction;
    char *error = nullptr;
    // The pending-inconsistency table is made per connection and before any function is
    // registered, because registrarInconsistencia and its two companions write to it. IF NOT
    // EXISTS keeps a repeated call harmless.
    if (sqlite3_exec(h,
                     "CREATE TEMP TABLE IF NOT EXISTS korva_inconsistencia_pendente ("
                     "codigo_empresa INTEGER, data DATE, chave VARCHAR(60), especie VARCHAR(20), "
                     "documento VARCHAR(30), descricao_erro VARCHAR(4000))",
                     nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is copied before SQLite frees its buffer, then thrown, so the connection is
        // not given the routines.
        const QString message = QString::fromUtf8(error);
        sqlite3_free(error);
        throw db::Error(message);
    }
    // The arity given for each name must match the argv entries its function reads. For example,
    // registrar is declared with 5 and reads argv[0] to argv[4].
    registerSqliteFunction(h, "pkg_korva_get_empresa", 0, getEmpresa, s);
    registerSqliteFunction(h, "pkg_korva_set_empresa", 1, setEmpresa, s);
    registerSqliteFunction(h, "pkg_korva_get_programa", 0, getPrograma, s);
    registerSqliteFunction(h, "pkg_korva_set_programa", 1, setPrograma, s);
    registerSqliteFunction(h, "pkg_korva_get_no_insert", 0, noInsert, s);
    registerSqliteFunction(h, "pkg_korva_get_no_update", 0, noUpdate, s);
    registerSqliteFunction(h, "pkg_korva_get_no_delete", 0, noDelete, s);
    registerSqliteFunction(h, "permissao_empresa", 1, permissaoEmpresa, s);
    registerSqliteFunction(h, "somente_leitura", 0, somenteLeitura, s, true);
    registerSqliteFunction(h, "sessao_id", 0, sessaoId, s);
    registerSqliteFunction(h, "sessoes_encerradas_apagar", 0, sessoesEncerradasApagar, s);
    registerSqliteFunction(h, "fornecedor_vendedor_gravar", 3, vendedorGravar, s);
    registerSqliteFunction(h, "pode_gravar", 2, podeGravar, s, true);
    registerSqliteFunction(h, "set_nls_parameters", 0, setNlsParameters, s);
    registerSqliteFunction(h, "conta_caracter", 2, contaCaracter, s, true);
    registerSqliteFunction(h, "pkg_erro_mensagem_erro", 1, mensagemErro, s);
    registerSqliteFunction(h, "pkg_inconsistencia_contabil_registrar", 5, registrarInconsistencia,
                           s);
    registerSqliteFunction(h, "pkg_inconsistencia_contabil_grava_inconsistencia", 0,
                           gravaInconsistencia, s);
    registerSqliteFunction(h, "pkg_inconsistencia_contabil_zera_inconsistencia", 0,
                           zeraInconsistencia, s);
    registerSqliteFunction(h, "pkg_conta_contabil_possui_filhos", 1, possuiFilhos, s);
    registerSqliteFunction(h, "valor_indice_futuro", 3, valorIndiceFuturo, s);
    registerSqliteFunction(h, "pkg_ordem_compra_maior_data_pagamento", 2, maiorDataPagamento, s);
    registerSqliteFunction(h, "fornecedor_ordem_total_indice", 2, totaisDoIndice, s);
    registerSqliteFunction(h, "fornecedor_ordem_total_valor", 4, totaisDoValor, s);
    registerSqliteFunction(h, "indice_em_uso", 1, indiceEmUso, s);
    registerSqliteFunction(h, "pkg_nota_entrada_validar_nota", 1, validarNota, s);
    registerSqliteFunction(h, "estoque_atual", 3, estoqueAtual, s);
    registerSqliteFunction(h, "pkg_conta_corrente_produto_quantidade_convertida", 2,
                           quantidadeConvertida, s);
    registerSqliteFunction(h, "pkg_tabela_rateio_item_incluir_distribuicao_compra", 2,
                           incluirDistribuicaoCompra, s);
}

// Loading the library is enough: every SQLite connection opened afterwards has the routines.
const bool registered = [] {
    // Runs once, while static objects are initialized, and hands registerRoutines to the engine
    // under this name. The engine then calls it with each SQLite connection and its session.
    engines::addSqliteExtension(QStringLiteral("erp-routines"), registerRoutines);
    return true;
}();

} // namespace

// Does nothing when run. It refers to the registration flag so that any program calling it depends
// on this file, and with it on the initializer above.
void ensureRoutinesRegistered()
{
    (void)registered;
}

} // namespace korva::erpdb
