#include "U_DistribuicaoUtilizacao.h"

#include "U_Compra_Direta_Altera.h"
#include "U_Compra_Direta_Altera_Item.h"

#include "module/CommonRoutines.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/MessageBox.h"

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
    auto lookupButton = [&](const QString &name) {
        auto *b = new QToolButton(destino);
        b->setObjectName(name);
        b->setText(QStringLiteral("..."));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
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

    dbEmpenho->OnExit = [this] {
        db::Query &q = *m_item->Q_Distrib;
        const QVariant code = q.fieldByName(QStringLiteral("CODIGO_EMPENHO")).value();
        q.fieldByName(QStringLiteral("DESCRICAO_EMPENHO"))
            .setValue(code.toString().isEmpty()
                          ? QVariant()
                          : LookupValue(QStringLiteral("KORVA_GER.EMPENHO"),
                                        QStringLiteral("DESCRICAO"),
                                        QStringLiteral("CODIGO_EMPENHO"), QString(), code));
    };
    dbObjCusto->OnExit = [this] { dbObjCustoExit(); };
    FirstTabField = dbValor;
    resize(520, 240);
}

void TF_DistribuicaoUtilizacao::FormShow()
{
    TF_DetailGrid5::FormShow();
    Empresa = int(
        m_item->order()->Q_Ordem_Compra->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger());
    plano_contas_unificado = GetConfigValue(QStringLiteral("plano_contas_unificado")).toInt();
    lblEmpenho->setText(plano_contas_unificado == 1 ? QStringLiteral("Conta Contábil")
                                                    : QStringLiteral("Empenho"));
}

void TF_DistribuicaoUtilizacao::B_NovoClick()
{
    TF_DetailGrid5::B_NovoClick();
    m_item->Abre_Total_Distribuido();
}

void TF_DistribuicaoUtilizacao::dbObjCustoExit()
{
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
