#pragma once

// One line of an order's payment schedule: the payment form, its due date when the form asks
// for one, and the percentage paid on it. It edits the order window's current payment line.
#include "framework/C_GridWindows.h"

namespace korva {

namespace ui {
class DBDateEdit;
class DBEdit;
class DBText;
} // namespace ui

class TF_Compra_Direta_Altera;

class TF_Compra_Direta_Altera_Pagamento : public TF_DetailGrid2
{
    Q_OBJECT
public:
    explicit TF_Compra_Direta_Altera_Pagamento(TF_Compra_Direta_Altera *order);

    ui::DBEdit *DBEdit1; // payment form
    QToolButton *B_Forma;
    ui::DBText *lblDescricao;
    QToolButton *b_cad_forma;
    ui::DBDateEdit *DBDateEdit1 = nullptr; // events may come before it exists
    ui::DBEdit *DBEdit2;                   // percentage

    void DBEdit1Exit();
    void DBDateEdit1Enter();
    void B_FormaClick();
    void b_cad_formaClick();

protected:
    void FormShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // whether the line's payment form is given a due date
    bool formTakesDate() const;
    TF_Compra_Direta_Altera *m_order;
};

} // namespace korva
