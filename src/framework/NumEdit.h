#pragma once

// A single-line edit for numbers: keystrokes are filtered so the text stays a number with at
// most Decimals digits after the separator; when not focused it paints the value formatted.
#include <QLineEdit>
#include <functional>

namespace korva {

class TNumEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TNumEdit(QWidget *parent = nullptr);

    Qt::Alignment alignment() const { return FAlignment; }
    void setAlignment(Qt::Alignment alignment);
    int decimals() const { return FDecimals; }
    void setDecimals(int decimals);
    double maxValue() const { return FMaxValue; }
    void setMaxValue(double v) { FMaxValue = v; }
    double minValue() const { return FMinValue; }
    void setMinValue(double v) { FMinValue = v; }
    bool showSeparator() const { return FShowSeparator; }
    void setShowSeparator(bool on);

    double value() const;
    void setValue(double value);
    // what the control paints while it does not have the focus
    QString shownText() const;

    // called when the value left in the field is outside MinValue..MaxValue
    std::function<void(TNumEdit *)> OnOutOfRange;

signals:
    // the control was left with an acceptable value (OnExit)
    void exited();
    // every key pressed, before the filter (OnKeyDown)
    void keyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool wholeTextSelected() const;
    void reject();

    Qt::Alignment FAlignment = Qt::AlignRight;
    int FDecimals = 2;
    double FMaxValue = 0;
    double FMinValue = 0;
    bool FShowSeparator = true;
};

} // namespace korva
