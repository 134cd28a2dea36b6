/*
 * Provides the shared window frame and Enter-key behaviour of the application's forms.
 * TF_Global_Form lays out a white toolbar strip above a client area and offers helpers to add
 * buttons, gaps and dividers. SingleWindow adds a Sair button, an Escape menu action, a one-time
 * show step and an application-wide Enter filter, and is built for the two frame generations.
 * isKeyTarget, enterMovesOn and focusNextControl decide which window handles an Enter and where
 * the focus goes next. The query windows add their own buttons, and orderQueryByField rewrites a
 * query's SQL after its ORDER BY marker comment so a grid can be sorted by a clicked column.
 */
#include "C_Global_Form.h"

#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "platform/ui/GridView.h"
#include "platform/ui/Guard.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/MasterDetailView.h"
#include "platform/ui/PrintDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace korva {

TF_Global_Form::TF_Global_Form(QWidget *parent, int generation)
    : QDialog(parent), m_generation(generation)
{
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel_ToolBar = new QFrame(this);
    Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    Panel_ToolBar->setAutoFillBackground(true);
    Panel_ToolBar->setStyleSheet(QStringLiteral("#Panel_ToolBar { background: white; }"));
    // The strip is fixed at 37 pixels and holds the 5-pixel top panel, the 30-pixel toolbar and
    // the bevel line below them.
    Panel_ToolBar->setFixedHeight(37);
    auto *bar = new QVBoxLayout(Panel_ToolBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    Panel_TopToolBar = new QFrame(Panel_ToolBar);
    Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));
    Panel_TopToolBar->setFixedHeight(5);
    ToolBar1 = new QToolBar(Panel_ToolBar);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setStyleSheet(QStringLiteral("QToolBar { background: white; border: none; }"));
    ToolBar1->setFixedHeight(30);
    Bevel_Panel = new QFrame(Panel_ToolBar);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    Bevel_Panel->setFrameShape(QFrame::HLine);
    Bevel_Panel->setFrameShadow(QFrame::Sunken);
    bar->addWidget(Panel_TopToolBar);
    bar->addWidget(ToolBar1);
    bar->addWidget(Bevel_Panel);
    // Only generation 5 starts its toolbar with a one-pixel separator, which is added before any
    // button.
    if (generation == 5) {
        Panel_Separator_1 = new QFrame(ToolBar1);
        Panel_Separator_1->setObjectName(QStringLiteral("Panel_Separator_1"));
        Panel_Separator_1->setFixedWidth(1);
        ToolBar1->addWidget(Panel_Separator_1);
    }
    outer->addWidget(Panel_ToolBar);
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("ClientArea"));
    m_clientLayout = new QVBoxLayout(m_client);
    m_clientLayout->setContentsMargins(6, 6, 6, 6);
    // The client area takes all the stretch, so resizing the window never grows the toolbar strip.
    outer->addWidget(m_client, 1);
}

QToolButton *addToolBarButton(QToolBar *bar, const QString &name, const QString &caption,
                              const QString &hint)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFixedHeight(26);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setStyleSheet(
        QStringLiteral("QToolButton { color: navy; font-weight: bold; padding: 0 6px; }"
                       "QToolButton:disabled { color: gray; }"));
    // NoFocus keeps a click from taking the focus away from the control being edited, so Enter
    // handling and focus moves carry on from that control.
    b->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(b);
    return b;
}

void setToolBarButtonVisible(QToolBar *bar, QToolButton *button, bool visible)
{
    // A widget placed in a QToolBar is shown and hidden through its action, so the action holding
    // this button is looked up and changed instead of the widget itself.
    for (QAction *a : bar->actions())
        if (bar->widgetForAction(a) == button)
            a->setVisible(visible);
}

QToolButton *TF_Global_Form::addToolButton(const QString &name, const QString &caption,
                                           const QString &hint)
{
    return addToolBarButton(ToolBar1, name, caption, hint);
}

void TF_Global_Form::addDivider()
{
    ToolBar1->addSeparator();
}

