#pragma once

#include <QApplication>
#include <QCursor>

namespace korva::ui {

// The hourglass cursor for the life of the object (restored also when an exception passes).
class HourGlass
{
public:
    HourGlass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~HourGlass() { QApplication::restoreOverrideCursor(); }
    HourGlass(const HourGlass &) = delete;
    HourGlass &operator=(const HourGlass &) = delete;
};

} // namespace korva::ui
