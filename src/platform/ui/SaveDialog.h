#pragma once

// The "Salvar" dialog every window uses to ask where a file goes.
#include <QString>
#include <QStringList>

class QWidget;

namespace korva::ui {

// The path the user chose, with `suffix` added when typed without one (before the dialog asks
// whether an existing file may be replaced); empty when cancelled. The first filter is chosen.
QString askSavePath(QWidget *parent, const QString &suffix, const QStringList &filters);

} // namespace korva::ui