void TF_Global_Form::addGap(const QString &name)
{
    // A named, fixed 8-pixel blank that separates button groups without drawing a line, unlike
    // addDivider.
    auto *gap = new QWidget(ToolBar1);
    gap->setObjectName(name);
    gap->setFixedWidth(8);
    ToolBar1->addWidget(gap);
}

void TF_Global_Form::B_SairClick()
{
    close();
}

// ---- single window ------------------------------------------------------------------------

QString CurrentWindowName;

template <class Frame> SingleWindow<Frame>::SingleWindow(QWidget *parent) : Frame(parent)
{
    // Generation 5 gets a different tooltip and menu text from the other generations.
    const bool five = this->generation() == 5;
    this->setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint);
    B_Sair = this->addToolButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                                 five ? QStringLiteral("Fechar a tela")
                                      : QStringLiteral("Cerra la pantalla"));
    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    Sair1 = PopupMenu3->addAction(five ? QStringLiteral("&Sair") : QStringLiteral("&Salir"));
    Sair1->setObjectName(QStringLiteral("Sair1"));
    // Escape reaches Sair1 even while the popup is closed, because the action is added to the
    // window with a window-wide shortcut. Sair1Click clicks B_Sair, so Escape, the menu and the
    // button all share one path.
    Sair1->setShortcut(QKeySequence(Qt::Key_Escape));
    Sair1->setShortcutContext(Qt::WindowShortcut);
    this->addAction(Sair1);
    QObject::connect(B_Sair, &QToolButton::clicked, this, ui::guarded([this] { B_SairClick(); }));
    QObject::connect(Sair1, &QAction::triggered, this, ui::guarded([this] { Sair1Click(); }));
    qApp->installEventFilter(this); // the window sees every key before its controls do
}

template <class Frame> SingleWindow<Frame>::~SingleWindow()
{
    ui::runGuarded([this] { FormDestroy(); });
}

template <class Frame> void SingleWindow<Frame>::FormCreate()
{
    // FormCreate only lets pending events run before the caller goes on.
    QCoreApplication::processEvents();
}

template <class Frame> void SingleWindow<Frame>::FormShow()
{
    // FormShow records this window's object name in CurrentWindowName, and FormDestroy empties it
    // again when the window is destroyed.
    CurrentWindowName = this->objectName();
}

template <class Frame> void SingleWindow<Frame>::FormDestroy()
{
    CurrentWindowName.clear();
}

template <class Frame> void SingleWindow<Frame>::B_SairClick()
{
    // The frame's own step closes the window; the generation-1 window runs it before its own,
    // which closes it as well: one close, so a window that refuses to close asks only once.
    Frame::B_SairClick();
}

template <class Frame> void SingleWindow<Frame>::Sair1Click()
{
    B_Sair->click();
}

template <class Frame> void SingleWindow<Frame>::showEvent(QShowEvent *event)
{
    Frame::showEvent(event);
    // the window's show step, once: a window restored from the task bar keeps what it shows
    if (m_shown)
        return;
    // m_shown is set before FormShow runs, so if that step fails it is still not repeated on a
    // later show.
    m_shown = true;
    ui::runGuarded([this] { FormShow(); });
}

template <class Frame> void SingleWindow<Frame>::contextMenuEvent(QContextMenuEvent *event)
{
    // A right-click anywhere in the window opens PopupMenu3 at the pointer.
    PopupMenu3->exec(event->globalPos());
}

template <class Frame> bool SingleWindow<Frame>::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return Frame::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Only Return and Enter are handled here; other keys pass on untouched. Keys for a window that
    // is not active, or keys seen at a level other than their first delivery, are ignored as well.
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    if (!this->isActiveWindow() || !isKeyTarget(watched, this))
        return false;
    bool consumed = false;
    ui::runGuarded([&] { consumed = FormKeyPress(key); });
    // Returning true stops the key, so the focused control does not also act on the Enter that
    // moved the focus.
    return consumed;
}

