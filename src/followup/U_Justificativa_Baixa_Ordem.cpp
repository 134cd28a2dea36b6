#include "U_Justificativa_Baixa_Ordem.h"

#include "U_Detalhe_Follow_Up.h"
#include "U_Follow_Up.h"

#include "FollowUpSql.h"

#include "module/CommonRoutines.h"
#include "module/ModuleGlobals.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/GridView.h"
#include "platform/ui/MessageBox.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korva {

std::function<QDate()> TF_Justificativa_Baixa_Ordem::today = [] { return QDate::currentDate(); };

namespace {

// "COMMIT;" at the end of a server block: makes the session's work permanent.
void commitSession()
{
    db::Connection &c = db::Connection::byName(QStringLiteral("Data_Base"));
    if (c.inTransaction())
        c.commit();
}

} // namespace

TF_Justificativa_Baixa_Ordem::TF_Justificativa_Baixa_Ordem(QWidget *parent) : TFilter(parent)
{
    setObjectName(QStringLiteral("F_Justificativa_Baixa_Ordem"));
    setWindowTitle(QStringLiteral("Justificativa de Baixa da Ordem de Compra"));
    B_OK->setText(QStringLiteral("&Aceitar"));
    body()->addWidget(new QLabel(QStringLiteral("Justificativa Baixa"), this));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(30); // the width of the justification columns
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString &text) {
        const int caret = Edit1->cursorPosition();
        Edit1->setText(text.toUpper());
        Edit1->setCursorPosition(caret);
    });
    body()->addWidget(Edit1);
    resize(420, 110);
    Edit1->clear(); // FormCreate
}

