/*
 * Shows a modal save-mode file dialog named "SalvarDialog" with the given default suffix and name
 * filters, and returns the first selected path. It returns an empty string when the dialog is
 * cancelled or no file comes back.
 */
#include "SaveDialog.h"

#include <QFileDialog>

namespace korva::ui {

QString askSavePath(QWidget *parent, const QString &suffix, const QStringList &filters)
{
    QFileDialog dialog(parent, QStringLiteral("Salvar"));
    dialog.setObjectName(QStringLiteral("SalvarDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

} // namespace korva::ui