template <class Frame> bool SingleWindow<Frame>::FormKeyPress(QKeyEvent *)
{
    return enterMovesOn(this, this->generation() == 5); // generation 1 memos never get Enter
}

// The member definitions are in this file, so SingleWindow can be used only with these two frames.
template class SingleWindow<TF_Global_Form>;
template class SingleWindow<TF_Global_Form5>;

TF_Single_Form::TF_Single_Form(QWidget *parent) : SingleWindow<TF_Global_Form>(parent)
{}

TF_Single_Form5::TF_Single_Form5(QWidget *parent) : SingleWindow<TF_Global_Form5>(parent)
{
    setStyleSheet(QStringLiteral("QDialog { color: black; }"));
}

bool isKeyTarget(QObject *watched, QWidget *window)
{
    // An application-wide filter sees a key at every level it travels up: it is the window's
    // to handle once, where it was first delivered (the focused control, else the window).
    QWidget *focused = QApplication::focusWidget();
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != window)
        return false;
    // Example: with the focus in a line edit of this window, the key is handled when watched is
    // that line edit and ignored when it reaches the edit's parent or the window. With no focus in
    // this window, only the window itself counts.
    return watched == (focused && focused->window() == window ? focused : window);
}

bool enterMovesOn(QWidget *window, bool memoTakesEnter)
{
    QWidget *focused = QApplication::focusWidget();
    // an editor open in a grid finishes its cell itself (the grid's delegate takes the Enter)
    for (QWidget *w = focused ? focused->parentWidget() : nullptr; w; w = w->parentWidget())
        if (qobject_cast<QAbstractItemView *>(w))
            return false;
    // a detail row's cells take Enter themselves, moving along the row as Tab does
    if (auto *view = qobject_cast<ui::MasterDetailView *>(focused);
        view && view->focusedDetailRow() >= 0)
        return false;
    // A focused grid moves its selected column one step right and wraps: with 5 columns, index 4
    // goes to 0, and with no columns nothing moves. Returning false lets the grid still receive
    // the key.
    if (auto *grid = qobject_cast<ui::DBGrid *>(focused)) {
        const int columns = grid->model()->columnCount();
        if (columns > 0)
            grid->setSelectedIndex(
                grid->selectedIndex() + 1 >= columns ? 0 : grid->selectedIndex() + 1);
        return false;
    }
    // With memoTakesEnter, plain and rich text editors keep Enter; without it, Enter leaves them
    // like any other control.
    if (memoTakesEnter &&
        (qobject_cast<QPlainTextEdit *>(focused) || qobject_cast<QTextEdit *>(focused)))
        return false;
    // an editor open inside a grid commits by losing the focus
    focusNextControl(window);
    // This is the only path that consumes the key.
    return true;
}

void focusNextControl(QWidget *window)
{
    QWidget *focused = QApplication::focusWidget();
    // The walk starts at the focused control when it belongs to this window, and otherwise at the
    // window itself.
    QWidget *start = focused && focused->window() == window ? focused : window;
    QWidget *next = start->nextInFocusChain();
    // The walk skips controls of other windows, disabled or hidden controls, and controls that
    // refuse Tab focus. Reaching start again means none qualified, and the focus stays where it
    // is.
    while (next && next != start &&
           !(next->window() == window && next->isEnabled() && next->isVisible() &&
             (next->focusPolicy() & Qt::TabFocus)))
        next = next->nextInFocusChain();
    if (next && next != start)
        next->setFocus(Qt::TabFocusReason);
}

// ---- query windows --------------------------------------------------------------------------

