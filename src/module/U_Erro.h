#pragma once

// The one place errors end: Translate shows a failure in the server's own words, or, for a
// failed accounting posting, the list of its inconsistencies.
#include "framework/C_Global_Form.h"
#include "platform/report/Report.h"

#include <QDialog>

class QAction;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace korva {

namespace db {
class Query;
}
namespace ui {
class DataSource;
class GridView;
} // namespace ui

class TF_Erro : public QDialog
{
    Q_OBJECT
public:
    explicit TF_Erro(QObject *owner);

    QString sMensagemTecnica;
    QPlainTextEdit *Memo1;
    QPushButton *SpeedButton1;
    QMenu *PopupMenu1;
    QAction *Copiarinformaestcnicas1;
    QAction *Fechar1;

    // the application's exception hook
    void Translate(QObject *sender, const std::exception &error);
    void SpeedButton1Click();
    void Copiarinformaestcnicas1Click();
    // the text Copiarinformaestcnicas1Click puts on the clipboard
    QString technicalInformation() const;
};

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5
{
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget *parent = nullptr);

    QString sEmpresaContabil;
    QString sPeriodoContabil;
    QToolButton *B_Imprime;
    db::Query *Q_Inconsistencia;
    ui::DataSource *DS_Inconsistencia;
    ui::GridView *cxGrid1;
    ui::PrintDialog *PrintDialog1;
    report::Report Relatorio; // the printed list, over the grid's rows

    void B_ImprimeClick();
    void RelatorioBeforePrint();

protected:
    void FormCreate() override;

private:
    void buildReport();
};

} // namespace korva
