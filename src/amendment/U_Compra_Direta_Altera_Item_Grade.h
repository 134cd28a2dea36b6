#pragma once

// An item line bought by size grade: quantities per size and per group of destination
// warehouses, from which the line's quantity and unit price follow, with the stock and sales
// of each size over a period beside them. It edits the order window's current item line; the
// grade lines and the stock rows are datasets of the order window.
#include "framework/C_GridWindows.h"

class QDateEdit;
class QGroupBox;
class QLabel;

namespace korva {

namespace ui {
class DBEdit;
class DBGrid;
class DBText;
} // namespace ui

class TF_Compra_Direta_Altera;

class TF_Compra_Direta_Altera_Item_Grade : public TF_DetailGrid2
{
    Q_OBJECT
public:
    explicit TF_Compra_Direta_Altera_Item_Grade(TF_Compra_Direta_Altera *order);
    ~TF_Compra_Direta_Altera_Item_Grade() override;

    ui::DBEdit *DBEdit1; // material
    QToolButton *b_material;
    ui::DBText *lblNomeMaterial;
    QGroupBox *GroupBox1;
    ui::DBGrid *DBGrid1 = nullptr; // grade lines (events may come before it exists)
    QToolButton *b_exclui;
    QWidget *Panel2 = nullptr; // prices of the item line
    ui::DBText *lblQuantidade;
    ui::DBEdit *DBEdit11;
    ui::DBEdit *DBEdit2;
    ui::DBEdit *DBEdit3;
    ui::DBEdit *DBEdit4;
    ui::DBEdit *DBEdit5;
    ui::DBText *lblValorTotal;
    QGroupBox *GroupBox2;
    QDateEdit *AdrockDateTimeEdit1;
    QDateEdit *AdrockDateTimeEdit2;
    QToolButton *b_executa_produto;
    ui::DBGrid *DBGrid2; // stock and sales per size

    // the line's quantity: the sum of the grade lines' totals
    double quantidade_total = 0;
    // the line's quantity and value as the database worked them out from its grade rows, taken
    // as read (the window's own grade writes moved them, not another buyer)
    void takeStoredLine();

    // the size columns of both grids, titled by the given size codes (at most 15)
    void setSizeColumns(const QStringList &titles);
    void Calcula_Valor_Total();
    void b_materialClick();
    void DBEdit1Exit();
    void Reconstitui_Grid();
    void b_excluiClick();
    void Panel2Enter();
    void b_executa_produtoClick();
    void B_GravaClick() override;
    void B_NovoClick() override;
    void B_SairClick() override;

protected:
    void FormShow() override;
    bool FormClose() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    db::Query &line() const;
    db::Query &grade() const;
    bool lineEditing() const;
    // Enter in the grade grid: the next editable column, or the first of the next row
    void gradeEnter();
    void sumSizes();
    // a grade line opened and never typed into
    bool untouchedNewLine() const;
    // the line in the grid's open editor posted before the item line is saved (an untouched
    // new one dropped); a refusal throws, stopping the save
    void postTypedLine();
    TF_Compra_Direta_Altera *m_order;
    bool m_leaving = false; // closing: the grid's exit posts nothing by itself
};

// the grade window while it exists (the order window's grade events reach it)
extern TF_Compra_Direta_Altera_Item_Grade *F_Compra_Direta_Altera_Item_Grade;

} // namespace korva
