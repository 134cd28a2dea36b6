/*
 * Edits one financial distribution line of a purchase item, Q_Distrib, through DS_Distrib, while
 * the labels at the top show distributed and to-distribute totals from DS_TotalDistrib. A line
 * holds a value, a commitment code, which is a ledger account when plano_contas_unificado is 1,
 * and a cost object. FormShow stores the company and that setting, and every later check reads
 * them. The commitment check and the commitment lookup share their SQL through
 * commitmentStatement, which picks one of three statements by the item's TIPO_APLICACAO and the
 * setting. Under the unified chart, verifica_conta_contabil reads the account and decides whether
 * the cost object is fixed, free or cleared.
 */
#include "U_DistribuicaoUtilizacao.h"

#include "AmendmentCommon.h"
#include "U_Compra_Direta_Altera.h"
#include "U_Compra_Direta_Altera_Item.h"

#include "framework/C_PesquisaGlobal.h"
#include "framework/C_PesquisaGlobal2.h"
#include "module/CommonRoutines.h"
#include "module/ModuleGlobals.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

namespace korva {

TF_DistribuicaoUtilizacao::TF_DistribuicaoUtilizacao(TF_Compra_Direta_Altera_Item *item)
    : TF_DetailGrid5(item), m_item(item)
{
    setObjectName(QStringLiteral("F_DistribuicaoUtilizacao"));
    setWindowTitle(QStringLiteral("Distribuição Financeira"));
    setWindowProgram(this, 1507);
    ui::DataSource *lines = item->DS_Distrib;
    ui::DataSource *totals = item->DS_TotalDistrib;

    auto *top = new QHBoxLayout;
    lblDistribuido = new ui::DBText(this);
    lblDistribuido->setObjectName(QStringLiteral("lblDistribuido"));
    lblDistribuido->setDataSource(totals, QStringLiteral("VALOR_DISTRIBUIDO"));
    lblADistribuir = new ui::DBText(this);
    lblADistribuir->setObjectName(QStringLiteral("lblADistribuir"));
    lblADistribuir->setDataSource(totals, QStringLiteral("VALOR_A_DISTRIBUIR"));
    top->addWidget(new QLabel(QStringLiteral("Distribuído"), this));
    top->addWidget(lblDistribuido);
    top->addSpacing(20);
    top->addWidget(new QLabel(QStringLiteral("A Distribuir"), this));
    top->addWidget(lblADistribuir);
    top->addStretch();
    clientLayout()->addLayout(top);

    auto *valueRow = new QHBoxLayout;
    dbValor = new ui::DBEdit(this);
    dbValor->setObjectName(QStringLiteral("dbValor"));
    dbValor->setDataSource(lines, QStringLiteral("VALOR"));
    valueRow->addWidget(new QLabel(QStringLiteral("Valor"), this));
    valueRow->addWidget(dbValor);
    valueRow->addStretch();
    clientLayout()->addLayout(valueRow);

    auto *destino = new QGroupBox(QStringLiteral("Destino"), this);
    destino->setObjectName(QStringLiteral("GroupBox1"));
    auto *grid = new QGridLayout(destino);
    // The lookup buttons take no focus, so Tab moves from code field to code field without
    // stopping on them.
    auto lookupButton = [&](const QString &name) {
        auto *b = new QToolButton(destino);
        b->setObjectName(name);
        b->setText(QStringLiteral("..."));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    // lblEmpenho is kept as a member because FormShow retitles it to "Conta Contábil" under the
    // unified chart.
    lblEmpenho = new QLabel(QStringLiteral("Empenho"), destino);
    lblEmpenho->setObjectName(QStringLiteral("lblEmpenho"));
    dbEmpenho = new ui::DBEdit(destino);
    dbEmpenho->setObjectName(QStringLiteral("dbEmpenho"));
    dbEmpenho->setDataSource(lines, QStringLiteral("CODIGO_EMPENHO"));
    b_Empenho = lookupButton(QStringLiteral("b_Empenho"));
    lblDescricaoEmpenho = new ui::DBText(destino);
    lblDescricaoEmpenho->setDataSource(lines, QStringLiteral("DESCRICAO_EMPENHO"));
    grid->addWidget(lblEmpenho, 0, 0);
    grid->addWidget(dbEmpenho, 0, 1);
    grid->addWidget(b_Empenho, 0, 2);
    grid->addWidget(lblDescricaoEmpenho, 0, 3);
    dbObjCusto = new ui::DBEdit(destino);
    dbObjCusto->setObjectName(QStringLiteral("dbObjCusto"));
    dbObjCusto->setDataSource(lines, QStringLiteral("CODIGO_OBJETO_CUSTO"));
    b_ObjCusto = lookupButton(QStringLiteral("b_ObjCusto"));
    lblDescricaoObjeto = new ui::DBText(destino);
    lblDescricaoObjeto->setDataSource(lines, QStringLiteral("DESCRICAO_OBJ"));
    grid->addWidget(new QLabel(QStringLiteral("Objeto Custo"), destino), 1, 0);
    grid->addWidget(dbObjCusto, 1, 1);
    grid->addWidget(b_ObjCusto, 1, 2);
    grid->addWidget(lblDescricaoObjeto, 1, 3);
    grid->setColumnStretch(3, 1);
    clientLayout()->addWidget(destino);
    clientLayout()->addStretch();

    dbEmpenho->OnExit = [this] { dbEmpenhoExit(); };
    dbObjCusto->OnExit = [this] { dbObjCustoExit(); };
    connect(b_Empenho, &QToolButton::clicked, this, ui::guarded([this] { b_EmpenhoClick(); }));
    connect(b_ObjCusto, &QToolButton::clicked, this, ui::guarded([this] { b_ObjCustoClick(); }));
    f3ClicksButton(dbEmpenho, b_Empenho);
    f3ClicksButton(dbObjCusto, b_ObjCusto);
    FirstTabField = dbValor;
    resize(520, 240);

    // For an account code in the company, or in a company whose branch is this company, this
    // returns the cost-centre flag and the count of linked cost objects. It returns the cost
    // object code only when that count is exactly 1.
    Q_ContaContabil = new db::Query(this);
    Q_ContaContabil->setObjectName(QStringLiteral("Q_ContaContabil"));
    Q_ContaContabil->setSql(
        QStringLiteral(R"(SELECT /*PRG #7575*/ C.CONTA CODIGO_EMPENHO, C.POSSUI_CENTRO_CUSTO,
       (SELECT COUNT(*) FROM KORVA_FIS.CONTA_CONTABIL_OBJETO_CUSTO X
         WHERE X.CODIGO_CONTA_CONTABIL = C.CODIGO_CONTA_CONTABIL) POSSUI_OBJETO_CUSTO,
       CASE WHEN (SELECT COUNT(*) FROM KORVA_FIS.CONTA_CONTABIL_OBJETO_CUSTO X
                   WHERE X.CODIGO_CONTA_CONTABIL = C.CODIGO_CONTA_CONTABIL) = 1
            THEN (SELECT MAX(X.CODIGO_OBJETO_CUSTO) FROM KORVA_FIS.CONTA_CONTABIL_OBJETO_CUSTO X
                   WHERE X.CODIGO_CONTA_CONTABIL = C.CODIGO_CONTA_CONTABIL) END CODIGO_OBJETO_CUSTO,
       C.CODIGO_CONTA_CONTABIL, C.CONTA
  FROM KORVA_FIS.CONTA_CONTABIL C
 WHERE C.CONTA = :codigo_empenho
   AND (C.CODIGO_EMPRESA = :codigo_empresa
        OR C.CODIGO_EMPRESA IN (SELECT F.CODIGO_EMPRESA FROM KORVA_FIS.FILIAL F
                                 WHERE F.CODIGO_EMPRESA_FILIAL = :codigo_empresa)))"));
}

// There are three outcomes. With cost-centre flag 1 and exactly one linked object, that object and
// its description are written and the field is locked. With any other non-zero flag, the field is
// unlocked and its value kept. With flag 0 or no account row, the object and its description are
// cleared and the field is locked. Example: flag 1 with 3 linked objects takes the middle branch,
// so the user picks one.
void TF_DistribuicaoUtilizacao::verifica_conta_contabil(const QVariant &commitment)
{
    Q_ContaContabil->close();
    Q_ContaContabil->paramByName(QStringLiteral("codigo_empenho"))
        .setAsString(commitment.toString());
    Q_ContaContabil->paramByName(QStringLiteral("codigo_empresa")).setAsInteger(Empresa);
    Q_ContaContabil->open();
    db::Query &q = *m_item->Q_Distrib;
    // The line is put into Edit first because the first and last branches write fields.
    if (q.state() == db::DataSetState::Browse)
        q.edit();
    const int costCenter =
        Q_ContaContabil->isEmpty()
            ? 0
            : int(Q_ContaContabil->fieldByName(QStringLiteral("POSSUI_CENTRO_CUSTO")).asInteger());
    const int objects =
        Q_ContaContabil->isEmpty()
            ? 0
            : int(Q_ContaContabil->fieldByName(QStringLiteral("POSSUI_OBJETO_CUSTO")).asInteger());
    if (costCenter == 1 && objects == 1) {
        // the account's only cost object, fixed
        const QVariant only =
            Q_ContaContabil->fieldByName(QStringLiteral("CODIGO_OBJETO_CUSTO")).value();
        q.fieldByName(QStringLiteral("CODIGO_OBJETO_CUSTO")).setValue(only);
        q.fieldByName(QStringLiteral("DESCRICAO_OBJ"))
            .setValue(LookupValue(QStringLiteral("KORVA_GER.OBJETO_CUSTO"),
                                  QStringLiteral("DESCRICAO"),
                                  QStringLiteral("CODIGO_OBJETO_CUSTO"), QString(), only));
        b_ObjCusto->setEnabled(false);
        dbObjCusto->setReadOnly(true);
    } else if (costCenter != 0) {
        b_ObjCusto->setEnabled(true);
        dbObjCusto->setReadOnly(false);
    } else {
        q.fieldByName(QStringLiteral("CODIGO_OBJETO_CUSTO")).clear();
        q.fieldByName(QStringLiteral("DESCRICAO_OBJ")).clear();
        b_ObjCusto->setEnabled(false);
        dbObjCusto->setReadOnly(true);
    }
}

// Returns the SQL with the message shown when it finds nothing. With lookup true it lists
// description and code filtered by :wordsearch; with lookup false it selects only the code,
// filtered by :empenho. Non-stock items accept any active commitment that the material's group
// allows. Stock items under the unified chart accept financial commitments that are leaf ledger
// accounts of the company or its branches. Other stock items accept financial commitments linked
// to the current user's cost objects in the company.
TF_DistribuicaoUtilizacao::CommitmentStatement
TF_DistribuicaoUtilizacao::commitmentStatement(bool lookup) const
{
    db::Query &item = *m_item->order()->Q_Item_Compra;
    const bool stock =
        item.fieldByName(QStringLiteral("TIPO_APLICACAO")).asString() == QStringLiteral("E");
    // the check takes one code; the lookup lists by description
    const QString columns =
        lookup ? QStringLiteral("P.DESCRICAO \"Descrição\", P.CODIGO_EMPENHO \"%1\"")
                     .arg(stock && plano_contas_unificado != 1 ? QStringLiteral("Código Empenho")
                                                               : QStringLiteral("Conta Contábil"))
               : QStringLiteral("P.CODIGO_EMPENHO");
    const QString which = lookup ? QStringLiteral("P.DESCRICAO LIKE :wordsearch")
                                 : QStringLiteral("P.CODIGO_EMPENHO = :empenho");
    // This shared prefix for stock items ends in "AND ", which the EXISTS clause of either stock
    // branch completes.
    const QString financial =
        QStringLiteral("SELECT /*PRG# 5049*/ %1 FROM KORVA_GER.EMPENHO P JOIN "
                       "KORVA_GER.GRUPO_EMPENHO G ON G.CODIGO_GRUPO_EMPENHO = "
                       "P.CODIGO_GRUPO_EMPENHO WHERE %2 AND P.ATIVO = 1 AND "
                       "P.TIPO_EMPENHO_FINANCEIRO = 1 AND G.TIPO IN ('D', 'I') AND ")
            .arg(columns, which);
    if (!stock) {
        // Only the non-stock lookup adds the group-type restriction; the non-stock check by code
        // skips it.
        const QString groupKind =
            lookup ? QStringLiteral(" AND EXISTS (SELECT 1 FROM KORVA_GER.GRUPO_EMPENHO GE WHERE "
                                    "GE.CODIGO_GRUPO_EMPENHO = P.CODIGO_GRUPO_EMPENHO AND "
                                    "GE.TIPO IN ('D', 'I'))")
                   : QString();
        // The material's group allows the commitment when the group accepts all consumption
        // accounts. It also does when the group's own commitment equals it, or when the group has
        // none and lists it in GRUPO_OBJETO_EMPENHO.
        return {QStringLiteral(R"(SELECT /*PRG# 5049*/ DISTINCT %1 FROM KORVA_GER.EMPENHO P
 WHERE P.ATIVO = 1 AND %2%3 AND EXISTS (
   SELECT 1 FROM KORVA_MAT.MATERIAL M
     JOIN KORVA_MAT.GRUPO G ON G.CODIGO_FAMILIA = M.CODIGO_FAMILIA AND G.CODIGO_GRUPO = M.CODIGO_GRUPO
    WHERE M.CODIGO_MATERIAL = :codigo_material
      AND ((G.PERMITE_TODAS_CONTAS_CONSUMO = 0 AND G.CODIGO_EMPENHO = P.CODIGO_EMPENHO)
        OR (G.PERMITE_TODAS_CONTAS_CONSUMO = 0 AND G.CODIGO_EMPENHO IS NULL
            AND EXISTS (SELECT 1 FROM KORVA_MAT.GRUPO_OBJETO_EMPENHO GO
                         WHERE GO.CODIGO_FAMILIA = G.CODIGO_FAMILIA AND GO.CODIGO_GRUPO = G.CODIGO_GRUPO
                           AND GO.CODIGO_EMPENHO = P.CODIGO_EMPENHO))
        OR G.PERMITE_TODAS_CONTAS_CONSUMO = 1)))")
                    .arg(columns, which, groupKind),
                QStringLiteral("Esta conta contábil pode não estar cadastrada, pode não estar "
                               "ativa ou pode não estar no grupo famila deste material! Verifique "
                               "o cadastro de Conta Contábil!")};
    }
    if (plano_contas_unificado == 1)
        return {financial +
                    QStringLiteral("EXISTS (SELECT 1 FROM KORVA_FIS.CONTA_CONTABIL CC WHERE "
                                   "CC.CONTA = P.CODIGO_EMPENHO AND (CC.CODIGO_EMPRESA = :empresa "
                                   "OR CC.CODIGO_EMPRESA IN (SELECT F.CODIGO_EMPRESA FROM "
                                   "KORVA_FIS.FILIAL F WHERE F.CODIGO_EMPRESA_FILIAL = :empresa)) "
                                   "AND pkg_conta_contabil_possui_filhos(CC.CODIGO_CONTA_CONTABIL) "
                                   "= 0)"),
                QStringLiteral("Esta conta contábil pode não estar cadastrada, pode não estar "
                               "ativa ou não estar marcada como visível para o módulo financeiro! "
                               "Verifique o cadastro de Conta Contábil!")};
    return {financial + QStringLiteral(
                            "EXISTS (SELECT 1 FROM KORVA_GER.EMPENHO_CONTA EC JOIN "
                            "KORVA_GER.OBJETO_CUSTO_FUNCIONARIO OCF ON OCF.CODIGO_OBJETO_CUSTO = "
                            "EC.CODIGO_OBJETO_CUSTO JOIN KORVA_RH.FUNCIONARIO FU ON "
                            "FU.CODIGO_FUNCIONARIO = OCF.CODIGO_FUNCIONARIO WHERE "
                            "EC.CODIGO_EMPENHO = P.CODIGO_EMPENHO AND EC.CODIGO_EMPRESA = :empresa "
                            "AND FU.USERNAME = db_user())"),
            QStringLiteral("Este empenho pode não estar cadastrado ou então não permitido para o "
                           "usuário, pode não estar ativo ou não ser um empenho financeiro! "
                           "Verifique no cadastro de empenho!")};
}

// findParam lets one method serve all three statements. The stock statements have no
// :codigo_material, and the non-stock one has no :empresa. A null material is bound as 0.
void TF_DistribuicaoUtilizacao::bindCommitmentParameters(db::Query &query) const
{
    const db::Field &material =
        m_item->order()->Q_Item_Compra->fieldByName(QStringLiteral("CODIGO_MATERIAL"));
    if (db::Param *p = query.findParam(QStringLiteral("codigo_material")))
        p->setAsFloat(material.isNull() ? 0 : material.asFloat());
    if (db::Param *p = query.findParam(QStringLiteral("empresa")))
        p->setAsInteger(Empresa);
}

void TF_DistribuicaoUtilizacao::b_EmpenhoClick()
{
    dbEmpenho->setFocus();
    F_PesquisaGlobal->Query->setSql(commitmentStatement(true).sql);
    bindCommitmentParameters(*F_PesquisaGlobal->Query);
    // The lookup's second column is the code, so that is what Open returns. Word search is on to
    // match the statement's :wordsearch filter.
    F_PesquisaGlobal->ResultField = 2;
    F_PesquisaGlobal->WordSearch = true;
    const QVariant code = F_PesquisaGlobal->Open();
    if (code.isNull() || !code.isValid())
        return;
    db::Query &q = *m_item->Q_Distrib;
    if (q.state() == db::DataSetState::Browse)
        q.edit();
    q.fieldByName(QStringLiteral("CODIGO_EMPENHO")).setValue(code);
    q.fieldByName(QStringLiteral("DESCRICAO_EMPENHO"))
        .setValue(LookupValue(QStringLiteral("KORVA_GER.EMPENHO"), QStringLiteral("DESCRICAO"),
                              QStringLiteral("CODIGO_EMPENHO"), QStringLiteral("ATIVO = 1"), code));
    // A code picked from the list still goes through the exit check, so the unified-chart account
    // rule and the validity check apply to it as to a typed code.
    dbEmpenhoExit();
}

void TF_DistribuicaoUtilizacao::b_ObjCustoClick()
{
    dbObjCusto->setFocus();
    db::Query &q = *m_item->Q_Distrib;
    QString sql = QStringLiteral(
        "SELECT /*PRG #7575*/ T.CODIGO_OBJETO_CUSTO \"Código\", T.DESCRICAO \"Descrição\" FROM "
        "KORVA_GER.OBJETO_CUSTO T WHERE T.ATIVO = 1 ORDER BY 1");
    // Under the unified chart, the account rule is applied first, and the list narrows to the
    // account's linked objects only when there are more than one. With one or none, the full list
    // of active objects stays.
    if (plano_contas_unificado == 1) {
        verifica_conta_contabil(q.fieldByName(QStringLiteral("CODIGO_EMPENHO")).value());
        if (!Q_ContaContabil->isEmpty() &&
            Q_ContaContabil->fieldByName(QStringLiteral("POSSUI_OBJETO_CUSTO")).asInteger() > 1)
            sql = QStringLiteral(
                      "SELECT /*PRG #7575*/ O.CODIGO_OBJETO_CUSTO \"Objeto Custo\", O.DESCRICAO "
                      "\"Descrição\" FROM KORVA_GER.OBJETO_CUSTO O JOIN "
                      "KORVA_FIS.CONTA_CONTABIL_OBJETO_CUSTO X ON X.CODIGO_OBJETO_CUSTO = "
                      "O.CODIGO_OBJETO_CUSTO WHERE O.ATIVO = 1 AND X.CODIGO_CONTA_CONTABIL = %1")
                      .arg(Q_ContaContabil->fieldByName(QStringLiteral("CODIGO_CONTA_CONTABIL"))
                               .asInteger());
    }
    const QVariant code = F_PesquisaGlobal2->Open(sql, 1, 1, 1, pgWordSearch);
    // A cancelled search leaves the line as it was, apart from what the account rule above may
    // have written.
    if (code.isNull() || !code.isValid())
        return;
    if (q.state() == db::DataSetState::Browse)
        q.edit();
    q.fieldByName(QStringLiteral("CODIGO_OBJETO_CUSTO")).setValue(code);
    q.fieldByName(QStringLiteral("DESCRICAO_OBJ"))
        .setValue(LookupValue(QStringLiteral("KORVA_GER.OBJETO_CUSTO"), QStringLiteral("DESCRICAO"),
                              QStringLiteral("CODIGO_OBJETO_CUSTO"), QStringLiteral("ATIVO = 1"),
                              code));
}

void TF_DistribuicaoUtilizacao::dbEmpenhoExit()
{
    db::Query &q = *m_item->Q_Distrib;
    const QVariant code = q.fieldByName(QStringLiteral("CODIGO_EMPENHO")).value();
    // A blank or all-space code only clears the description; no check runs.
    if (code.toString().trimmed().isEmpty()) {
        q.fieldByName(QStringLiteral("DESCRICAO_EMPENHO")).clear();
        return;
    }
    // The account rule runs before the check, so the cost object fields are already set or cleared
    // even when the check then refuses the code.
    if (plano_contas_unificado == 1)
        verifica_conta_contabil(code);
    const CommitmentStatement statement = commitmentStatement(false);
    db::Query check;
    check.setSql(statement.sql);
    check.paramByName(QStringLiteral("empenho")).setAsString(code.toString());
    bindCommitmentParameters(check);
    check.open();
    if (check.isEmpty()) {
        ui::messageBox(statement.refusal, ui::Icon::Warning);
        dbEmpenho->setFocus();
        // Nothing after the abort runs, so a refused code keeps the old description.
        db::abort(); // the field is not left
    }
    q.fieldByName(QStringLiteral("DESCRICAO_EMPENHO"))
        .setValue(LookupValue(QStringLiteral("KORVA_GER.EMPENHO"), QStringLiteral("DESCRICAO"),
                              QStringLiteral("CODIGO_EMPENHO"), QString(), code));
}

void TF_DistribuicaoUtilizacao::FormShow()
{
    // The base runs first; then Empresa and plano_contas_unificado are set, which every check and
    // lookup in this window reads.
    TF_DetailGrid5::FormShow();
    Empresa = int(
        m_item->order()->Q_Ordem_Compra->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger());
    plano_contas_unificado = GetConfigValue(QStringLiteral("plano_contas_unificado")).toInt();
    lblEmpenho->setText(plano_contas_unificado == 1 ? QStringLiteral("Conta Contábil")
                                                    : QStringLiteral("Empenho"));
    db::Query &q = *m_item->Q_Distrib;
    // An existing line opened for editing under the unified chart gets its account rule applied
    // again, so the cost object field is locked or unlocked to match the stored account.
    if (q.state() == db::DataSetState::Edit && plano_contas_unificado == 1)
        verifica_conta_contabil(q.fieldByName(QStringLiteral("CODIGO_EMPENHO")).value());
}

void TF_DistribuicaoUtilizacao::B_NovoClick()
{
    TF_DetailGrid5::B_NovoClick();
    // After the base creates the new line, the item window's distributed-total routine runs again
    // for the labels bound to DS_TotalDistrib.
    m_item->Abre_Total_Distribuido();
}

void TF_DistribuicaoUtilizacao::dbObjCustoExit()
{
    // A null code clears the description. Otherwise the object is read by code: if it is missing
    // or its ATIVO is not 1, a warning is shown and focus returns to the field. Unlike the
    // commitment check, this exit is not aborted, so the typed code stays and the description is
    // not refreshed.
    db::Query &q = *m_item->Q_Distrib;
    const db::Field &code = q.fieldByName(QStringLiteral("CODIGO_OBJETO_CUSTO"));
    if (code.isNull()) {
        q.fieldByName(QStringLiteral("DESCRICAO_OBJ")).clear();
        return;
    }
    db::Query o;
    o.setSql(QStringLiteral("SELECT /*PRG #7575*/ CODIGO_OBJETO_CUSTO, DESCRICAO, ATIVO FROM "
                            "KORVA_GER.OBJETO_CUSTO WHERE CODIGO_OBJETO_CUSTO = "
                            ":CODIGO_OBJETO_CUSTO"));
    o.paramByName(QStringLiteral("CODIGO_OBJETO_CUSTO")).setAsFloat(code.asFloat());
    o.open();
    const QString title = QStringLiteral(".:: Advertência ::.");
    if (o.isEmpty()) {
        ui::messageBox(QStringLiteral("\"Objeto de Custo\" não encontrado!"), ui::Icon::Warning,
                       ui::Button::Ok, title);
        dbObjCusto->setFocus();
    } else if (o.fieldByName(QStringLiteral("ATIVO")).asInteger() != 1) {
        ui::messageBox(QStringLiteral("\"Objeto de Custo\" não ativado!"), ui::Icon::Warning,
                       ui::Button::Ok, title);
        dbObjCusto->setFocus();
    } else {
        q.fieldByName(QStringLiteral("DESCRICAO_OBJ"))
            .setValue(o.fieldByName(QStringLiteral("DESCRICAO")).value());
    }
}

} // namespace korva
