/*
 * Builds the report parameter window's toolbar and sends the preview and print clicks through
 * runWrapped, which first commits the field being edited and then ignores any further click while
 * a handler is still running. The constructor connects only the close button; FormCreate stores
 * the two handlers and connects preview and print, so those buttons do nothing until it has run.
 * The descendant's work lives in the virtual B_VisualizaClick and B_ImprimeClick, reached through
 * EventoVisualizaFilho and EventoImprimeFilho. An application-wide event filter turns Enter into
 * moving on between fields. printReport and the export methods hand a report to the printer, a PDF
 * file or a spreadsheet.
 */
#include "U_Print_Form5.h"

#include "FrameworkServices.h"
#include "U_Preview.h"
#include "U_RelatorioExportar.h"

#include "platform/db/Query.h"
#include "platform/report/Document.h"
#include "platform/report/Output.h"
#include "platform/report/Spreadsheet.h"
#include "platform/ui/Guard.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PrintDialog.h"
#include "platform/ui/Translation.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPrinter>
#include <QToolBar>
#include <QUrl>

namespace korva {

TF_Print_Form5::TF_Print_Form5(QWidget *parent) : TF_Global_Form5(parent)
{
    setObjectName(QStringLiteral("F_Print_Form5"));
    setWindowTitle(QStringLiteral("Relatorio"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    B_Visualiza = addToolButton(QStringLiteral("B_Visualiza"), QStringLiteral("&Visualiza"),
                                QStringLiteral("Exibir o relatório em vídeo"));
    B_Imprime = addToolButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                              QStringLiteral("Imprimir o relatório"));
    B_Exportar = addToolButton(QStringLiteral("B_Exportar"), QStringLiteral("E&xportar"),
                               QStringLiteral("Exportar"));
    B_Envia = addToolButton(QStringLiteral("B_Envia"), QStringLiteral("&Envia"),
                            QStringLiteral("Enviar E-mail"));
    B_Sair = addToolButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                           QStringLiteral("Fechar a janela"));
    // Export and send start hidden; nothing in this class shows them again or connects their
    // clicks.
    setToolBarButtonVisible(ToolBar1, B_Exportar, false);
    setToolBarButtonVisible(ToolBar1, B_Envia, false);
    // Close uses ui::guarded directly, not runWrapped, so it is not held back by BotaoClicado and
    // does not first take the focus from the field being edited.
    connect(B_Sair, &QToolButton::clicked, this, ui::guarded([this] { B_SairClick(); }));

    PrintDialog1 = new ui::PrintDialog(this);
    PrintDialog1->setObjectName(QStringLiteral("PrintDialog1"));
    siLang_Print = new ui::Translator(this, frameworkServices().languages);
    siLang_Print->setObjectName(QStringLiteral("siLang_Print"));
    siLang_Print->addText(
        B_Visualiza, "text",
        {QStringLiteral("&Visualiza"), QStringLiteral("&Visualiza"), QStringLiteral("&Preview")});
    siLang_Print->addText(
        B_Imprime, "text",
        {QStringLiteral("&Imprime"), QStringLiteral("&Imprime"), QStringLiteral("&Print")});
    siLang_Print->addText(
        B_Exportar, "text",
        {QStringLiteral("E&xportar"), QStringLiteral("E&xportar"), QStringLiteral("E&xport")});
    siLang_Print->addText(
        B_Envia, "text",
        {QStringLiteral("&Envia"), QStringLiteral("&Envía"), QStringLiteral("S&end")});
    siLang_Print->addText(
        B_Sair, "text",
        {QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")});
    // The filter is installed on the whole application, so it also sees the keys of other windows;
    // eventFilter acts only when this window is active and the key is aimed at it.
    qApp->installEventFilter(this); // the window sees every key before its controls do
}

void TF_Print_Form5::FormCreate()
{
    QCoreApplication::processEvents();
    // The handlers are members that runWrapped reads at click time, so code that replaces
    // EventoVisualizaFilho or EventoImprimeFilho after FormCreate changes what the buttons run; by
    // default they call the virtual click methods.
    EventoVisualizaFilho = [this](QObject *sender) { B_VisualizaClick(sender); };
    EventoImprimeFilho = [this](QObject *sender) { B_ImprimeClick(sender); };
    connect(B_Visualiza, &QToolButton::clicked, this,
            [this] { runWrapped(EventoVisualizaFilho, B_Visualiza); });
    connect(B_Imprime, &QToolButton::clicked, this,
            [this] { runWrapped(EventoImprimeFilho, B_Imprime); });
    BotaoClicado = false;
}

void TF_Print_Form5::runWrapped(const Evento &handler, QObject *sender)
{
    // Leaving the field being edited commits it and runs its exit check; a check that refuses
    // the value puts the focus back into its field, and the click is then abandoned.
    if (QWidget *focused = focusWidget(); focused && focused != this) {
        setFocus(Qt::OtherFocusReason);
        if (focusWidget() != this)
            return;
    }
    // Re-entry guard: a click delivered while the handler still runs, for instance from events
    // processed during a long report, returns here without doing anything.
    if (BotaoClicado)
        return;
    BotaoClicado = true;
    ui::runGuarded([&] {
        // An empty Evento is skipped, so clearing a handler leaves its button inert rather than
        // throwing.
        if (handler)
            handler(sender);
    });
    BotaoClicado = false;
}

void TF_Print_Form5::B_VisualizaClick(QObject *)
{}

void TF_Print_Form5::B_ImprimeClick(QObject *)
{}

bool TF_Print_Form5::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only Return or Enter, and only while this window is active and the key targets it; every
        // other key and event goes on to the base filter.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && isActiveWindow() &&
            isKeyTarget(watched, this)) {
            bool consumed = false;
            // The key is swallowed only when enterMovesOn reports that it moved on; otherwise it
            // reaches the control as usual.
            ui::runGuarded([&] { consumed = enterMovesOn(this, true); });
            return consumed;
        }
    }
    return TF_Global_Form5::eventFilter(watched, event);
}

