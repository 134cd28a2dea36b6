/*
 * Checks the module's shared helpers against the test database: company names, single-value
 * lookups with an optional condition, configuration and session values, sequences, the per-session
 * value list, entity flags, company logos, dataset change detection and the widget locker. Each
 * database test runs ModuleTest::SetUp and then synchronise(), and seeds its rows through fixture
 * before calling the helper. The last test needs no database and runs as a plain gtest case.
 */
#include "ModuleTest.h"

#include "module/CommonRoutines.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace korva;
using korva::test::ModuleTest;

namespace {

class CommonRoutinesTest : public ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        synchronise();
    }
};

TEST_P(CommonRoutinesTest, CompanyNameUpperCasesOnlyPlainLetters)
{
    fixture->company(1, "Indústria Ltda");
    fixture->user(sessionUser(), {1});
    // Both 0 and a negative code mean "all companies".
    EXPECT_EQ(CompanyNameOrAll(0), "<Todas>");
    EXPECT_EQ(CompanyNameOrAll(-1), "<Todas>");
    // Only ASCII letters are upper-cased, so "Indústria Ltda" gives "INDúSTRIA LTDA", with the ú
    // left as it was.
    EXPECT_EQ(CompanyNameOrAll(1), "INDúSTRIA LTDA");
    // An unknown company code gives an empty string.
    EXPECT_EQ(CompanyNameOrAll(9), "");
}

TEST_P(CommonRoutinesTest, LookupValueWithAndWithoutItsExtraCondition)
{
    fixture->insert("korva_ger.empenho",
                    {{"codigo_empenho", "3.1"}, {"descricao", "Ativo"}, {"ativo", 1}});
    fixture->insert("korva_ger.empenho",
                    {{"codigo_empenho", "3.2"}, {"descricao", "Inativo"}, {"ativo", 0}});
    // Names are given in upper case against tables created in lower case. The empty fourth
    // argument means no extra condition.
    EXPECT_EQ(LookupValue("KORVA_GER.EMPENHO", "DESCRICAO", "CODIGO_EMPENHO", "", "3.2").toString(),
              "Inativo");
    // With ATIVO = 1 the inactive row is not found, and the result is a null QVariant rather than
    // an empty string.
    EXPECT_TRUE(LookupValue("KORVA_GER.EMPENHO", "DESCRICAO", "CODIGO_EMPENHO", "ATIVO = 1", "3.2")
                    .isNull());
    EXPECT_EQ(LookupValue("KORVA_GER.EMPENHO", "DESCRICAO", "CODIGO_EMPENHO", "ATIVO = 1", "3.1")
                  .toString(),
              "Ativo");
    EXPECT_TRUE(LookupValue("KORVA_GER.EMPENHO", "DESCRICAO", "CODIGO_EMPENHO", "", "9").isNull());
    // a numeric key given as a number is compared after the server's conversion
    fixture->insert("korva_mat.forma_pagamento",
                    {{"codigo_forma_pagamento", 15}, {"descricao", "15 DIAS"}});
    // Mixed-case names and the double 15.0 still match the integer key 15.
    EXPECT_EQ(
        LookupValue("KORVA_MAT.Forma_Pagamento", "Descricao", "Codigo_Forma_Pagamento", "", 15.0)
            .toString(),
        "15 DIAS");
    // dates and fractions travel in the form every engine reads alike (never as 05/03/2024,
    // which PostgreSQL reads month first, nor as 1,5)
    fixture->index(7, "Indice", false);
    fixture->indexValue(7, QDate(2024, 3, 5), 1.5);
    EXPECT_DOUBLE_EQ(LookupValue("KORVA_FIN.INDICE_VALOR", "VALOR", "DATA", "CODIGO_INDICE = 7",
                                 QDate(2024, 3, 5))
                         .toDouble(),
                     1.5);
    // The lookup in the other direction, keyed by the fraction, finds the same row's date.
    EXPECT_EQ(LookupValue("KORVA_FIN.INDICE_VALOR", "DATA", "VALOR", "", 1.5).toDate(),
              QDate(2024, 3, 5));
}

