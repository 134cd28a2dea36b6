#pragma once

// What the window framework takes from the module it serves: the company logo of the printed
// pages and the language dispatcher its translators follow. The module sets them at start-up.
#include <QImage>
#include <QString>
#include <functional>

namespace korva {
namespace ui {
class LangDispatcher;
}

struct FrameworkServices
{
    std::function<QImage()> companyLogo;
    ui::LangDispatcher *languages = nullptr;
};

FrameworkServices &frameworkServices();

// The product's name, printed at the foot of the system's reports.
QString productName();

} // namespace korva
