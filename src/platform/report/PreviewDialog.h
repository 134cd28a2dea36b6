#pragma once

// The standard preview of the listing engine: the viewer with page buttons, a zoom list, print
// and save as PDF. Opens maximised, the page fitted to the window.
#include <QDialog>

class QComboBox;
class QLabel;
class QToolBar;

namespace korva::report {

struct Report;
class Viewer;

class PreviewDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PreviewDialog(Report &report, QWidget *parent = nullptr);

    Viewer *viewer() const { return m_viewer; }
    QComboBox *zoomList() const { return m_zoom; }
    // Asks for a file name (PDF by default) and writes the report there.
    void save();
    void print();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Report &m_report;
    Viewer *m_viewer;
    QComboBox *m_zoom;
    QLabel *m_status;
};

} // namespace korva::report
