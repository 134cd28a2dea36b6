/*
 * Shows a Qt print dialog whose page range runs from minPage to maxPage (raised to minPage when
 * lower), and carries the copy count from an accepted run into the next one.
 */
#include "PrintDialog.h"

#include <QPrintDialog>
#include <QWidget>

namespace korva::ui {

PrintDialog::PrintDialog(QWidget *parent) : QObject(parent)
{}

bool PrintDialog::execute(QPrinter &printer, int minPage, int maxPage)
{
    QPrintDialog dialog(&printer, qobject_cast<QWidget *>(parent()));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(minPage, qMax(minPage, maxPage));
    printer.setCopyCount(m_copies);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    m_copies = printer.copyCount();
    return true;
}

} // namespace korva::ui
