#pragma once

// What the amendment windows share: the value terms of an item line as a query holds them,
// and the side buttons and menu of their lists.
#include "LineValue.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>
#include <tuple>

class QBoxLayout;
class QMenu;
class QToolButton;
class QWidget;

namespace korva {

namespace db {
class Query;
}
namespace ui {
class DBGrid;
}

// The lookup of the materials a supplier supplies (name, code, brand, family, group) that meet
// the condition, for the word search of the item windows.
QString supplierMaterialsLookup(const QString &tag, qint64 supplier, const QString &condition);

// The write of an order's header as amended (by its key as read); its total and IPI are left to
// the database.
QStringList ordemCompraModifySql();

// The write and the deletion of an order's item line (by order and material, as read) and the
// lines' query they write (parameters ANO_ORDEM, NUMERO_ORDEM).
QStringList itemCompraModifySql();
QStringList itemCompraDeleteSql();
QStringList itemCompraSql();

// The current row's quantity, price, discounts, IPI and increase (null counts as 0).
LineTerms lineTermsOf(db::Query &line);

// "Adiciona", "Modifica" and "Exclui" stacked beside a list, with their hints.
struct ListButtons
{
    QToolButton *add;
    QToolButton *modify;
    QToolButton *remove;
};
ListButtons addListButtons(QWidget *parent, QBoxLayout *box, const QString &addName,
                           const QString &modifyName, const QString &removeName);

// The key in a control clicks the button while the button is enabled (F3: a code field's
// lookup button).
void keyClicksButton(QWidget *control, QToolButton *button, const QKeySequence &key);
inline void f3ClicksButton(QWidget *field, QToolButton *button)
{
    keyClicksButton(field, button, QKeySequence(Qt::Key_F3));
}

// The list's menu: each item clicks its button while the button is enabled; the keys work
// while the list has the focus.
using ListMenuItem = std::tuple<QString, QKeySequence, QToolButton *>;
QMenu *addListMenu(ui::DBGrid *grid, const QString &name, const QList<ListMenuItem> &items);

} // namespace korva
