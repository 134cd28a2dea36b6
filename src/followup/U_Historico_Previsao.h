#pragma once

// The history of an order's promised delivery date: every change, with who made it and when,
// as the database recorded it (a trigger writes it, whichever window or program changed the
// date). Read only.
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

class TF_Historico_Previsao : public QDialog
{
    Q_OBJECT
public:
    TF_Historico_Previsao(int year, int number, QWidget *parent = nullptr);

    db::Query *Q_Historico;
    ui::DataSource *DS_Historico;
    ui::GridView *cxGridHistorico;
    QLabel *lblVazio; // "no change" when the date never moved
};

} // namespace korva
