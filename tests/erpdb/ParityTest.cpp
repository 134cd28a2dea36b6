// The function kit and the server routines give the same results on both engines: one table
// of inputs and expected outputs, run on each engine.
#include "ErpTest.h"

#include <cstdlib>
#include <ctime>

using namespace korva;
using korva::test::ErpTest;

namespace {

// A value as one text whatever its engine's representation.
QString canonical(const QVariant &v)
{
    // An invalid value and a null value both read "NULL", the text the expected table uses for
    // routines that find nothing.
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    // Integers and doubles all go through double with 15 significant digits. So 4 from one engine
    // and 4.0 from the other both print as 4, and 0.5 stays 0.5.
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    // A date-time at exactly midnight prints as a bare date. An engine that returns dates as
    // timestamps then matches one that returns a QDate: to_date('05/03/2024') gives 2024-03-05
    // either way.
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // Any other type, text included, is compared by its string form.
    default:
        return v.toString();
    }
}

class ParityTest : public ErpTest
{
protected:
    // Wraps an expression in a one-row SELECT from dual and puts the single value into its
    // canonical text.
    QString result(const QString &expression)
    {
        return canonical(
            value(QStringLiteral("SELECT ") + expression + QStringLiteral(" FROM dual")));
    }
};

TEST_P(ParityTest, KitFunctionsAndRoutinesGiveTheSameResults)
{
    // Index 2 is worth 5.0 from 2024-01-01 and 5.5 from 2024-02-01. The order issued 2024-01-10
    // 15:30 has one payment at form 1 (30 days), which gives the expected latest payment date
    // 2024-02-09 15:30:00.
    fixture->company(1);
    fixture->index(1, "REAL", true);
    fixture->index(2, "DOLAR", false);
    fixture->indexValue(2, QDate(2024, 1, 1), 5.0);
    fixture->indexValue(2, QDate(2024, 2, 1), 5.5);
    fixture->supplier(10, "Fornecedor");
    fixture->insert("korva_mat.forma_pagamento",
                    {{"codigo_forma_pagamento", 1}, {"descricao", "30 dias"}, {"dias", 30}});
    fixture->order(2024, 1, 1, 10,
                   {{"data_emissao", QDateTime(QDate(2024, 1, 10), QTime(15, 30))}});
    fixture->insert("korva_mat.pagamento_ordem", {{"ano_ordem_compra", 2024},
                                                  {"numero_ordem_compra", 1},
                                                  {"codigo_forma_pagamento", 1},
                                                  {"percentual_pagamento", 100}});
    struct Case
    {
        const char *expression;
        const char *expected;
    };
    // to_char(100, '09') gives ### because 100 needs three digits and the mask has two. From noon
    // to midnight of the same day is 0.5 days. The LIKE cases require a backslash to be an
    // ordinary character and matching to be case-sensitive on both engines.
    const Case cases[] = {
        // truncation and rounding of decimal values, not of their binary neighbours
        {"trunc(0.29, 2)", "0.29"},
        {"trunc(2.789, 2)", "2.78"},
        {"trunc(-2.7)", "-2"},
        {"round(2.345, 2)", "2.35"},
        // number formats
        {"to_char(1, '09')", " 01"},
        {"to_char(-5, '09')", "-05"},
        {"to_char(100, '09')", "###"},
        {"to_char(1234.5, 'FM999G999G990D00', 'NLS_NUMERIC_CHARACTERS=,.')", "1.234,50"},
        {"to_char(CAST(1234.5 AS DOUBLE PRECISION), 'FM999G990D00', "
         "'NLS_NUMERIC_CHARACTERS=,.')",
         "1.234,50"},
        {"to_char(1234.5, 'FM9G990D00')", "1,234.50"},
        {"to_char(0.5, 'FM990D00')", "0.50"},
        // dates and days
        {"to_date('05/03/2024 14:30', 'DD/MM/YYYY HH24:MI')", "2024-03-05 14:30:00"},
        {"to_date('05/03/2024')", "2024-03-05"},
        {"trunc_date(to_date('05/03/2024 14:30', 'DD/MM/YYYY HH24:MI'))", "2024-03-05"},
        {"days_between(to_date('2024-03-05', 'YYYY-MM-DD'), to_date('2024-03-01', "
         "'YYYY-MM-DD'))",
         "4"},
        {"days_between(to_date('01/03/2024 12:00', 'DD/MM/YYYY HH24:MI'), to_date('01/03/2024', "
         "'DD/MM/YYYY'))",
         "0.5"},
        // across the change to summer time of the zone set below
        {"days_between(to_date('2024-04-01', 'YYYY-MM-DD'), to_date('2024-03-30', 'YYYY-MM-DD'))",
         "2"},
        // texts
        {"upper('ação')", "AÇÃO"},
        {"lower('ÁGUA')", "água"},
        {"CASE WHEN 'a\\b' LIKE 'a\\b' THEN 1 ELSE 0 END", "1"},
        {"CASE WHEN 'a_b' LIKE 'a\\_b' THEN 1 ELSE 0 END", "0"},
        {"CASE WHEN 'abc' LIKE 'A%' THEN 1 ELSE 0 END", "0"},
        {"conta_caracter('1,2,3', ',')", "3"},
        {"conta_caracter('', ',')", "0"},
        {"conta_caracter(NULL, ',')", "0"},
        // routines
        {"valor_indice_futuro(1, NULL, to_date('2024-01-10', 'YYYY-MM-DD'))", "1"},
        {"valor_indice_futuro(2, to_date('2024-01-31', 'YYYY-MM-DD'), NULL)", "5"},
        {"valor_indice_futuro(2, NULL, to_date('2024-02-10', 'YYYY-MM-DD'))", "5.5"},
        {"valor_indice_futuro(2, to_date('2023-12-31', 'YYYY-MM-DD'), NULL)", "NULL"},
        {"pkg_ordem_compra_maior_data_pagamento(1, 2024)", "2024-02-09 15:30:00"},
        {"pkg_ordem_compra_maior_data_pagamento(2, 2024)", "NULL"},
        {"permissao_empresa(1)", "0"},
        {"pkg_erro_mensagem_erro('KORVA-20001: Mensagem própria')", "Mensagem própria"},
        {"pkg_erro_mensagem_erro(NULL)", "NULL"},
    };
    // a zone with summer time: the calendar must not lose an hour on 2024-03-31
    const char *zone = std::getenv("TZ");
    // The zone in force is saved so it can be restored after the cases. If TZ was unset before, it
    // is unset again rather than left empty.
    const QByteArray savedZone = zone ? QByteArray(zone) : QByteArray();
    // From 2024-03-30 to 2024-04-01 spans Berlin's 23-hour day. The expected 2 means the
    // difference is counted in calendar days, not elapsed hours.
    qputenv("TZ", "Europe/Berlin");
    // tzset makes the C library reread TZ, so code working in local time sees the new zone before
    // the cases run.
    tzset();
    for (const Case &c : cases)
        EXPECT_EQ(result(QString::fromUtf8(c.expression)), QString::fromUtf8(c.expected))
            << c.expression;
    if (zone)
        qputenv("TZ", savedZone);
    else
        qunsetenv("TZ");
    tzset();
}

