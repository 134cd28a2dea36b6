/*
 * A dialog that previews a report. It puts a toolbar (page navigation, a zoom list, print, save
 * and close) above a Viewer, with a status label below that follows the viewer's status. Pages are
 * produced only when the dialog is first shown. Printing produces every page first, then lets the
 * user choose a range. Saving writes the whole report to a PDF file.
 */
#include "PreviewDialog.h"

#include "Output.h"
#include "Viewer.h"

#include "platform/ui/Guard.h"
#include "platform/ui/SaveDialog.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

namespace korva::report {

PreviewDialog::PreviewDialog(Report &report, QWidget *parent)
    : QDialog(parent), m_report(report), m_viewer(new Viewer(this)), m_zoom(new QComboBox(this)),
      m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("PreviewDialog"));
    setWindowTitle(report.caption.isEmpty() ? QStringLiteral("Visualização") : report.caption);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto *bar = new QToolBar(this);
    // Each toolbar action gets an object name to be found by and a slot wrapped by ui::guarded.
    const auto add = [&](const QString &name, const QString &text, auto slot) {
        QAction *action = bar->addAction(text, this, ui::guarded(slot));
        action->setObjectName(name);
        return action;
    };
    add(QStringLiteral("Primeira"), QStringLiteral("|<"), [this] { m_viewer->firstPage(); });
    add(QStringLiteral("Anterior"), QStringLiteral("<"), [this] { m_viewer->priorPage(); });
    add(QStringLiteral("Proxima"), QStringLiteral(">"), [this] { m_viewer->nextPage(); });
    add(QStringLiteral("Ultima"), QStringLiteral(">|"), [this] { m_viewer->lastPage(); });
    bar->addSeparator();
    m_zoom->setObjectName(QStringLiteral("Zoom"));
    m_zoom->addItems({QStringLiteral("Ajustar à janela"), QStringLiteral("Largura da página"),
                      QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
                      QStringLiteral("150%")});
    bar->addWidget(m_zoom);
    // The zoom handler depends on the item order. Index 0 fits the whole page, index 1 fits the
    // page width, and any other item's text loses its last character ("150%" gives 150) to become
    // the percentage.
    connect(m_zoom, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index == 0)
            m_viewer->setZoomMode(Viewer::ZoomMode::WholePage);
        else if (index == 1)
            m_viewer->setZoomMode(Viewer::ZoomMode::PageWidth);
        else
            m_viewer->setZoomPercent(m_zoom->itemText(index).chopped(1).toInt());
    });
    bar->addSeparator();
    add(QStringLiteral("Imprimir"), QStringLiteral("Imprimir"), [this] { print(); });
    add(QStringLiteral("Salvar"), QStringLiteral("Salvar"), [this] { save(); });
    // Production is cancelled before the dialog closes, so no further production step runs for a
    // dialog that is going away.
    add(QStringLiteral("Fechar"), QStringLiteral("Fechar"), [this] {
        m_viewer->cancel();
        reject();
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_viewer, 1);
    layout->addWidget(m_status);
    // The status label is connected before production starts, so it shows every status the viewer
    // sends.
    connect(m_viewer, &Viewer::statusChanged, m_status, &QLabel::setText);
    m_viewer->setReport(&report);
    // This matches the zoom list's first item, which is selected by default, so no change signal
    // is needed to agree with it.
    m_viewer->setZoomMode(Viewer::ZoomMode::WholePage);
    resize(900, 700);
    setWindowState(Qt::WindowMaximized);
}

// Pages are produced on the first show only. A dialog shown again keeps the document it has.
void PreviewDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_viewer->setFocus();
    if (!m_viewer->document())
        m_viewer->produce();
}

void PreviewDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    // PageDown and PageUp turn pages and are not passed on to QDialog.
    case Qt::Key_PageDown:
        m_viewer->nextPage();
        return;
    case Qt::Key_PageUp:
        m_viewer->priorPage();
        return;
    // Escape cancels production, then falls through to QDialog, which rejects the dialog.
    case Qt::Key_Escape:
        m_viewer->cancel();
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

void PreviewDialog::print()
{
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(m_report, printer);
    // All pages are produced before the dialog opens, so the range limits reflect the real page
    // count. With no pages the range is kept at 1..1.
    m_viewer->produceAll();
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, std::max(1, m_viewer->pageCount()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Without a chosen range, pages 1 to 0 are asked for, and 0 means "to the last".
    const bool range = printer.printRange() == QPrinter::PageRange;
    m_viewer->print(printer, range ? printer.fromPage() : 1, range ? printer.toPage() : 0);
}

void PreviewDialog::save()
{
    const QString path =
        ui::askSavePath(this, QStringLiteral("pdf"), {QStringLiteral("Arquivo PDF (*.pdf)")});
    // An empty path is taken as no file chosen, and nothing is written.
    if (!path.isEmpty())
        writePdf(m_report, path);
}

} // namespace korva::report
