#pragma once

// The two generations of base windows: the frame with its white toolbar, the single window
// ("&Sair", Esc closes, Enter moves on, CurrentWindowName) and the query windows.
#include <QDialog>
#include <QToolButton>

class QFrame;
class QMenu;
class QToolBar;
class QVBoxLayout;

namespace korva {

namespace db {
class Query;
}
namespace ui {
class GridView;
class PrintDialog;
} // namespace ui

// The name of the window most recently shown (its component name); emptied when a single
// window is destroyed. Passed to the user-rights check.
extern QString CurrentWindowName;

class TF_Global_Form : public QDialog
{
    Q_OBJECT
public:
    // generation 1 or 5 (the later design)
    explicit TF_Global_Form(QWidget *parent = nullptr, int generation = 1);

    int generation() const { return m_generation; }
    QFrame *Panel_ToolBar;
    QFrame *Panel_TopToolBar;
    QToolBar *ToolBar1;
    QFrame *Bevel_Panel;
    QFrame *Panel_Separator_1 = nullptr;

    // the area under the toolbar where a window puts its controls
    QWidget *clientArea() const { return m_client; }
    QVBoxLayout *clientLayout() const { return m_clientLayout; }

    // a flat toolbar button with a bold navy caption
    QToolButton *addToolButton(const QString &name, const QString &caption, const QString &hint);
    void addDivider();
    // a blank gap between buttons (a divider is a line)
    void addGap(const QString &name);

public slots:
    virtual void B_SairClick();

private:
    int m_generation;
    QWidget *m_client;
    QVBoxLayout *m_clientLayout;
};

class TF_Global_Form5 : public TF_Global_Form
{
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget *parent = nullptr) : TF_Global_Form(parent, 5) {}
};

// What makes a frame a single window, for both generations: "&Sair" first in the toolbar, Esc
// (Sair1 of PopupMenu3) closes, Enter moves to the next control, and CurrentWindowName names the
// window most recently shown.
template <class Frame> class SingleWindow : public Frame
{
public:
    explicit SingleWindow(QWidget *parent);
    ~SingleWindow() override;

    QToolButton *B_Sair;
    QMenu *PopupMenu3;
    QAction *Sair1;

    void B_SairClick() override;
    void Sair1Click();

protected:
    // a concrete window calls it at the end of its constructor
    virtual void FormCreate();
    virtual void FormShow();
    virtual void FormDestroy();
    // Enter: true when the key was consumed
    virtual bool FormKeyPress(QKeyEvent *event);

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    bool m_shown = false;
};

class TF_Single_Form : public SingleWindow<TF_Global_Form>
{
    Q_OBJECT
public:
    explicit TF_Single_Form(QWidget *parent = nullptr);
};

class TF_Consult_Form : public TF_Single_Form
{
    Q_OBJECT
public:
    explicit TF_Consult_Form(QWidget *parent = nullptr);

    QToolButton *b_legenda;
    QToolButton *b_grafico;
    QToolButton *b_detalhe;
    QToolButton *b_imprime;
    ui::PrintDialog *PrintDialog1;
};

class TF_Single_Form5 : public SingleWindow<TF_Global_Form5>
{
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget *parent = nullptr);
};

class TF_Consult_Form5 : public TF_Single_Form5
{
    Q_OBJECT
public:
    explicit TF_Consult_Form5(QWidget *parent = nullptr);

    QToolButton *B_Localiza;
    QToolButton *b_detalhe;
    QToolButton *b_imprime;
    QToolButton *b_grafico;
    ui::PrintDialog *PrintDialog1;

    // takes the keyboard focus away from every control
    void B_LocalizaClick();
    // re-sorts the grid's query by one of its columns
    void CliqueTitulo(ui::GridView *grid, int column);
};

// The flat toolbar button of every window and dialog (navy bold caption), added to a bar.
QToolButton *addToolBarButton(QToolBar *bar, const QString &name, const QString &caption,
                              const QString &hint = QString());
// Shows or hides a button of a toolbar (a toolbar hides its widgets through their actions).
void setToolBarButtonVisible(QToolBar *bar, QToolButton *button, bool visible);

// Whether a key an application-wide filter sees is the window's to handle: only where it was
// first delivered (the focused control of the window, else the window itself), not again at
// each parent it travels up to.
bool isKeyTarget(QObject *watched, QWidget *window);

// Enter as the windows take it: in a plain data grid the selected column moves right (wrapping)
// and the grid still gets the key; in a memo, when memoTakesEnter, the memo gets it; in an
// editor open in a grid the grid's own handling finishes the cell; anywhere else the focus
// moves to the next control. True when the key was consumed.
bool enterMovesOn(QWidget *window, bool memoTakesEnter);
// Moves the focus to the window's next control in tab order.
void focusNextControl(QWidget *window);

// The ordering of CliqueTitulo on a query's lines: the lines from the last ORDER BY marker on
// are replaced (with a WHERE marker added when there is none), and the query reopened.
void orderQueryByField(db::Query &query, const QString &fieldName);
// The same for the query behind a grid, by one of its columns.
void orderGridByColumn(ui::GridView *grid, int column);

} // namespace korva
