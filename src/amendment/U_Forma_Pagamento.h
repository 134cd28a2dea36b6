#pragma once

// Payment forms: the list (filter, ordering by a title, listing) and the record window that
// adds, changes or deletes one form.
#include "framework/C_GridWindows.h"

class QCheckBox;

namespace korva {

namespace db {
class Query;
class UpdateSql;
} // namespace db
namespace ui {
class DataSource;
class DBCheckBox;
class DBEdit;
class DBGrid;
class DBRadioGroup;
} // namespace ui

class TF_Forma_Pagamento_Detalhe;

class TF_Forma_Pagamento : public TF_EntryGrid2
{
    Q_OBJECT
public:
    explicit TF_Forma_Pagamento(QWidget *parent = nullptr);
    ~TF_Forma_Pagamento() override;

    db::Query *Q_Forma_Pagamento;
    db::UpdateSql *UpdateSQL1;
    ui::DataSource *DS_Forma_Pagamento;
    ui::DBGrid *DBGrid1;
    TF_Forma_Pagamento_Detalhe *F_Detalhe = nullptr;

    void B_NovoClick() override;
    void B_AlteraClick() override;
    void B_ExcluiClick() override;
    void B_PrintClick() override;
};

class TF_Forma_Pagamento_Detalhe : public TF_DetailGrid2
{
    Q_OBJECT
public:
    explicit TF_Forma_Pagamento_Detalhe(TF_Forma_Pagamento *list);

    ui::DBEdit *DBEdit1;
    ui::DBEdit *DBEdit2;
    ui::DBRadioGroup *rgTipo;
    ui::DBCheckBox *cbData;
    ui::DBEdit *DBEdit3;

protected:
    void FormShow() override;
};

// the instance the payment line window opens
extern TF_Forma_Pagamento *F_Forma_Pagamento;

} // namespace korva