TEST_P(CommonRoutinesTest, ConfigDefaultCompanyUserAndServerClock)
{
    // This configuration key reads back 0.
    EXPECT_EQ(GetConfigValue("compra_grade").toInt(), 0);
    DataModule_Library->SetEmpresa(2);
    EXPECT_EQ(GetDefaultCompany(), 2);
    EXPECT_FALSE(GetDatabaseUser().isEmpty());
    // The server clock must be within 300 seconds of the local one.
    EXPECT_LE(qAbs(GetServerDateTime().secsTo(QDateTime::currentDateTime())), 300);
}

TEST_P(CommonRoutinesTest, SequenceNamesAreTrimmedAndAFailureNamesTheSequence)
{
    // Spaces around the name are trimmed before the sequence is read.
    EXPECT_GE(NextSequenceValue("  korva.sq_notificacao "), 1.0);
    try {
        NextSequenceValue("  korva_mat.nao_existe  ");
        FAIL();
    } catch (const db::Error &e) {
        // The message names the trimmed sequence.
        EXPECT_EQ(e.message(), "Sequence korva_mat.nao_existe não existe!");
    }
    try {
        // Quote and statement text in the name must fail like an unknown sequence.
        NextSequenceValue("x'); DROP TABLE korva.clausula_in; --");
        FAIL();
    } catch (const db::Error &) {
    }
    EXPECT_EQ(fixture->scalar("SELECT count(*) FROM korva.clausula_in").toInt(), 0)
        << "the name is a value, never statement text";
}

TEST_P(CommonRoutinesTest, ValueListTakesNumbersDatesAndTextsOnly)
{
    // Doubles, dates and texts land in the numero, data and caracter columns of clausula_in, under
    // the key given first.
    AddInClauseValue(5, 12.5);
    AddInClauseValue(5, QDate(2024, 3, 5));
    AddInClauseValue(5, QString("000123/26"));
    AddInClauseValue(6, 7);
    try {
        // bool, a null QVariant and qint64 are refused with db::Error, while the int at 511 is
        // accepted.
        AddInClauseValue(5, true);
        FAIL();
    } catch (const db::Error &e) {
        EXPECT_EQ(e.message(), "Tipo de dado inválido!");
    }
    EXPECT_THROW(AddInClauseValue(5, QVariant()), db::Error);
    EXPECT_THROW(AddInClauseValue(5, qint64(1)), db::Error);
    // 3 rows under key 5, so the refused values wrote nothing.
    EXPECT_EQ(fixture->scalar("SELECT count(*) FROM korva.clausula_in WHERE chave = 5").toInt(), 3);
    EXPECT_DOUBLE_EQ(
        fixture
            ->scalar("SELECT numero FROM korva.clausula_in WHERE chave = 5 AND numero IS NOT NULL")
            .toDouble(),
        12.5);
    EXPECT_EQ(
        fixture
            ->scalar(
                "SELECT caracter FROM korva.clausula_in WHERE chave = 5 AND caracter IS NOT NULL")
            .toString(),
        "000123/26");
    // The date went in as 5 March, checked with an explicit day-first format.
    EXPECT_EQ(fixture
                  ->scalar("SELECT count(*) FROM korva.clausula_in WHERE data = "
                           "to_date('05/03/2024', 'DD/MM/YYYY')")
                  .toInt(),
              1);
    // another session's list under the same key is not this session's to clear
    fixture->insert("korva.clausula_in",
                    {{"chave", 5}, {"sessao", "outra sessão"}, {"caracter", "000999/26"}});
    // Before this call there are 5 rows: 3 of this session under key 5, 1 under key 6, and 1 of
    // another session. Only the 3 go.
    ClearInClause(5);
    EXPECT_EQ(fixture->scalar("SELECT count(*) FROM korva.clausula_in").toInt(), 2)
        << "other keys and other sessions' lists stay";
}