void TF_Print_Form5::Preview(QObject *, report::Report &Report)
{
    // The preview is parented to this window and owned by the unique_ptr, so it is destroyed when
    // Preview returns or when Execute throws.
    auto preview = std::make_unique<TF_Preview>(this);
    preview->Execute(Report);
}

void printReport(ui::PrintDialog &dialog, report::Report &report)
{
    // Every page is produced before the dialog opens, so pageCount can give the dialog its page
    // range; the hourglass scope closes first, restoring the cursor while the user chooses.
    report::Document document(report);
    {
        ui::HourGlass hourglass;
        document.produceAll();
    }
    QPrinter printer(QPrinter::HighResolution);
    report::preparePrinter(report, printer);
    // A cancelled dialog returns without printing anything.
    if (!dialog.execute(printer, 1, document.pageCount()))
        return;
    // With a page range of 3 to 5 the call prints 3 to 5; otherwise it passes 1 and 0, the code's
    // convention for from the first page to the last.
    const bool range = printer.printRange() == QPrinter::PageRange;
    report::print(document, printer, range ? printer.fromPage() : 1, range ? printer.toPage() : 0);
}

void TF_Print_Form5::Print(report::Report &Report)
{
    printReport(*PrintDialog1, Report);
}

void TF_Print_Form5::exportar_relatorio(db::Query *Q_Registro, report::Report *ppRelatorio,
                                        int NumeroTotalColunas)
{
    // The dialog receives the raw pointers and uses them only while exec runs; either may be null,
    // and SalvarClick checks both before using them.
    auto dialog = std::make_unique<TF_RelatorioExportar>(this);
    dialog->Q_Registro = Q_Registro;
    dialog->ppRelatorio = ppRelatorio;
    dialog->NumeroTotalColunas = NumeroTotalColunas;
    dialog->exec();
}

