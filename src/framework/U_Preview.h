#pragma once

// The preview window of the printed reports: the viewer, page navigation with a page-number
// field that drives it from the keyboard, zoom, printing, and the status of a long production
// with the means to cancel it.
#include "C_Global_Form.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPrinter;

namespace korva {

class TNumEdit;
namespace report {
struct Report;
class Viewer;
} // namespace report

class TF_Preview : public TF_Global_Form5
{
    Q_OBJECT
public:
    explicit TF_Preview(QWidget *parent = nullptr);
    ~TF_Preview() override;

    report::Viewer *ppViewer1;
    QLabel *L_Status;
    QToolButton *B_Cancelar; // shown while the pages are being produced
    QToolButton *B_Sair;
    QToolButton *B_Imprime;
    QGroupBox *GroupPaginacao;
    QToolButton *B_Primeira;
    QToolButton *B_Anterior;
    QToolButton *B_Proxima;
    QToolButton *B_Ultima;
    TNumEdit *NumEdit1;
    QGroupBox *GroupZoom;
    QComboBox *AdrockComboBox1;
    QMenu *PopupMenu1;
    QAction *Imprime1;
    QAction *Irparapgina1;
    QAction *Zoom1;
    QAction *Sair1;
    ui::PrintDialog *PrintDialog1;
    bool Executed = false;

    // Attaches the report and shows the window modally.
    void Execute(report::Report &Report);
    // Attaches the report (the first half of Execute; tests show the window themselves).
    void attach(report::Report &Report);

    void B_ImprimeClick();
    void B_SairClick() override;
    // prints pages from..to (0: to the last) on a printer already chosen
    int printTo(QPrinter &printer, int fromPage = 1, int toPage = 0);
    void gotoTypedPage();
    // the cancel button while pages are being produced
    void showProducing();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool pageFieldKey(QKeyEvent *key);
    void zoomChanged(int index);
    void scrollBy(Qt::Orientation orientation, int steps);
};

} // namespace korva
