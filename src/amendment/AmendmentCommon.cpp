/*
 * Builds the SQL text the amendment windows run against purchase orders and their item lines,
 * reads a line's value terms from a query row, and sets up the side buttons, menu and keys of
 * their lists. The statement builders return their text split at '\n', one element per line. The
 * item write and delete find their row through the :OLD_ key parameters they share in kItemKey.
 * keyClicksButton and addListMenu turn a key or menu item into a click only while the target
 * button is enabled, so enabling or disabling a button also turns its key and menu item on or off.
 * addListMenu installs a ListKeys filter on the grid so that the list's own keys reach their
 * buttons before any window shortcut sees them.
 */
#include "AmendmentCommon.h"

#include "platform/db/Query.h"
#include "platform/ui/GridView.h"

#include <QAction>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

namespace korva {

LineTerms lineTermsOf(db::Query &line)
{
    // A null field reads as 0.0, so a line with no DESCONTO_PROMOCIONAL leaves the price unchanged
    // at that discount step.
    auto value = [&line](const char *name) {
        const db::Field &f = line.fieldByName(QString::fromLatin1(name));
        return f.isNull() ? 0.0 : f.asFloat();
    };
    LineTerms t;
    t.quantity = value("QUANTIDADE");
    t.unitPrice = value("VALOR_UNITARIO");
    t.discount = value("DESCONTO_PERCENTUAL");
    t.promotional = value("DESCONTO_PROMOCIONAL");
    t.otherDiscount = value("DESCONTO_OUTROS");
    t.ipi = value("PERCENTUAL_IPI");
    t.increase = value("ACRESCIMO_PERCENTUAL");
    return t;
}

namespace {

// an item line as read: its order and material
const char *const kItemKey = "\n WHERE ANO_ORDEM_COMPRA = :OLD_ANO_ORDEM_COMPRA AND "
                             "NUMERO_ORDEM_COMPRA = :OLD_NUMERO_ORDEM_COMPRA\n   AND "
                             "CODIGO_MATERIAL = :OLD_CODIGO_MATERIAL";

} // namespace

// The key columns are not in SET; :OLD_ANO_ORDEM_COMPRA and :OLD_NUMERO_ORDEM_COMPRA carry the key
// as read. USUARIO_PREVISAO is filled by the database's db_user(), not by a bound value.
QStringList ordemCompraModifySql()
{
    // the order's total and IPI are the database's, kept with its lines and its discounts
    return QStringLiteral(R"(UPDATE /*PRG #1506*/ KORVA_MAT.ORDEM_COMPRA SET
  DATA_EMISSAO = :DATA_EMISSAO, PREVISAO_ENTREGA = :PREVISAO_ENTREGA,
  DATA_FATURAMENTO = :DATA_FATURAMENTO, FRETE = COALESCE(:FRETE, 0),
  DESCONTO = COALESCE(:DESCONTO, 0), DESCONTO2 = COALESCE(:DESCONTO2, 0),
  DESCONTO3 = COALESCE(:DESCONTO3, 0), DESCONTO4 = COALESCE(:DESCONTO4, 0),
  DESCONTO5 = COALESCE(:DESCONTO5, 0), DESCONTO6 = COALESCE(:DESCONTO6, 0),
  TIPO_FRETE = :TIPO_FRETE, SEQUENCIAL_TRANSPORTADORA = :SEQUENCIAL_TRANSPORTADORA,
  SEQUENCIAL_LOCAL_ENTREGA = :SEQUENCIAL_LOCAL_ENTREGA, LIMITE_FRETE_CIF = :LIMITE_FRETE_CIF,
  OBSERVACAO = :OBSERVACAO, OBSERVACAO_SIGILOSA = :OBSERVACAO_SIGILOSA,
  CODIGO_EMPRESA = :CODIGO_EMPRESA, CODIGO_INDICE = :CODIGO_INDICE,
  CODIGO_EMPENHO = :CODIGO_EMPENHO, USUARIO_PREVISAO = db_user()
 WHERE ANO_ORDEM_COMPRA = :OLD_ANO_ORDEM_COMPRA
   AND NUMERO_ORDEM_COMPRA = :OLD_NUMERO_ORDEM_COMPRA)")
        .split(u'\n');
}

QStringList itemCompraModifySql()
{
    // Unlike the order header, VALOR_TOTAL is bound by the caller. kItemKey starts with '\n', so
    // after the split its WHERE and AND parts are separate elements.
    return (QStringLiteral(R"(UPDATE /*PRG #1506*/ KORVA_MAT.ITEM_COMPRA SET
  QUANTIDADE = :QUANTIDADE, VALOR_UNITARIO = :VALOR_UNITARIO, VALOR_TOTAL = :VALOR_TOTAL,
  QUANTIDADE_RECEBIDA = COALESCE(:QUANTIDADE_RECEBIDA, 0), APROVADO = :APROVADO,
  USUARIO = :USUARIO, FRETE = :FRETE, PERCENTUAL_IPI = :PERCENTUAL_IPI,
  APLICACAO_DIRETA = :APLICACAO_DIRETA, CODIGO_OBJETO_CUSTO = :CODIGO_OBJETO_CUSTO,
  DESCONTO_PERCENTUAL = :DESCONTO_PERCENTUAL, DESCONTO_PROMOCIONAL = :DESCONTO_PROMOCIONAL,
  DESCONTO_OUTROS = :DESCONTO_OUTROS, ACRESCIMO_PERCENTUAL = :ACRESCIMO_PERCENTUAL,
  CODIGO_UNIDADE_MEDIDA = :CODIGO_UNIDADE_MEDIDA, TIPO_APLICACAO = :TIPO_APLICACAO)") +
            QLatin1String(kItemKey))
        .split(u'\n');
}

QStringList itemCompraDeleteSql()
{
    // Deletes every row that matches the order and material as read, using the same key text as
    // the write.
    return (QStringLiteral("DELETE /*PRG #1506*/ FROM KORVA_MAT.ITEM_COMPRA") +
            QLatin1String(kItemKey))
        .split(u'\n');
}

QStringList itemCompraSql()
{
    // The inner joins add the family's LOTE_VALIDADE_COMPRA to each view row and drop rows whose
    // material or family has no match. The parameter names differ from the :OLD_ names of the
    // writes.
    return QStringLiteral(R"(SELECT /*PRG #1506*/ V.*, F.LOTE_VALIDADE_COMPRA
  FROM KORVA_MAT.V_ITEM_COMPRA V
  JOIN KORVA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = V.CODIGO_MATERIAL
  JOIN KORVA_MAT.FAMILIA F ON F.CODIGO_FAMILIA = M.CODIGO_FAMILIA
 WHERE V.ANO_ORDEM_COMPRA = :ANO_ORDEM AND V.NUMERO_ORDEM_COMPRA = :NUMERO_ORDEM
 ORDER BY V.CODIGO_MATERIAL)")
        .split(u'\n');
}

// The tag goes in unchanged right after DISTINCT, and the condition is spliced in as raw SQL. For
// example, supplier 42 with condition "M.NOME LIKE 'A%'" ends in "WHERE MF.CODIGO_FORNECEDOR = 42
// AND M.NOME LIKE 'A%'".
QString supplierMaterialsLookup(const QString &tag, qint64 supplier, const QString &condition)
{
    return QStringLiteral(
               "SELECT DISTINCT %1 SUBSTR(M.NOME, 1, 40) \"Nome\", M.CODIGO_MATERIAL "
               "\"Código\", MA.DESCRICAO \"Marca\", F.NOME \"Família\", G.NOME \"Grupo\" "
               "FROM KORVA_MAT.MATERIAL M "
               "JOIN KORVA_MAT.MATERIAL_FORNECEDOR MF ON MF.CODIGO_MATERIAL = M.CODIGO_MATERIAL "
               "LEFT JOIN KORVA_MAT.MARCA MA ON MA.CODIGO_MARCA = M.CODIGO_MARCA "
               "JOIN KORVA_MAT.GRUPO G ON G.CODIGO_FAMILIA = M.CODIGO_FAMILIA AND "
               "G.CODIGO_GRUPO = M.CODIGO_GRUPO "
               "JOIN KORVA_MAT.FAMILIA F ON F.CODIGO_FAMILIA = M.CODIGO_FAMILIA "
               "WHERE MF.CODIGO_FORNECEDOR = %2 AND %3")
        .arg(tag)
        .arg(supplier)
        .arg(condition);
}

ListButtons addListButtons(QWidget *parent, QBoxLayout *box, const QString &addName,
                           const QString &modifyName, const QString &removeName)
{
    auto *side = new QVBoxLayout;
    auto button = [&](const QString &name, const QString &caption, const QString &hint) {
        auto *b = new QToolButton(parent);
        b->setObjectName(name);
        b->setText(caption);
        b->setToolTip(hint);
        b->setMinimumWidth(80);
        side->addWidget(b);
        return b;
    };
    // Braced initialisation runs in order, so the buttons are stacked add, modify, remove from top
    // to bottom.
    ListButtons buttons{
        button(addName, QStringLiteral("Adiciona"), QStringLiteral("Adiciona um novo registro")),
        button(modifyName, QStringLiteral("Modifica"), QStringLiteral("Edita o registro corrente")),
        button(removeName, QStringLiteral("Exclui"), QStringLiteral("Exclui o registro corrente"))};
    // The stretch keeps the buttons at the top of the column; after addLayout the box owns the
    // side layout.
    side->addStretch();
    box->addLayout(side);
    return buttons;
}

void keyClicksButton(QWidget *control, QToolButton *button, const QKeySequence &key)
{
    auto *action = new QAction(control);
    action->setShortcut(key);
    // The key fires while the focus is in the control or any of its children. The action is owned
    // by the control.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    control->addAction(action);
    // The button is the connection's context, so the connection ends when the button is destroyed.
    QObject::connect(action, &QAction::triggered, button, [button] {
        if (button->isEnabled())
            button->click();
    });
}

namespace {

// A list's own keys while it has the focus, claimed before any shortcut of its window sees them
// (the window's "&Novo" is Ins too, and Qt triggers neither of two owners): one owner of each
// key per focus.
class ListKeys : public QObject
{
public:
    // The filter is parented to the list and is deleted with it.
    explicit ListKeys(QWidget *list) : QObject(list) { list->installEventFilter(this); }
    void add(const QKeySequence &key, QToolButton *target) { m_keys.append({key, target}); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Accepting ShortcutOverride tells Qt the widget wants the key, so no window shortcut
        // fires and the key comes back as a KeyPress.
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        // the keypad's Ins is Ins (as Qt's shortcuts take it)
        const auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(
            QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
        // The first entry with a matching key wins; a later entry for the same key is never
        // reached.
        for (const auto &[key, target] : std::as_const(m_keys)) {
            if (key != pressed)
                continue;
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept(); // delivered as a key press to the list instead
                return true;
            }
            // The key is consumed even when the button is disabled, so it does not fall through to
            // the window's shortcut.
            if (target->isEnabled())
                target->click();
            return true;
        }
        return false;
    }

private:
    QList<QPair<QKeySequence, QToolButton *>> m_keys;
};

} // namespace

QMenu *addListMenu(ui::DBGrid *grid, const QString &name, const QList<ListMenuItem> &items)
{
    auto *menu = new QMenu(grid);
    menu->setObjectName(name);
    // The menu and the key filter are both owned by the grid.
    auto *keys = new ListKeys(grid);
    for (const auto &[caption, key, target] : items) {
        QAction *a = menu->addAction(caption);
        a->setShortcut(key); // shown in the menu; the list's key press runs it
        a->setShortcutContext(Qt::WidgetShortcut);
        keys->add(key, target);
        QObject::connect(a, &QAction::triggered, grid, [b = target] {
            if (b->isEnabled())
                b->click();
        });
    }
    // With CustomContextMenu the grid emits the request with a local point. The point is mapped
    // through the viewport to the screen so the menu opens at the cursor.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        grid, &QWidget::customContextMenuRequested, grid,
        [grid, menu](const QPoint &p) { menu->exec(grid->viewport()->mapToGlobal(p)); });
    return menu;
}

} // namespace korva
