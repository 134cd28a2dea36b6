#pragma once

// A picture of what is owed, from the rows of the follow-up query: the pending value of the
// largest suppliers (the rest together as "Outros") and of the open orders by how late they are.
// Clicking a supplier's bar chooses it; the picture can be saved as PNG.
#include <QDialog>

#include <array>

class QChartView;
class QPushButton;

namespace korva {

namespace db {
class Query;
}

namespace followup {

struct OwedChartData
{
    struct Bar
    {
        QString label;
        int supplier = 0; // 0: "Outros"
        double value = 0;
    };
    QList<Bar> suppliers; // the largest first, then "Outros"
    // not yet due, 1 to 7 days late, 8 to 30, over 30
    std::array<double, 4> bands{};
};

// The bars of the query's rows (suppliers that owe nothing have none).
OwedChartData owedChartData(db::Query &principal, int largest = 15);

} // namespace followup

class TF_Grafico_Follow_Up : public QDialog
{
    Q_OBJECT
public:
    TF_Grafico_Follow_Up(const followup::OwedChartData &data, QWidget *parent = nullptr);

    QChartView *chtFornecedores;
    QChartView *chtAtraso;
    QPushButton *B_SalvarPng;
    QPushButton *B_Fechar;

    // the two charts as one picture
    QImage picture();
    // writes the picture whole or not at all; false (and the reason) when it could not
    bool savePng(const QString &path, QString *reason = nullptr);
    void B_SalvarPngClick();

signals:
    void supplierChosen(int supplier);

private:
    followup::OwedChartData m_data;
};

} // namespace korva
