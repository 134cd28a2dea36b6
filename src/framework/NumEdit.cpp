/*
 * A line edit for numbers. Typing is filtered key by key: digits, one decimal separator (a typed
 * comma or period is taken as it), a minus that toggles the sign, and at most FDecimals decimals.
 * value() reads back whatever text is there. While focused, the text is plain fixed notation,
 * fully selected on entry. Unfocused, paintEvent draws the formatted value instead, with thousand
 * separators if enabled. Moving the focus to another control of the same window checks the min/max
 * range and pulls the focus back when the value is outside it.
 */
#include "NumEdit.h"

#include "platform/format/Format.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QTimer>

namespace korva {

TNumEdit::TNumEdit(QWidget *parent) : QLineEdit(parent)
{
    setProperty("korvaKind", QStringLiteral("numedit"));
    QLineEdit::setAlignment(FAlignment | Qt::AlignVCenter);
}

void TNumEdit::setAlignment(Qt::Alignment alignment)
{
    FAlignment = alignment;
    QLineEdit::setAlignment(alignment | Qt::AlignVCenter);
    if (hasFocus())
        selectAll();
    update();
}

// The value is read before the count changes and then rewritten with the new count. A negative
// count is clamped to 0.
void TNumEdit::setDecimals(int decimals)
{
    const double current = value();
    FDecimals = qMax(0, decimals);
    setText(format::fixedText(current, FDecimals));
    if (hasFocus())
        selectAll();
    update();
}

void TNumEdit::setShowSeparator(bool on)
{
    if (on == FShowSeparator)
        return;
    FShowSeparator = on;
    update();
}

// Only ASCII digits and the first separator are kept; the minus and any grouping marks are
// dropped. The leading "0" makes an empty text read 0. Example: with separator ',' the text
// "-1.234,50" becomes "01234,50", then 1234.5, then -1234.5 because of the leading '-'.
double TNumEdit::value() const
{
    const QChar separator = format::settings().decimalSeparator;
    QString work = QStringLiteral("0");
    for (QChar c : text()) {
        if (c >= u'0' && c <= u'9')
            work += c;
        else if (c == separator && !work.contains(separator))
            work += c;
    }
    double v = QString(work).replace(separator, u'.').toDouble();
    if (work != QStringLiteral("0") && text().startsWith(u'-'))
        v = -v;
    return v;
}

void TNumEdit::setValue(double v)
{
    setText(format::fixedText(v, FDecimals));
    if (hasFocus())
        selectAll();
    update();
}

bool TNumEdit::wholeTextSelected() const
{
    // Empty text counts as fully selected, so typing into an empty box follows the replace-all
    // paths.
    return text().isEmpty() || (hasSelectedText() && selectedText() == text());
}

void TNumEdit::reject()
{
    QApplication::beep();
}

void TNumEdit::keyPressEvent(QKeyEvent *event)
{
    // Emitted for every key, including keys rejected below.
    emit keyDown(event->key(), event->modifiers());
    const QString typed = event->text();
    const bool control = event->modifiers() & Qt::ControlModifier;
    const bool clipboard = control && (event->key() == Qt::Key_C || event->key() == Qt::Key_V ||
                                       event->key() == Qt::Key_X);
    const bool backspace = event->key() == Qt::Key_Backspace;
    // keys that type no character (arrows, Delete, Home, Enter, Esc, Tab) are not filtered
    if (!clipboard && !backspace && (typed.isEmpty() || !typed.at(0).isPrint())) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QChar separator = format::settings().decimalSeparator;
    // Clipboard keys and backspace get a null character, so they pass the character checks that
    // follow.
    QChar c = clipboard || backspace ? QChar() : typed.at(0);
    if (c == u',' || c == u'.')
        c = separator;

    // 1. what may be typed at all: the digits 0 to 9 only, no other script's digits
    const bool digit = c >= u'0' && c <= u'9';
    const bool accepted = clipboard || backspace || digit || c == u'-' || c == separator;
    // Also refused: a separator when no decimals are allowed, and, on a negative value with the
    // caret before the minus and nothing selected, anything other than '-'.
    if (!accepted || (c == separator && FDecimals == 0) ||
        (value() < 0 && cursorPosition() == 0 && !hasSelectedText() && c != u'-')) {
        reject();
        return;
    }
    // 2. the sign toggles instead of being typed
    if (c == u'-' && !wholeTextSelected()) {
        const double v = value();
        const int caret = cursorPosition();
        if (v > 0) {
            setText(u'-' + text());
            setCursorPosition(caret + 1);
        } else if (v < 0) {
            setText(text().mid(1));
            setCursorPosition(qMax(0, caret - 1));
        }
        return;
    }
    // 3. the decimal separator: jump to the existing one, or cut the text to make room
    if (c == separator) {
        if (text().contains(separator) && !wholeTextSelected()) {
            setCursorPosition(int(text().indexOf(separator)) + 1);
            return;
        }
        // The text after the caret is cut so that at most FDecimals digits follow the separator.
        // Example: "12345", 2 decimals, caret at 1. Since 1 + 2 < 5, the text becomes "123", and
        // inserting gives "1,23".
        if (!wholeTextSelected()) {
            const int caret = cursorPosition();
            if (caret + FDecimals < text().size()) {
                setText(text().left(caret + FDecimals));
                setCursorPosition(caret);
            }
        }
        insert(QString(separator));
        return;
    }
    // 4. no more than Decimals digits after the separator
    const qsizetype at = text().indexOf(separator);
    // When the decimals are full and the caret is among them, the last digit is dropped to make
    // room. At the end the key is refused, except backspace. Example: "1,25" with 2 decimals,
    // caret after "1,", typing 7 gives "1,2" and then "1,72".
    if (at >= 0 && cursorPosition() > at && !hasSelectedText() &&
        text().size() - at - 1 >= FDecimals) {
        if (cursorPosition() < text().size()) {
            const int caret = cursorPosition();
            setText(text().left(text().size() - 1));
            setCursorPosition(caret);
        } else if (!backspace) {
            reject();
            return;
        }
    }
    // Only a '-' typed over the whole selection reaches this point.
    if (c == u'-') {
        insert(QStringLiteral("-"));
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TNumEdit::focusInEvent(QFocusEvent *event)
{
    // the text being edited is the value in fixed notation: never thousand separators, and an
    // empty field shows 0
    setText(format::fixedText(value(), FDecimals));
    QLineEdit::focusInEvent(event);
    // Deferred to the next turn of the event loop, so the select-all follows the rest of the focus
    // handling. The focus is checked again because it may have moved by then.
    QTimer::singleShot(0, this, [this] {
        if (hasFocus())
            selectAll();
    });
}

void TNumEdit::mousePressEvent(QMouseEvent *event)
{
    // The first click only focuses and selects everything, rather than placing the caret.
    if (!hasFocus()) {
        setFocus(Qt::MouseFocusReason);
        selectAll();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void TNumEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Leaving is the focus moving to another control of the window. Another window taking the
    // focus (a lookup opened by F3, a message box, the task bar) or a pop-up is not leaving.
    QWidget *next = QApplication::focusWidget();
    if (!next || next == this || next->window() != window()) {
        update();
        return;
    }
    const double v = value();
    // Both limits at zero means no range check. Example: min 1, max 10, value 12. OnOutOfRange is
    // called, or a beep sounds; the focus is then taken back, and exited is not emitted.
    if ((FMinValue != 0 || FMaxValue != 0) && (v < FMinValue || v > FMaxValue)) {
        if (OnOutOfRange)
            OnOutOfRange(this);
        else
            reject();
        // Deferred because the focus is still moving to the other control at this point.
        QTimer::singleShot(0, this, [this] {
            setFocus();
            selectAll();
        });
        return;
    }
    update();
    emit exited();
}

QString TNumEdit::shownText() const
{
    return FShowSeparator ? format::numberText(value(), FDecimals)
                          : format::fixedText(value(), FDecimals);
}

void TNumEdit::paintEvent(QPaintEvent *event)
{
    // While focused, the standard painting shows the editable text. Otherwise the frame is drawn,
    // then shownText inset by 2 pixels each side and clipped to the contents area.
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter p(this);
    QStyleOptionFrame frame;
    initStyleOption(&frame);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &p, this);
    const QRect area =
        style()->subElementRect(QStyle::SE_LineEditContents, &frame, this).adjusted(2, 0, -2, 0);
    const QString shown = shownText();
    p.setPen(isEnabled() ? palette().color(QPalette::Text)
                         : palette().color(QPalette::Disabled, QPalette::Text));
    p.setClipRect(area);
    p.drawText(area, int(FAlignment | Qt::AlignVCenter), shown);
}

} // namespace korva
