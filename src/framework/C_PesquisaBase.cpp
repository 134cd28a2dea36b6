/*
 * Builds the frame the lookup dialogs share, plus the SQL text helpers they use. The constructor
 * lays out the white toolbar with OK and Cancela above a body layout, binds the query to
 * "Data_Base" through a data source with auto-edit off, and creates both menus. A subclass calls
 * setUpMenus to hang them on its grid and search area. Key presses anywhere in the application
 * reach eventFilter, which turns a matching shortcut into its menu item, so the same key can
 * search in one area and confirm in another. Predicado, withCondition and withOrdering only build
 * text and never touch a query.
 */
#include "C_PesquisaBase.h"

#include "C_Global_Form.h"

#include "platform/db/SqlText.h"
#include "platform/ui/Guard.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

namespace korva {

TPesquisaBase::TPesquisaBase(QWidget *parent, const QString &formName) : QDialog(parent)
{
    setObjectName(formName);
    setWindowTitle(QStringLiteral("Pesquisa "));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setStyleSheet(QStringLiteral("QToolBar { background: white; border: none; }"));
    outer->addWidget(m_toolBar);
    B_OK = addToolButton(QStringLiteral("B_OK"), QStringLiteral("&OK"));
    B_Cancela = addToolButton(QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"));
    auto *client = new QWidget(this);
    m_body = new QVBoxLayout(client);
    m_body->setContentsMargins(6, 6, 6, 6);
    outer->addWidget(client, 1);
    Query = new db::Query(this);
    Query->setObjectName(QStringLiteral("Query"));
    Query->setDatabaseName(QStringLiteral("Data_Base"));
    DataSource1 = new ui::DataSource(Query, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setAutoEdit(false);
    connect(B_OK, &QToolButton::clicked, this, [this] { accept(); });
    connect(B_Cancela, &QToolButton::clicked, this, [this] { reject(); });

    // the item texts that depend on the class are set by setUpMenus
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pesquisar1 = PopupMenu1->addAction(QString());
    Pesquisar1->setObjectName(QStringLiteral("Pesquisar1"));
    Pesquisar1->setShortcut(QKeySequence(Qt::Key_F3));
    PopupMenu1->addSeparator();
    OK1 = PopupMenu1->addAction(QStringLiteral("OK"));
    OK1->setObjectName(QStringLiteral("OK1"));
    OK1->setShortcut(QKeySequence(Qt::Key_Return));
    Cancela1 = PopupMenu1->addAction(QStringLiteral("Cancela"));
    Cancela1->setObjectName(QStringLiteral("Cancela1"));
    Cancela1->setShortcut(QKeySequence(Qt::Key_Escape));
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Localizar1 = PopupMenu2->addAction(QString());
    Localizar1->setObjectName(QStringLiteral("Localizar1"));
    Localizar1->setShortcut(QKeySequence(Qt::Key_Return));
    // the shortcuts are read by the key filter below, never by Qt's shortcut map: the same key
    // means different items in different places of the dialog
    for (QAction *action : {Pesquisar1, OK1, Cancela1, Localizar1})
        action->setShortcutContext(Qt::WidgetShortcut);
    connect(Pesquisar1, &QAction::triggered, this, ui::guarded([this] { search(); }));
    connect(OK1, &QAction::triggered, this, [this] { B_OK->click(); });
    connect(Cancela1, &QAction::triggered, this, [this] { B_Cancela->click(); });
    // Localizar searches, then gives focus to the grid so a following Enter can reach menu 1's OK.
    // The focus move is skipped once the dialog is hidden.
    connect(Localizar1, &QAction::triggered, this, ui::guarded([this] {
                search();
                if (isVisible() && m_grid)
                    m_grid->setFocus();
            }));
    // Filtering the whole application lets eventFilter see key presses aimed at any child widget
    // before that widget does.
    qApp->installEventFilter(this);
    resize(640, 420);
}

QToolButton *TPesquisaBase::addToolButton(const QString &name, const QString &caption,
                                          const QString &hint)
{
    return addToolBarButton(m_toolBar, name, caption, hint);
}

void TPesquisaBase::setUpMenus(const QString &searchCaption, const QString &localizarCaption,
                               QWidget *grid, QWidget *menu1Scope, QWidget *searchArea)
{
    // These pointers stay null until a subclass calls this, and eventFilter finds no area to match
    // keys against until then. Each call connects another context-menu handler.
    m_grid = grid;
    m_menu1Scope = menu1Scope;
    m_searchArea = searchArea;
    Pesquisar1->setText(searchCaption);
    Localizar1->setText(localizarCaption);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint &at) { PopupMenu1->exec(grid->mapToGlobal(at)); });
    searchArea->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(
        searchArea, &QWidget::customContextMenuRequested, this,
        [this, searchArea](const QPoint &at) { PopupMenu2->exec(searchArea->mapToGlobal(at)); });
}

// The grid and the search area show their menus through customContextMenuRequested, so only
// right-clicks elsewhere in the dialog arrive here.
void TPesquisaBase::contextMenuEvent(QContextMenuEvent *event)
{
    // menu 1 belongs to the window too, where its keys act on the whole dialog
    if (m_menu1Scope == this)
        PopupMenu1->exec(event->globalPos());
}

namespace {

// The enabled item of a menu whose shortcut is this key (Enter on the keypad counts as Enter).
QAction *itemFor(QMenu *menu, const QKeyEvent *key)
{
    // Keypad Enter arrives as Key_Enter with KeypadModifier. Both are folded away so it equals the
    // Key_Return shortcuts of OK1 and Localizar1, while other modifiers stay: Shift+F3 does not
    // match F3.
    const int code = key->key() == Qt::Key_Enter ? int(Qt::Key_Return) : key->key();
    const QKeySequence pressed(
        QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(code)));
    for (QAction *action : menu->actions())
        if (!action->isSeparator() && action->isEnabled() && action->shortcut() == pressed)
            return action;
    return nullptr;
}

} // namespace