void TF_Justificativa_Baixa_Ordem::B_OKClick()
{
    if (Edit1->text().isEmpty()) {
        ui::messageBox(QStringLiteral("Digite uma Justificativa para a Baixa!"), ui::Icon::Error);
        Edit1->setFocus();
        db::abort();
    }
    TF_Detalhe_Follow_up *detail = F_Detalhe_Follow_up;
    db::Query &orders = *detail->Q_Fornecedor;
    const double number = orders.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat();
    const double year = orders.fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat();
    const QString user = GetDatabaseUser();
    const QDate date = today();

    // the order's entry notes must all be acceptable
    db::Query validate;
    validate.setSql(
        {QStringLiteral("SELECT /*PRG#1712*/ "
                        "pkg_nota_entrada_validar_nota(NE.SEQUENCIAL_NOTA_ENTRADA) SEQUENCIAL"),
         QStringLiteral("  FROM KORVA_MAT.ORDEM_COMPRA_ENTREGUE OCE"),
         QStringLiteral(
             "  JOIN KORVA_MAT.ORDEM_COMPRA OC ON OCE.ANO_ORDEM_COMPRA = OC.ANO_ORDEM_COMPRA"),
         QStringLiteral("   AND OCE.NUMERO_ORDEM_COMPRA = OC.NUMERO_ORDEM_COMPRA"),
         QStringLiteral("  JOIN KORVA_MAT.NOTA_ENTRADA NE ON OCE.SEQUENCIAL_NOTA_ENTRADA = "
                        "NE.SEQUENCIAL_NOTA_ENTRADA"),
         QStringLiteral(" WHERE OC.NUMERO_ORDEM_COMPRA = :ORDEM_COMPRA AND OC.ANO_ORDEM_COMPRA = "
                        ":ANO_ORDEM_COMPRA")});
    validate.paramByName(QStringLiteral("ORDEM_COMPRA")).setAsFloat(number);
    validate.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(year);
    validate.open();

    // notes whose divergences all come from the purchase order are closed with the reason
    db::Query notes;
    notes.setSql(
        {QStringLiteral("SELECT /*PRG#1712*/ N.SEQUENCIAL_NOTA_ENTRADA, "
                        "COUNT(N.SEQUENCIAL_NOTA_ENTRADA) QTDE_NOTA,"),
         QStringLiteral("       SUM(CASE WHEN N.ORIGEM = 'OC' THEN 1 ELSE 0 END) QTDE_ORIGEM_OC"),
         QStringLiteral("  FROM KORVA_MAT.NOTA_ENTRADA_DIVERGENCIA N"),
         QStringLiteral("  JOIN KORVA_MAT.ORDEM_COMPRA_ENTREGUE OCE ON OCE.SEQUENCIAL_NOTA_ENTRADA "
                        "= N.SEQUENCIAL_NOTA_ENTRADA"),
         QStringLiteral(
             "  JOIN KORVA_MAT.ORDEM_COMPRA O ON OCE.ANO_ORDEM_COMPRA = O.ANO_ORDEM_COMPRA"),
         QStringLiteral("   AND OCE.NUMERO_ORDEM_COMPRA = O.NUMERO_ORDEM_COMPRA"),
         QStringLiteral(
             " WHERE O.ANO_ORDEM_COMPRA = :ANO AND O.NUMERO_ORDEM_COMPRA = :ORDEM_COMPRA"),
         QStringLiteral(" GROUP BY N.SEQUENCIAL_NOTA_ENTRADA")});
    notes.paramByName(QStringLiteral("ANO")).setAsFloat(year);
    notes.paramByName(QStringLiteral("ORDEM_COMPRA")).setAsFloat(number);
    notes.open();
    for (notes.first(); !notes.eof(); notes.next()) {
        if (notes.fieldByName(QStringLiteral("QTDE_ORIGEM_OC")).asInteger() !=
            notes.fieldByName(QStringLiteral("QTDE_NOTA")).asInteger())
            continue;
        db::Query close;
        close.setSql(
            {QStringLiteral("UPDATE /*PRG#1712*/ KORVA_MAT.NOTA_ENTRADA"),
             QStringLiteral(
                 "   SET USUARIO_BAIXA_DIVERGENCIA = :USUARIO, DATA_BAIXA_DIVERGENCIA = :DATA,"),
             QStringLiteral("       JUSTIFICATIVA_BAIXA_DIVERGEN = :JUSTIFICATIVA, SITUACAO = 'F'"),
             QStringLiteral(" WHERE SEQUENCIAL_NOTA_ENTRADA = :SEQUENCIAL AND SITUACAO <> 'F'")});
        close.paramByName(QStringLiteral("USUARIO")).setAsString(user);
        close.paramByName(QStringLiteral("DATA")).setAsDate(date);
        close.paramByName(QStringLiteral("JUSTIFICATIVA")).setAsString(Edit1->text());
        close.paramByName(QStringLiteral("SEQUENCIAL")).setAsFloat(notes.field(0).asFloat());
        close.exec();
        commitSession();
    }

    db::Query writeOff;
    writeOff.setSql(followup::baixaSql());
    writeOff.paramByName(QStringLiteral("data_baixa")).setAsDate(date);
    writeOff.paramByName(QStringLiteral("justificativa")).setAsString(Edit1->text());
    writeOff.paramByName(QStringLiteral("usuario")).setAsString(user);
    writeOff.paramByName(QStringLiteral("ordem_compra")).setAsFloat(number);
    writeOff.paramByName(QStringLiteral("ano")).setAsFloat(year);
    writeOff.exec();
    commitSession();

    // the detail window shows the order where it now belongs
    orders.close();
    detail->Q_Materiais->close();
    if (F_Follow_Up && F_Follow_Up->Q_Principal->isActive() &&
        !F_Follow_Up->Q_Principal->isEmpty()) {
        orders.paramByName(QStringLiteral("fornecedor"))
            .setAsFloat(F_Follow_Up->Q_Principal->fieldByName(QStringLiteral("codigo_fornecedor"))
                            .asFloat());
        orders.paramByName(QStringLiteral("codigo_empresa"))
            .setAsFloat(F_Follow_Up->DBLookupComboBox1->keyValue().toDouble());
    }
    orders.open();
    if (!orders.isEmpty() && !detail->Q_Materiais->isActive()) {
        orders.first();
        detail->Q_Materiais->paramByName(QStringLiteral("ordem_compra"))
            .setAsFloat(orders.fieldByName(QStringLiteral("numero_ordem_compra")).asFloat());
        detail->Q_Materiais->paramByName(QStringLiteral("ano_compra"))
            .setAsFloat(orders.fieldByName(QStringLiteral("ano_ordem_compra")).asFloat());
        detail->Q_Materiais->open();
    }
    accept();
    detail->cxGrid3->setFocus();
}

} // namespace korva