void TF_Print_Form5::exportar_pdf(report::Report &ppRelatorio, const QString &caminho)
{
    // An existing file is overwritten only when the user answers Yes; any other answer returns
    // before anything is written.
    if (QFileInfo::exists(caminho) &&
        ui::messageBox(
            QStringLiteral("O Arquivo informado já existe. \r\nDeseja sobrescrever o arquivo "
                           "existente?"),
            ui::Icon::Warning, ui::Button::Yes | ui::Button::No) != ui::Button::Yes)
        return;
    {
        ui::HourGlass hourglass;
        // writePdf runs inside the hourglass scope and any exception it throws is not caught here;
        // the success message appears only after the cursor is restored.
        report::writePdf(ppRelatorio, caminho);
    }
    ui::messageBox(QStringLiteral("Relatório exportado com sucesso"), ui::Icon::Information);
}

void TF_Print_Form5::exportar_excel2(db::Query &Q_Registro, const QString &caminho)
{
    // The catch also covers the final question and abrirPlanilha, so any std::exception from
    // building, saving or opening ends in the same message.
    try {
        {
            ui::HourGlass hourglass;
            report::Spreadsheet sheet(caminho, QStringLiteral("Relatório"));
            // Row 0 holds each field's display label, so record r goes to sheet row r + 1; the
            // first record lands in row 1.
            const int fields = Q_Registro.fieldCount();
            for (int c = 0; c < fields; ++c)
                sheet.writeText(0, c, Q_Registro.displayLabel(Q_Registro.field(c).fieldName()));
            for (int r = 0; r < Q_Registro.recordCount(); ++r) {
                for (int c = 0; c < fields; ++c) {
                    const QVariant value = Q_Registro.valueAt(r, c);
                    // Null or invalid values leave the cell blank instead of writing a zero or
                    // empty text.
                    if (value.isNull() || !value.isValid())
                        continue; // an empty cell
                    // Typed writes keep numbers and dates usable in the spreadsheet; Date and
                    // DateTime differ only in the last flag, which keeps the time part for
                    // DateTime.
                    switch (Q_Registro.field(c).dataType()) {
                    case db::FieldType::Float:
                        sheet.writeNumber(r + 1, c, value.toDouble());
                        break;
                    case db::FieldType::Integer:
                        sheet.writeInteger(r + 1, c, value.toLongLong());
                        break;
                    case db::FieldType::Date:
                        sheet.writeDateTime(r + 1, c, value.toDateTime(), false);
                        break;
                    case db::FieldType::DateTime:
                        sheet.writeDateTime(r + 1, c, value.toDateTime(), true);
                        break;
                    default:
                        // Every other type is written as the query's formatted display text, not
                        // the raw value.
                        sheet.writeText(r + 1, c, Q_Registro.displayTextAt(r, c));
                        break;
                    }
                }
            }
            // Saved inside the hourglass scope, so the question below appears only once the file
            // is complete.
            sheet.save();
        }
        if (ui::messageBox(
                QStringLiteral("Exportação concluída! \r\nDeseja visualizar a planilha?"),
                ui::Icon::Question, ui::Button::Yes | ui::Button::No,
                QStringLiteral(".:: Processo Concluído ::.")) == ui::Button::Yes)
            abrirPlanilha(caminho);
    } catch (const std::exception &) {
        ui::messageBox(QStringLiteral("Erro ao Gerar Arquivo! Por favor verifique se esta "
                                      "instalado o programa: Office ou OpenOffice."),
                       ui::Icon::Information);
    }
}

void TF_Print_Form5::abrirPlanilha(const QString &caminho)
{
    // The path is made absolute before it becomes a file URL; a false result from openUrl shows
    // the warning and nothing else happens.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(caminho).absoluteFilePath())))
        ui::messageBox(QStringLiteral("Não foi possível iniciar o Microsoft Excel ou o "
                                      "OpenOffice.\r\nVerifique se algum destes softwares estão "
                                      "instalado!"),
                       ui::Icon::Warning, ui::Button::Ok, QStringLiteral(".:: Advertência ::."));
}

} // namespace korva