bool TPesquisaBase::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    if (!isVisible() || !isKeyTarget(watched, this))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    QWidget *focused = focusWidget();
    auto within = [focused](QWidget *area) {
        return area && focused && (focused == area || area->isAncestorOf(focused));
    };
    // Menu 2 wins while focus is in the visible search area; menu 1 is tried next, within its
    // scope. For example, Enter in the search edit triggers Localizar, while Enter in the grid
    // triggers OK. A matched item consumes the key; an unmatched key, or one whose item is
    // disabled, goes on to the focused widget.
    QAction *item = nullptr;
    if (within(m_searchArea) && m_searchArea->isVisible())
        item = itemFor(PopupMenu2, key);
    if (!item && (m_menu1Scope == this || within(m_menu1Scope)))
        item = itemFor(PopupMenu1, key);
    if (!item)
        return false;
    item->trigger();
    return true;
}

// Contendo, Iniciado and Finalizado become LIKE patterns; any other operator text is written as it
// is before the quoted value. Example: Contendo with " O'Neil " gives LIKE '%O''Neil%', and "="
// with "5" gives = '5'. The trailing space keeps the next clause apart.
QString TPesquisaBase::Predicado(const QString &operador, const QString &valor)
{
    QString value = valor.trimmed();
    value.replace(u'\'', QStringLiteral("''"));
    if (operador == QStringLiteral("Contendo"))
        return QStringLiteral("LIKE '%") + value + QStringLiteral("%' ");
    if (operador == QStringLiteral("Iniciado"))
        return QStringLiteral("LIKE '") + value + QStringLiteral("%' ");
    if (operador == QStringLiteral("Finalizado"))
        return QStringLiteral("LIKE '%") + value + QStringLiteral("' ");
    return operador + QStringLiteral(" '") + value + QStringLiteral("' ");
}

namespace {
// Scans from the end, so the last matching line wins; -1 when no line holds the marker.
int lastLineWith(const QStringList &lines, const QString &marker)
{
    for (int i = int(lines.size()) - 1; i >= 0; --i)
        if (lines[i].contains(marker))
            return i;
    return -1;
}
} // namespace

QStringList TPesquisaBase::withCondition(const QStringList &lines, const QString &condition)
{
    QStringList out = lines;
    const int where = lastLineWith(out, QStringLiteral("/* Clausula WHERE */"));
    const int order = lastLineWith(out, QStringLiteral("/* Clausula ORDER BY */"));
    // A missing WHERE marker, or an ORDER BY marker that is missing (-1) or sits before it, leaves
    // the lines unchanged.
    if (where < 0 || order < where)
        return out;
    // Example: [select, WHERE marker, a = 1, ORDER BY marker, ORDER BY x] becomes [select, WHERE
    // marker, condition, ORDER BY marker, ORDER BY x]. The condition is inserted first so the
    // marker inserted at the same index lands above it.
    out.erase(out.begin() + where, out.begin() + order);
    out.insert(where, condition);
    out.insert(where, QStringLiteral("/* Clausula WHERE */"));
    return out;
}

QStringList TPesquisaBase::withOrdering(const QStringList &lines, const QString &fieldName)
{
    QStringList out = lines;
    const int order = lastLineWith(out, QStringLiteral("/* Clausula ORDER BY */"));
    // Everything from the last ORDER BY marker on is dropped (nothing when there is none), so
    // repeated calls never stack orderings.
    if (order >= 0)
        out = out.mid(0, order);
    out << QStringLiteral("/* Clausula ORDER BY */")
        << QStringLiteral("ORDER BY ") + db::quoteIdentifier(fieldName);
    return out;
}

} // namespace korva
