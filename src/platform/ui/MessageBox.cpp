/*
 * Sends message and input boxes either to an installed responder, which answers without showing
 * anything, or to a Qt dialog parented to the active window. A box's title defaults by its icon.
 * The requested buttons get their own texts and object names, and the clicked one maps back to a
 * Button.
 */
#include "MessageBox.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace korva::ui {

namespace {

MessageResponder &responder()
{
    // A function-local static, empty until a responder is set.
    static MessageResponder r;
    return r;
}

} // namespace

void setMessageResponder(MessageResponder r)
{
    responder() = std::move(r);
}

namespace {
InputResponder &inputResponder()
{
    static InputResponder r;
    return r;
}
} // namespace

void setInputResponder(InputResponder r)
{
    inputResponder() = std::move(r);
}

std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                const QString &defaultValue)
{
    // The responder receives only the caption; the prompt and the default value are not passed on.
    if (inputResponder())
        return inputResponder()(caption);
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), caption, prompt,
                                               QLineEdit::Normal, defaultValue, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

QString defaultTitle(Icon icon)
{
    switch (icon) {
    case Icon::Warning:
        return QStringLiteral("Aviso");
    case Icon::Error:
        return QStringLiteral("Erro");
    case Icon::Information:
        return QStringLiteral("Informação");
    case Icon::Question:
        return QStringLiteral("Confirmação");
    case Icon::None:
        break;
    }
    // Icon::None falls back to the application's display name.
    return QApplication::applicationDisplayName();
}

Button messageBox(const QString &text, Icon icon, Buttons buttons, const QString &title)
{
    const QString caption = title.isEmpty() ? defaultTitle(icon) : title;
    // The responder sees the resolved title, not an empty one.
    if (responder())
        return responder()({text, icon, buttons, caption});

    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::None:
        break;
    }
    struct Choice
    {
        Button button;
        QMessageBox::StandardButton standard;
        const char *text;
    };
    // This order fixes which buttons are added and how the clicked button is matched after exec.
    const Choice choices[] = {{Button::Ok, QMessageBox::Ok, "OK"},
                              {Button::Yes, QMessageBox::Yes, "&Sim"},
                              {Button::No, QMessageBox::No, "&Não"},
                              {Button::Cancel, QMessageBox::Cancel, "Cancelar"}};
    for (const Choice &c : choices) {
        if (buttons.testFlag(c.button)) {
            QPushButton *b = box.addButton(c.standard);
            b->setText(QString::fromUtf8(c.text));
            // The object name is the text without the '&' mnemonic marker: "&Sim" becomes "Sim".
            b->setObjectName(QString::fromLatin1(c.text).remove(u'&'));
        }
    }
    // Escape maps to Cancel, else to No; a box with only Ok or Yes gets no escape button.
    if (buttons.testFlag(Button::Cancel))
        box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons.testFlag(Button::No))
        box.setEscapeButton(QMessageBox::No);
    box.exec();
    for (const Choice &c : choices)
        if (box.clickedButton() == box.button(c.standard))
            return c.button;
    // When no listed button was clicked, the answer is Cancel, else No, else Ok: for example,
    // Yes|No closed from the title bar gives No.
    return buttons.testFlag(Button::Cancel)
               ? Button::Cancel
               : (buttons.testFlag(Button::No) ? Button::No : Button::Ok);
}

} // namespace korva::ui