TEST_P(CommonRoutinesTest, EntityActiveFlag)
{
    fixture->insert(
        "korva_ven.entidade",
        {{"id_entidade", 1}, {"codigo_entidade", 1}, {"nome", "A"}, {"tipo", "T"}, {"ativa", 1}});
    fixture->insert(
        "korva_ven.entidade",
        {{"id_entidade", 2}, {"codigo_entidade", 2}, {"nome", "B"}, {"tipo", "T"}, {"ativa", 0}});
    EXPECT_EQ(GetEntityActiveFlag(1), 1);
    EXPECT_EQ(GetEntityActiveFlag(2), 0);
    // A missing entity gives 0, the same as an inactive one.
    EXPECT_EQ(GetEntityActiveFlag(3), 0);
    EXPECT_TRUE(HasUserRight("delete", "F_Compra_Direta_Altera"));
}

TEST_P(CommonRoutinesTest, CompanyLogoIsReadOrQuietlyMissing)
{
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A real 10x10 PNG for company 1; company 2 gets bytes that are not an image.
    image.save(&buffer, "PNG");
    fixture->insert("korva_fis.empresa",
                    {{"codigo_empresa", 1}, {"razao_social", "A"}, {"logotipo", png}});
    fixture->insert(
        "korva_fis.empresa",
        {{"codigo_empresa", 2}, {"razao_social", "B"}, {"logotipo", QByteArray("não é imagem")}});
    fixture->user(sessionUser(), {1, 2});
    DataModule_Library->SetEmpresa(1);
    // The logo follows the company chosen with SetEmpresa. Company 2 cannot be decoded and company
    // 3 has no row, and both give a null image.
    EXPECT_EQ(LoadCompanyLogo().size(), QSize(10, 10));
    DataModule_Library->SetEmpresa(2);
    EXPECT_TRUE(LoadCompanyLogo().isNull());
    DataModule_Library->SetEmpresa(3);
    EXPECT_TRUE(LoadCompanyLogo().isNull());
    EXPECT_TRUE(boxes.isEmpty()) << "nothing is shown";
}

TEST_P(CommonRoutinesTest, DataSetChangesOnInsertAndEdit)
{
    fixture->insert("korva_mat.familia", {{"codigo_familia", 1}, {"nome", "Tecidos"}});
    // Both a null pointer and a closed query count as unchanged.
    EXPECT_FALSE(DataSetHasChanges(nullptr));
    db::Query q;
    q.setSql("SELECT codigo_familia, nome, lote_validade_compra FROM korva_mat.familia");
    EXPECT_FALSE(DataSetHasChanges(&q)) << "closed";
    q.open();
    EXPECT_FALSE(DataSetHasChanges(&q));
    q.edit();
    EXPECT_FALSE(DataSetHasChanges(&q)) << "editing without a change";
    // Setting a field to its current value is not a change, but the comparison is case-sensitive.
    q.fieldByName("nome").setValue("Tecidos");
    EXPECT_FALSE(DataSetHasChanges(&q)) << "the same text";
    q.fieldByName("nome").setValue("tecidos");
    EXPECT_TRUE(DataSetHasChanges(&q)) << "case counts";
    q.cancel();
    q.insert();
    // Fields of a new row still at their default nulls are no change until one is set.
    EXPECT_FALSE(DataSetHasChanges(&q)) << "a new row with default nulls";
    q.fieldByName("nome").setValue("Aviamentos");
    EXPECT_TRUE(DataSetHasChanges(&q));
    q.cancel();
}

TEST(SetControlsEditable, LocksEditsAsReadOnlyAndDisablesButtons)
{
    QFrame panel;
    auto *edit = new QLineEdit(&panel);
    auto *button = new QPushButton("B", &panel);
    auto *label = new QLabel("L", &panel);
    auto *inner = new QFrame(&panel);
    auto *check = new QCheckBox(inner);
    // Edits become read-only but stay enabled, buttons are disabled, labels are left alone, and
    // children of nested frames are reached too.
    SetControlsEditable(&panel, false);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_TRUE(edit->isEnabled()) << "read-only, not disabled";
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(label->isEnabled());
    EXPECT_FALSE(check->isEnabled()) << "nested panels are walked";
    SetControlsEditable(&panel, true);
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(check->isEnabled());
}

KORVA_DB_TEST_SUITE(CommonRoutinesTest);

} // namespace
