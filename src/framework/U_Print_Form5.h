#pragma once

// The base of the report parameter windows: preview, print and close above the parameters a
// descendant adds. The toolbar actions run through guarded wrappers, so that a second click while
// a report is being produced does nothing, and a field being edited commits (and runs its exit
// check) before the report starts. Also the export operations to PDF and to a spreadsheet.
#include "C_Global_Form.h"

#include <functional>

namespace korva {

namespace report {
struct Report;
}
namespace ui {
class Translator;
}

// Lays the report out, offers its pages in the print dialog and prints the range chosen.
void printReport(ui::PrintDialog &dialog, report::Report &report);

class TF_Print_Form5 : public TF_Global_Form5
{
    Q_OBJECT
public:
    explicit TF_Print_Form5(QWidget *parent = nullptr);

    QToolButton *B_Visualiza;
    QToolButton *B_Imprime;
    QToolButton *B_Exportar;
    QToolButton *B_Envia;
    QToolButton *B_Sair;
    ui::PrintDialog *PrintDialog1;
    ui::Translator *siLang_Print;

    bool BotaoClicado = false;
    using Evento = std::function<void(QObject *sender)>;
    Evento EventoVisualizaFilho;
    Evento EventoImprimeFilho;

    // Shows the report in a preview window, released afterwards whatever happens.
    void Preview(QObject *Sender, report::Report &Report);
    // Sends the report to the printer through the print dialog (offering a page range).
    void Print(report::Report &Report);

    void exportar_relatorio(db::Query *Q_Registro, report::Report *ppRelatorio,
                            int NumeroTotalColunas);
    void exportar_pdf(report::Report &ppRelatorio, const QString &caminho);
    void exportar_excel2(db::Query &Q_Registro, const QString &caminho);
    // Opens a spreadsheet with the desktop's program for it; tells the user when there is none.
    static void abrirPlanilha(const QString &caminho);

protected:
    // The descendant's handlers; the base's do nothing.
    virtual void B_VisualizaClick(QObject *Sender);
    virtual void B_ImprimeClick(QObject *Sender);

    // A concrete window calls it at the end of its constructor.
    virtual void FormCreate();
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runWrapped(const Evento &handler, QObject *sender);
};

} // namespace korva
