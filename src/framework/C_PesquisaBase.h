#pragma once

// What the four lookup dialogs share: the white toolbar with OK and Cancel, the query on the
// shared connection, the grid, the search statement's marker lines and the predicate text.
#include "platform/db/Query.h"
#include "platform/ui/DataControls.h"

#include <QDialog>
#include <QToolButton>
#include <functional>

class QVBoxLayout;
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

    // the predicate of an operator item for a value: the value trimmed, its quotes doubled
    static QString Predicado(const QString &operador, const QString &valor);
    // replaces the search condition between the markers, keeping the ordering lines
    static QStringList withCondition(const QStringList &lines, const QString &condition);
    // replaces the lines from the last ORDER BY marker on by an ascending ordering
    static QStringList withOrdering(const QStringList &lines, const QString &fieldName);

protected:
    // The lookups' menu keys: Enter in the search area runs the search and goes on to the grid;
    // otherwise Enter confirms, Esc cancels and F3 searches (when offered). With keysOnlyIn set,
    // those three act only while it has the focus.
    bool menuKeys(QKeyEvent *event, QWidget *searchArea, QWidget *grid, bool searchOffered,
                  const std::function<void()> &search, QWidget *keysOnlyIn = nullptr);
    QVBoxLayout *body() const { return m_body; }
    QToolButton *addToolButton(const QString &name, const QString &caption,
                               const QString &hint = {});
    // keys seen before the focused control; true when handled
    virtual bool handleKey(QKeyEvent *event) = 0;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVBoxLayout *m_body;
    QToolBar *m_toolBar;
};

} // namespace korva