TF_Consult_Form::TF_Consult_Form(QWidget *parent) : TF_Single_Form(parent)
{
    setWindowTitle(QStringLiteral("F_Consult_Form"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    addDivider();
    b_legenda = addToolButton(QStringLiteral("b_legenda"), QStringLiteral("&Legenda"), QString());
    b_grafico = addToolButton(QStringLiteral("b_grafico"), QStringLiteral("&Gráfico"),
                              QStringLiteral("Exibe gráfico"));
    b_detalhe = addToolButton(QStringLiteral("b_detalhe"), QStringLiteral("&Detalhes"),
                              QStringLiteral("Exibe detalhes"));
    b_imprime = addToolButton(QStringLiteral("b_imprime"), QStringLiteral("&Imprime"),
                              QStringLiteral("Imprime os dados"));
    // Legenda and Gráfico are created but hidden, and they can be shown later through
    // setToolBarButtonVisible.
    setToolBarButtonVisible(ToolBar1, b_legenda, false);
    setToolBarButtonVisible(ToolBar1, b_grafico, false);
    PrintDialog1 = new ui::PrintDialog(this);
    PrintDialog1->setObjectName(QStringLiteral("PrintDialog1"));
}

TF_Consult_Form5::TF_Consult_Form5(QWidget *parent) : TF_Single_Form5(parent)
{
    setWindowTitle(QStringLiteral("F_Consult_Form5"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    B_Sair->setToolTip(QStringLiteral("Fechar a janela"));
    addDivider();
    B_Localiza = addToolButton(QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"),
                               QStringLiteral("Localiza um registro"));
    b_detalhe = addToolButton(QStringLiteral("b_detalhe"), QStringLiteral("&Detalhes"),
                              QStringLiteral("Exibir detalhes do item selecionado"));
    b_imprime = addToolButton(QStringLiteral("b_imprime"), QStringLiteral("&Imprime"),
                              QStringLiteral("Imprimir os dados da consulta"));
    b_grafico = addToolButton(QStringLiteral("b_grafico"), QStringLiteral("&Gráfico"),
                              QStringLiteral("Exibir o gráfico da consulta"));
    setToolBarButtonVisible(ToolBar1, b_grafico, false);
    PrintDialog1 = new ui::PrintDialog(this);
    PrintDialog1->setObjectName(QStringLiteral("PrintDialog1"));
    connect(B_Localiza, &QToolButton::clicked, this, ui::guarded([this] { B_LocalizaClick(); }));
}

void TF_Consult_Form5::B_LocalizaClick()
{
    // The focus leaves whichever control had it and goes to the window itself. As the comment in
    // enterMovesOn notes, an editor open in a grid commits when it loses the focus.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    setFocus();
}

void orderQueryByField(db::Query &query, const QString &fieldName)
{
    // The hourglass is held for the whole rewrite and the reopening of the query.
    ui::HourGlass hourglass;
    QStringList lines = query.sql();
    int marker = -1;
    // The last line holding the marker wins. Everything from that line on is dropped, and a fresh
    // marker and ORDER BY are written after what remains.
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(QStringLiteral("/* Clausula ORDER BY */")))
            marker = i;
    // A marker on the first line counts as no marker: a WHERE marker is appended, and the new
    // ORDER BY follows the existing text.
    if (marker > 0)
        lines = lines.mid(0, marker);
    else
        lines << QStringLiteral("/* Clausula WHERE */");
    // Example: the lines SELECT ..., FROM T, the marker, ORDER BY A, sorted by field B, keep the
    // first two lines and then end with the marker and ORDER BY with B quoted.
    lines << QStringLiteral("/* Clausula ORDER BY */")
          << QStringLiteral("ORDER BY ") + db::quoteIdentifier(fieldName);
    query.setSql(lines);
    // The query is reopened at once, so its rows come back in the new order.
    query.open();
}

void orderGridByColumn(ui::GridView *grid, int column)
{
    db::Query *q = grid ? grid->queryModel()->query() : nullptr;
    const int field = grid ? grid->queryModel()->fieldIndexOf(column) : -1;
    // Nothing happens for a null grid, for a column with no field behind it (fieldIndexOf below
    // 0), or when there is no query.
    if (!q || field < 0)
        return;
    orderQueryByField(*q, q->field(field).fieldName());
}

void TF_Consult_Form5::CliqueTitulo(ui::GridView *grid, int column)
{
    // Clicking a column title sorts the grid's query by that column's field.
    orderGridByColumn(grid, column);
}

} // namespace korva