TEST_P(ParityTest, NlsParametersSetTheSessionConventions)
{
    // Before set_nls_parameters the session uses '.' for decimals and ',' for groups; afterwards
    // the two swap. An explicit NLS argument still overrides the session, and to_date's default
    // format still parses day/month/year.
    EXPECT_EQ(result("to_char(1234.5, 'FM9G990D00')"), "1,234.50");
    value("SELECT set_nls_parameters() FROM dual");
    EXPECT_EQ(result("to_char(1234.5, 'FM9G990D00')"), "1.234,50");
    EXPECT_EQ(result("to_char(1234.5, 'FM9G990D00', 'NLS_NUMERIC_CHARACTERS=.,')"), "1,234.50")
        << "an explicit argument wins";
    EXPECT_EQ(result("to_date('05/03/2024')"), "2024-03-05");
}

TEST_P(ParityTest, TheCurrentCompanyOutlivesARolledBackTransaction)
{
    // The company is set to 1 outside a transaction, then to 2 inside one that is rolled back. The
    // getter still returns 2, so the current company is kept in session memory, outside the
    // rollback.
    value("SELECT pkg_korva_set_empresa(1) FROM dual");
    connection().startTransaction();
    value("SELECT pkg_korva_set_empresa(2) FROM dual");
    connection().rollback();
    EXPECT_EQ(result("pkg_korva_get_empresa()"), "2") << "a package variable, not a row";
}

