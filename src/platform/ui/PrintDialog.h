#pragma once

// The print dialog component of a window: a named object that keeps the user's last choice
// of page range and copies and shows the platform's print dialog when asked.
#include <QObject>
#include <QPrinter>

class QWidget;

namespace korva::ui {

class PrintDialog : public QObject
{
    Q_OBJECT
public:
    explicit PrintDialog(QWidget *parent);

    // offers the page range from..to of a document of that many pages; false when cancelled
    bool execute(QPrinter &printer, int minPage = 1, int maxPage = 1);
    int copies() const { return m_copies; }

private:
    int m_copies = 1;
};

} // namespace korva::ui
