#pragma once

// One line of an item line's cost distribution: a value and its destination (commitment or
// ledger account, and cost object). It edits the item window's distribution list.
#include "framework/C_GridWindows.h"

class QLabel;

namespace korva {

namespace db {
class Query;
}
namespace ui {
class DataSource;
class DBEdit;
class DBText;
} // namespace ui

class TF_Compra_Direta_Altera_Item;

class TF_DistribuicaoUtilizacao : public TF_DetailGrid5
{
    Q_OBJECT
public:
    explicit TF_DistribuicaoUtilizacao(TF_Compra_Direta_Altera_Item *item);

    int Empresa = 0;
    int plano_contas_unificado = 0;

    ui::DBText *lblDistribuido;
    ui::DBText *lblADistribuir;
    ui::DBEdit *dbValor;
    QLabel *lblEmpenho;
    ui::DBEdit *dbEmpenho;
    QToolButton *b_Empenho;
    ui::DBText *lblDescricaoEmpenho;
    ui::DBEdit *dbObjCusto;
    QToolButton *b_ObjCusto;
    ui::DBText *lblDescricaoObjeto;

    void B_NovoClick() override;
    void dbObjCustoExit();
    // the commitment (or account) must be one this line may take
    void dbEmpenhoExit();
    // the account's cost-object rules, for the unified chart of accounts
    void verifica_conta_contabil(const QVariant &commitment);
    void b_EmpenhoClick();
    void b_ObjCustoClick();

    db::Query *Q_ContaContabil;

protected:
    void FormShow() override;

private:
    // the commitment statement of the line's case: one code checked, or the lookup's list
    struct CommitmentStatement
    {
        QString sql;
        QString refusal;
    };
    CommitmentStatement commitmentStatement(bool lookup) const;
    void bindCommitmentParameters(db::Query &query) const;
    TF_Compra_Direta_Altera_Item *m_item;
};

} // namespace korva