TEST_P(ParityTest, PendingInconsistenciesGoWithARollback)
{
    // Unlike the company, an inconsistency registered inside a rolled-back transaction is dropped.
    // Writing afterwards stores nothing, while the same registration made outside a transaction is
    // written as one row.
    fixture->company(1);
    connection().startTransaction();
    value("SELECT pkg_inconsistencia_contabil_registrar(1, 'K', 'NF', '10', 'Conta') FROM dual");
    connection().rollback();
    value("SELECT pkg_inconsistencia_contabil_grava_inconsistencia() FROM dual");
    EXPECT_EQ(result("(SELECT count(*) FROM korva_fis.inconsistencia_contabilizacao)"), "0");
    value("SELECT pkg_inconsistencia_contabil_registrar(1, 'K', 'NF', '10', 'Conta') FROM dual");
    value("SELECT pkg_inconsistencia_contabil_grava_inconsistencia() FROM dual");
    EXPECT_EQ(result("(SELECT count(*) FROM korva_fis.inconsistencia_contabilizacao)"), "1");
}

TEST_P(ParityTest, ViolationsAreWordedAlike)
{
    fixture->company(1);
    fixture->supplier(10, "Fornecedor");
    fixture->index(1, "REAL", true);
    fixture->insert(
        "korva_ven.entidade",
        {{"id_entidade", 1}, {"codigo_entidade", 100}, {"nome", "Entidade"}, {"tipo", "F"}});
    // This row gives the unique constraint uk_entidade_codigo its own sentence. The other
    // violations get general sentences that name the table, column or length.
    fixture->insert("korva.mensagem_erro",
                    {{"restricao", "uk_entidade_codigo"},
                     {"mensagem", "Já existe uma entidade com este código."}});
    struct Case
    {
        const char *why;
        const char *statement;
        const char *wording;
    };
    const Case cases[] = {
        {"unique index with its own wording",
         "INSERT INTO korva_ven.entidade (id_entidade, codigo_entidade, nome, tipo) VALUES (2, "
         "100, "
         "'Outra', 'F')",
         "Já existe uma entidade com este código."},
        {"primary key",
         "INSERT INTO korva_ven.entidade (id_entidade, codigo_entidade, nome, tipo) VALUES (1, "
         "101, "
         "'Outra', 'F')",
         "Registro duplicado em ENTIDADE: já existe um registro com esta chave."},
        {"missing parent",
         "INSERT INTO korva_ven.entidade_email (id_entidade_email, id_entidade, tipo_mail, email) "
         "VALUES (1, 99, 'NF', 'x@y.com')",
         "O registro não pode ser gravado nem excluído: ele faz referência a um cadastro que não "
         "existe ou está em uso em outro cadastro."},
        {"text longer than its column",
         "INSERT INTO korva_mat.marca (codigo_marca, descricao) VALUES (1, "
         "'1234567890123456789012345678901234567890123456789012345678901')",
         "Texto maior que o permitido (60 caracteres)."},
        {"required column", "INSERT INTO korva_mat.marca (codigo_marca) VALUES (2)",
         "O campo DESCRICAO de MARCA é obrigatório."},
    };
    // errorOf returns the failing statement's error, and wording turns it into the user's
    // sentence. Each case must match that sentence word for word.
    for (const Case &c : cases)
        EXPECT_EQ(wording(errorOf(QString::fromUtf8(c.statement))), QString::fromUtf8(c.wording))
            << c.why;
    // Once an email row points at entity 1, deleting the entity breaks the reference from the
    // parent's side. It gets the same sentence as a missing parent.
    fixture->insert(
        "korva_ven.entidade_email",
        {{"id_entidade_email", 1}, {"id_entidade", 1}, {"tipo_mail", "NF"}, {"email", "a@b.com"}});
    EXPECT_EQ(wording(errorOf("DELETE FROM korva_ven.entidade WHERE id_entidade = 1")),
              "O registro não pode ser gravado nem excluído: ele faz referência a um cadastro que "
              "não existe ou está em uso em outro cadastro.")
        << "a parent still in use";
}

TEST_P(ParityTest, TheApplicationRoleIsRequiredOnlyWhereRolesExist)
{
    // the database's owner may do everything; anyone else must be a member
    EXPECT_NO_THROW(engines::enableRole(database().db(), {"korva_papel_inexistente"}, QString()));
    // Only on PostgreSQL is the role checked for another login. The buyer login fails for an
    // unknown role and succeeds for the application's user role, as named by roleName.
    if (isPostgres()) {
        QSqlDatabase &buyer = database().loginDb(test::TestDatabase::Login::Buyer);
        EXPECT_THROW(engines::enableRole(buyer, {"korva_papel_inexistente"}, QString()), db::Error);
        EXPECT_NO_THROW(engines::enableRole(buyer, {erpdb::roleName(buyer, "user")}, QString()));
    }
}

KORVA_DB_TEST_SUITE(ParityTest);

} // namespace
