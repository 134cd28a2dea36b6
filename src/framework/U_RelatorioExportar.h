#pragma once

// The export dialog: a report saved as PDF or a query's rows saved as a spreadsheet.
#include "C_Global_Form.h"

class QComboBox;
class QLineEdit;

namespace korva {

namespace report {
struct Report;
}
class TF_Print_Form5;

class TF_RelatorioExportar : public TF_Consult_Form5
{
    Q_OBJECT
public:
    explicit TF_RelatorioExportar(QWidget *parent = nullptr);
    ~TF_RelatorioExportar() override;

    QComboBox *cxComboFormaExportar;
    QLineEdit *caminho;
    QToolButton *b_arquivo;

    db::Query *Q_Registro = nullptr;
    report::Report *ppRelatorio = nullptr;
    int NumeroTotalColunas = 0; // carried for the caller; the export does not use it

    void b_arquivoClick();
    void SalvarClick();

protected:
    void FormShow() override;

private:
    TF_Print_Form5 *m_print; // does the export work
};

} // namespace korva
