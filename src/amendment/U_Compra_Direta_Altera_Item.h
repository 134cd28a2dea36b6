#pragma once

// The item line window of an order: material, application type, quantity, price, discounts,
// increase and IPI, and the line total they give. It edits the order window's current item
// line, reached through that window's data source.
#include "framework/C_GridWindows.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace korva {

namespace db {
class Query;
}
namespace db {
class UpdateSql;
}
namespace ui {
class DataSource;
class DBEdit;
class DBGrid;
class DBRadioGroup;
class DBText;
} // namespace ui

class TF_Compra_Direta_Altera;
class TF_DistribuicaoUtilizacao;

class TF_Compra_Direta_Altera_Item : public TF_DetailGrid2
{
    Q_OBJECT
public:
    explicit TF_Compra_Direta_Altera_Item(TF_Compra_Direta_Altera *order);

    ui::DBRadioGroup *rgAplicacao;
    ui::DBEdit *DBEdit1; // material
    QToolButton *b_material;
    ui::DBText *lblNomeMaterial;
    ui::DBText *lblUnidade;
    ui::DBEdit *DBEdit2; // quantity
    ui::DBEdit *DBEdit3; // unit price
    ui::DBEdit *DBEdit4;
    ui::DBEdit *DBEdit5;
    ui::DBEdit *DBEdit6;
    ui::DBEdit *DBEdit8; // increase
    ui::DBEdit *DBEdit7; // IPI
    ui::DBText *lblValorTotal;
    QTabWidget *PageControl1;

    // the line's distribution totals (value to distribute, distributed)
    db::Query *Q_TotalDistrib;
    ui::DataSource *DS_TotalDistrib;
    // the line's cost distribution
    db::Query *Q_Distrib;
    db::UpdateSql *UpdtDistrib;
    ui::DataSource *DS_Distrib;
    double Valor_Antigo_Distrib = 0;
    int plano_contas_unificado = 0;
    QGroupBox *gbDistribUtilizacao;
    ui::DBGrid *grdDistribUtilizacao;
    QToolButton *b_adicionaDistrib;
    QToolButton *b_alteraDistrib;
    QToolButton *b_excluiDistrib;
    TF_DistribuicaoUtilizacao *F_Distrib = nullptr;
    // the apportionment table (unified chart only)
    QWidget *pnlTabela;
    QLineEdit *Edit1;
    QToolButton *SpeedButton1;
    QToolButton *SpeedButton2;
    QLabel *Label12;
    // the line's lots, when its material's family records them at purchase
    db::Query *Q_LoteValidade;
    db::UpdateSql *Upd_LoteValidade;
    ui::DataSource *DS_LoteValidade;
    db::Query *Q_TotalLote;
    ui::DataSource *DS_TotalLote;
    ui::DBGrid *DBGrid1;
    QToolButton *b_Adiciona;
    QToolButton *b_Modifica;
    QToolButton *b_Exclui;
    ui::DBText *lblTotalLote;

    TF_Compra_Direta_Altera *order() const { return m_order; }

    void Calcula_Valor_Total();
    void b_materialClick();
    void DBEdit1Exit();
    void Verifica_Aplicacao_Material();
    void Abre_Total_Distribuido();
    void Abre_Distribuicao();
    void Abre_Lotes();
    void b_AdicionaClick();
    void b_ModificaClick();
    void b_ExcluiClick();
    // the lots' converted total against the line's quantity (exact)
    bool lotsMatchQuantity();
    void B_NovoClick() override;
    void b_adicionaDistribClick();
    void b_alteraDistribClick();
    void b_excluiDistribClick();
    // the distribution must match the line before it is saved or left
    void Valida_Distribuicao();
    // the line leaves direct application: its distribution goes, or the change is undone
    void Exclui_Distribuicao();
    void rgAplicacaoClick();
    void SpeedButton1Click();
    void Edit1Exit();
    // the line's distribution made by the chosen apportionment table
    void SpeedButton2Click();
    void B_GravaClick() override;
    void B_SairClick() override;

protected:
    void FormShow() override;
    bool FormCloseQuery() override;
    bool FormClose() override;
    void beforeSaveOnClose() override;

private:
    db::Query &line() const;
    void buildDistribution(QWidget *page);
    void buildLots();
    bool usesLots() const;
    void saveLineFirst();
    void checkDistributionLine(db::Query &q);
    // the unified chart's rules for the line's account and cost object
    void checkAccount(db::Query &q);
    double totalOf(const QString &column) const;
    TF_Compra_Direta_Altera *m_order;
    bool m_materialFieldOpen = true;
};

} // namespace korva
