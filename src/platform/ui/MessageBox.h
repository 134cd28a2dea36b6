#pragma once

#include <QFlags>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace korva::ui {

enum class Icon { None, Warning, Error, Information, Question };

enum class Button { None = 0, Ok = 1, Cancel = 2, Yes = 4, No = 8 };
Q_DECLARE_FLAGS(Buttons, Button)

// Every message box of the system goes through here: text, icon, buttons and title; the
// answer is the button pressed (Cancel or No when the box is closed otherwise).
Button messageBox(const QString &text, Icon icon, Buttons buttons = Button::Ok,
                  const QString &title = QString());

// A box as it was asked for, for whoever answers it instead of the user.
struct MessageRecord
{
    QString text;
    Icon icon;
    Buttons buttons;
    QString title;
};
using MessageResponder = std::function<Button(const MessageRecord &)>;

// Installs a responder that answers every box without showing it (tests); an empty one shows
// boxes again.
void setMessageResponder(MessageResponder responder);

// An input box: one line of text under a caption and a prompt; nothing when cancelled.
std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                const QString &defaultValue = QString());
using InputResponder = std::function<std::optional<QString>(const QString &caption)>;
void setInputResponder(InputResponder responder);

// The default title of a box with this icon ("Aviso", "Erro", ...).
QString defaultTitle(Icon icon);

} // namespace korva::ui

Q_DECLARE_OPERATORS_FOR_FLAGS(korva::ui::Buttons)
