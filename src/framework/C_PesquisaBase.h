#pragma once

// What the four lookup dialogs share: the white toolbar with OK and Cancel, the query on the
// shared connection, the grid, the search statement's marker lines and the predicate text.
#include "platform/db/Query.h"
#include "platform/ui/DataControls.h"

#include <QDialog>
#include <QToolButton>

class QVBoxLayout;
class QAction;
class QMenu;
class QToolBar;

namespace korva {

enum pgStyle { pgSingle = 0, pgWordSearch = 1 };

class TPesquisaBase : public QDialog
{
    Q_OBJECT
public:
    explicit TPesquisaBase(QWidget *parent, const QString &formName);

    QToolButton *B_OK;
    QToolButton *B_Cancela;
    db::Query *Query;
    ui::DataSource *DataSource1;

    // Menu 1, on the grid (and, in the later generations, on the window): the search (F3), OK
    // (Enter) and Cancela (Esc). Menu 2, on the search panel or edit: Localizar (Enter), which
    // searches and moves on to the grid. The keys work through these items.
    QMenu *PopupMenu1;
    QAction *Pesquisar1;
    QAction *OK1;
    QAction *Cancela1;
    QMenu *PopupMenu2;
    QAction *Localizar1;

    // the predicate of an operator item for a value: the value trimmed, its quotes doubled
    static QString Predicado(const QString &operador, const QString &valor);
    // replaces the search condition between the markers, keeping the ordering lines
    static QStringList withCondition(const QStringList &lines, const QString &condition);
    // replaces the lines from the last ORDER BY marker on by an ascending ordering
    static QStringList withOrdering(const QStringList &lines, const QString &fieldName);

protected:
    // Hangs the menus where each class has them: menu 1 on the grid, its keys acting within
    // menu1Scope (the grid, or the whole dialog); menu 2 on the search area.
    void setUpMenus(const QString &searchCaption, const QString &localizarCaption, QWidget *grid,
                    QWidget *menu1Scope, QWidget *searchArea);
    // runs the search of the class (F3 and Localizar)
    virtual void search() = 0;
    QWidget *grid() const { return m_grid; }
    QVBoxLayout *body() const { return m_body; }
    QToolButton *addToolButton(const QString &name, const QString &caption,
                               const QString &hint = {});
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QVBoxLayout *m_body;
    QToolBar *m_toolBar;
    QWidget *m_grid = nullptr;
    QWidget *m_menu1Scope = nullptr;
    QWidget *m_searchArea = nullptr;
};

} // namespace korva
