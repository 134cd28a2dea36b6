#pragma once

// The order amendment window: one issued purchase order's header, item lines and payment
// schedule. Locked (tag 1, opened from the follow-up) only the lists and the derived amounts
// change; editable (tag 0) the header is amended too and the order can be deleted.
#include "framework/C_GridWindows.h"

#include <QList>
#include <utility>

class QLabel;
class QLineEdit;
class QTabWidget;

namespace korva {

namespace db {
class Query;
class UpdateSql;
} // namespace db
namespace ui {
class DataSource;
class DBDateEdit;
class DBEdit;
class DBGrid;
class DBMemo;
class DBRadioGroup;
class DBText;
} // namespace ui

class TF_Compra_Direta_Altera_Item;
class TF_Compra_Direta_Altera_Item_Grade;
class TF_Compra_Direta_Altera_Pagamento;

class TF_Compra_Direta_Altera : public TF_DetailGrid2
{
    Q_OBJECT
public:
    explicit TF_Compra_Direta_Altera(QWidget *parent = nullptr);
    ~TF_Compra_Direta_Altera() override;

    // 0 editable, 1 locked (the follow-up's mode)
    int Tag = 0;
    QString TipoAplicacao = QStringLiteral("U");
    // the supplier's seller as read when the order was shown (written back only when changed)
    QString m_sellerRead;
    QString m_sellerWritten; // by the save under way
    bool m_orderDeleted = false;

    db::Query *Q_Ordem_Compra;
    db::UpdateSql *Upd_Ordem_Compra;
    db::Query *Q_Item_Compra;
    db::UpdateSql *Upd_Item_Compra;
    db::Query *Q_Pagamento_Ordem;
    db::UpdateSql *Upd_Pagamento_Ordem;
    db::Query *Q_Parametro_Materiais;
    // the current item line's size grade, its stock and sales per size, the warehouse check
    db::Query *Q_Item_Compra_Grade;
    db::UpdateSql *Upd_Item_Compra_Grade;
    db::Query *Q_Estoque_Produto;
    db::Query *Q_Almoxarifado;
    ui::DataSource *DS_Item_Compra_Grade;
    ui::DataSource *DS_Estoque_Produto;
    ui::DataSource *DS_Ordem_Compra;
    ui::DataSource *DS_Item_Compra;
    ui::DataSource *DS_Pagamento_Ordem;

    ui::DBEdit *DBEdit16;
    QToolButton *b_empresa;
    ui::DBEdit *DBEdit1;
    ui::DBEdit *DBEdit2;
    ui::DBEdit *DBEdit4;
    ui::DBEdit *DBEdit3;
    QLineEdit *Edit1;
    QLabel *lblEmpenho;
    ui::DBEdit *dbEmpenho;
    QToolButton *b_empenho;
    ui::DBText *dblEmpenho;
    ui::DBEdit *DBEdit17;
    QToolButton *b_indice;
    ui::DBDateEdit *DBDateEdit1;
    ui::DBDateEdit *DBDateEdit3;
    ui::DBDateEdit *DBDateEdit2;
    QLabel *Label25;
    ui::DBDateEdit *DBDateEdit4;
    ui::DBEdit *DBEdit5;
    ui::DBEdit *DBEdit6;
    ui::DBEdit *DBEdit9;
    ui::DBEdit *DBEdit10;
    ui::DBEdit *DBEdit11;
    ui::DBEdit *DBEdit12;
    ui::DBRadioGroup *AdrockDBRadioGroup1;
    QLabel *Label20;
    ui::DBEdit *DBEdit14;
    ui::DBEdit *DBEdit7;
    ui::DBEdit *DBEdit13;
    QToolButton *b_transportadora;
    ui::DBEdit *DBEdit15;
    QToolButton *b_local_entrega;
    ui::DBMemo *DBMemo1;
    ui::DBMemo *DBMemo2;
    ui::DBText *lblValorTotal;
    QTabWidget *PageControl1;
    ui::DBGrid *DBGrid1;
    QToolButton *b_adiciona;
    QToolButton *b_modifica;
    QToolButton *b_exclui;
    QMenu *PopupMenuItens;
    ui::DBGrid *DBGrid2;
    QToolButton *b_adiciona2;
    QToolButton *b_modifica2;
    QToolButton *b_exclui2;
    QMenu *PopupMenuPagamento;

    TF_Compra_Direta_Altera_Item *F_Item = nullptr;
    TF_Compra_Direta_Altera_Pagamento *F_Pagamento = nullptr;

    void Calcula_Valor_Total();
    // the size columns of the grade window for the current item line, its size header row
    // created when missing, and the stock and sales of those sizes
    void Nomear_Nome_Coluna_Grid();
    // the header IPI from the stored item lines
    void AtualizaIPI();
    // the header's total and IPI after an item action, as the database now holds them
    void showStoredValues();
    void AdrockDBRadioGroup1Click();
    void b_adicionaClick();
    void b_modificaClick();
    void b_excluiClick();
    void b_adiciona2Click();
    void b_modifica2Click();
    void b_exclui2Click();
    void B_NovoClick() override; // deletes the whole order
    void B_GravaClick() override;
    void Grava() override;
    void Novo1Click() override;
    // the carrier's name and active check on leaving its field
    void DBEdit13Exit();

protected:
    void FormShow() override;
    bool FormClose() override;

private:
    // tells the user and answers true when the action is barred by the rights
    void buildHeader();
    void buildLists();
    void bindEvents();
    void lookup(ui::DBEdit *field, const QString &column, const QString &statement);
    void writeSeller(db::Query &order);
    static QString storedSeller(double supplier);
    void fillSellerName();
    void checkCarrierActive(const QVariant &carrier);
    void paymentPercentageCheck();
    bool gradePurchasing() const;
    void buildGradeDatasets();
    // whether the line under the cursor is of a material bought by size (an empty list is not)
    bool sizedLine() const;
    // runs the step on a size-grade window made for it, released afterwards
    void withGradeWindow(const std::function<void(TF_Compra_Direta_Altera_Item_Grade &)> &step);
    // the lists' menu items by the action they run
    QList<std::pair<void (TF_Compra_Direta_Altera::*)(), QAction *>> m_listActions;
};

extern TF_Compra_Direta_Altera *F_Compra_Direta_Altera;

} // namespace korva
