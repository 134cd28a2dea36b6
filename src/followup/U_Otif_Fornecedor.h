#pragma once

// What lies behind a supplier's delivery score: the counts of its due lines against the first
// and the current promise, and the orders whose lines lowered it. Read only.
#include "Otif.h"

#include <QDialog>

class QLabel;

namespace korva {

namespace db {
class Query;
}
namespace ui {
class DataSource;
class GridView;
} // namespace ui

class TF_Otif_Fornecedor : public QDialog
{
    Q_OBJECT
public:
    TF_Otif_Fornecedor(const followup::otif::Period &period, const followup::otif::Scope &scope,
                       const QString &supplierName, QWidget *parent = nullptr);

    QLabel *lblOtifOriginal;
    QLabel *lblOtifAtual;
    db::Query *Q_Ordens;
    ui::DataSource *DS_Ordens;
    ui::GridView *cxGridOrdens;
};

} // namespace korva
