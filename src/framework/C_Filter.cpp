/*
 * Builds SQL filter statements interactively. TFilter supplies the OK/Cancela dialog frame and
 * turns Enter into moving to the next control, and TF_FiltroGlobal adds a criterion page and an
 * ordering page on top of it. Filtro() loads a query's fields and parameters into the lists, then
 * either shows the dialog or, when hidden, runs B_OKClick() at once. Operator buttons append SQL
 * fragments to the criterion memo, and the ordering lists move field names between available and
 * chosen. On OK, composed() wraps SQL_MAINTABLE as a derived table with the criterion,
 * CONDICAO_EXTRA and the ordering, and a copy that returns no rows is opened once to check it.
 */
#include "C_Filter.h"

#include "C_Global_Form.h"

#include "platform/db/Error.h"
#include "platform/db/SqlText.h"
#include "platform/format/Format.h"
#include "platform/ui/GridView.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QCollator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace korva {

namespace {

// Field names in the order people read them: accents and letter case do not decide the order
// ("Código" between "Cidade" and "Data", "data" next to "DATA").
class FieldItem : public QListWidgetItem
{
public:
    using QListWidgetItem::QListWidgetItem;
    // Sorting the list calls this for every pair. The collator is built on first use and then
    // shared by every item, so no comparison rebuilds the locale.
    bool operator<(const QListWidgetItem &other) const override
    {
        static const QCollator collator = [] {
            QCollator c(QLocale(QLocale::Portuguese, QLocale::Brazil));
            c.setCaseSensitivity(Qt::CaseInsensitive);
            return c;
        }();
        // Testing below zero turns the collator's three-way answer into a strict less-than, so
        // names the collator finds equal, such as "data" and "DATA", are not less than each other
        // either way.
        return collator.compare(text(), other.text()) < 0;
    }
};

void addField(QListWidget *list, const QString &name)
{
    // Items go in as FieldItem so that lists with sorting enabled place them in the collator order
    // above rather than by code point.
    list->addItem(new FieldItem(name));
}

} // namespace

// Subclasses put their controls into m_body through body(). The toolbar stays above it at its
// natural height, while the client widget gets stretch 1.
TFilter::TFilter(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Filter"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setStyleSheet(QStringLiteral("QToolBar { background: white; border: none; }"));
    B_OK = addToolBarButton(ToolBar1, QStringLiteral("B_OK"), QStringLiteral("&OK"));
    B_Cancela = addToolBarButton(ToolBar1, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"));
    outer->addWidget(ToolBar1);
    auto *client = new QWidget(this);
    m_body = new QVBoxLayout(client);
    outer->addWidget(client, 1);
    connect(B_OK, &QToolButton::clicked, this, ui::guarded([this] { B_OKClick(); }));
    connect(B_Cancela, &QToolButton::clicked, this, ui::guarded([this] { B_CancelaClick(); }));
    // The filter is installed on the whole application so that Enter is seen before the focused
    // control handles it. eventFilter() then narrows this down to this dialog's own keys.
    qApp->installEventFilter(this);
}

// close() on a dialog ends exec() as Rejected, so the base OK and Cancela give the same result.
// TF_FiltroGlobal's B_OKClick calls accept() instead.
void TFilter::B_OKClick()
{
    close();
}

void TFilter::B_CancelaClick()
{
    close();
}

bool TFilter::eventFilter(QObject *watched, QEvent *event)
{
    // Non-key events go to the base filter. Keys other than Return and Enter, keys while the
    // dialog is hidden, and keys seen at a level or window other than their own are left alone by
    // returning false.
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (!isVisible() || !isKeyTarget(watched, this) ||
        (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter))
        return false;
    bool consumed = false;
    ui::runGuarded([&] { consumed = FormKeyPress(key); });
    // Returning true stops the key here, so the focused control never also acts on the Enter that
    // moved the focus.
    return consumed;
}

bool TFilter::FormKeyPress(QKeyEvent *)
{
    // Passing true lets plain and rich text memos keep Enter for line breaks. Grids and editors
    // open inside grids are also passed over by enterMovesOn.
    return enterMovesOn(this, true);
}

// ---- TF_FiltroGlobal -------------------------------------------------------------------------

TF_FiltroGlobal::TF_FiltroGlobal(QWidget *parent) : TFilter(parent)
{
    setObjectName(QStringLiteral("F_FiltroGlobal"));
    setWindowTitle(QStringLiteral("Filtro"));
    // The criterion page edits the WHERE text in MemoWhere, and the ordering page fills
    // ListFieldOrderSelect. Both lists of available fields are filled later by Filtro(), not here.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    body()->addWidget(PageControl1);

    auto *where = new QWidget();
    auto *wl = new QGridLayout(where);
    wl->addWidget(new QLabel(QStringLiteral("Campos disponíveis")), 0, 0);
    wl->addWidget(new QLabel(QStringLiteral("Critério")), 0, 1);
    ListFieldWhere = new QListWidget(where);
    ListFieldWhere->setObjectName(QStringLiteral("ListFieldWhere"));
    // Sorting is enabled so that every FieldItem added later takes its collator place.
    ListFieldWhere->setSortingEnabled(true);
    MemoWhere = new QPlainTextEdit(where);
    MemoWhere->setObjectName(QStringLiteral("MemoWhere"));
    MemoWhere->setStyleSheet(QStringLiteral("QPlainTextEdit { color: navy; }"));
    wl->addWidget(ListFieldWhere, 1, 0, 2, 1);
    wl->addWidget(MemoWhere, 1, 1);
    auto *memoButtons = new QHBoxLayout();
    SpeedButton1 = new QToolButton(where);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("&Limpar"));
    SpeedButton2 = new QToolButton(where);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("&Restaurar"));
    memoButtons->addWidget(SpeedButton1);
    memoButtons->addWidget(SpeedButton2);
    memoButtons->addStretch();
    wl->addLayout(memoButtons, 2, 1);
    Operadores = new QGroupBox(QStringLiteral("Operadores"), where);
    Operadores->setObjectName(QStringLiteral("Operadores"));
    auto *ops = new QGridLayout(Operadores);
    // Each operator button is described by an object name, a caption, a tooltip and a function
    // that produces the SQL fragment it appends.
    struct Criterion
    {
        const char *name, *caption, *hint;
        std::function<QString()> fragment;
    };
    const QList<Criterion> criteria{
        {"btnIgual", "=", "Igual",
         [this] { return Expressao(QStringLiteral("Valor igual a"), QStringLiteral("=")); }},
        {"btnDiferente", "<>", "Diferente",
         [this] { return Expressao(QStringLiteral("Diferente de"), QStringLiteral("<>")); }},
        {"btnMenor", "<", "Menor",
         [this] { return Expressao(QStringLiteral("Menor que"), QStringLiteral("<")); }},
        {"btnMaior", ">", "Maior",
         [this] { return Expressao(QStringLiteral("Maior que"), QStringLiteral(">")); }},
        {"btnMenorIgual", "<=", "Menor ou Igual",
         [this] { return Expressao(QStringLiteral("Menor ou igual a"), QStringLiteral("<=")); }},
        {"btnMaiorIgual", ">=", "Maior ou Igual",
         [this] { return Expressao(QStringLiteral("Maior ou igual a"), QStringLiteral(">=")); }},
        {"btnIniciado", "Iniciado por", "", [this] { return ExpressaoLike(1); }},
        {"btnContendo", "Contendo", "", [this] { return ExpressaoLike(2); }},
        {"btnFinalizado", "Finalizado por", "", [this] { return ExpressaoLike(3); }},
        {"btnPeriodo", "Período", "",
         [this]() -> QString {
             // The field is read before the two input boxes, but it is checked only after both
             // have been answered.
             const QString field = selectedField();
             // a cancelled input box answers an empty value, and the period is appended anyway
             const QString first =
                 ui::inputBox(QStringLiteral("Valor Inicial"), QString()).value_or(QString());
             const QString second =
                 ui::inputBox(QStringLiteral("Valor Final"), QString()).value_or(QString());
             if (field.isEmpty()) {
                 ui::messageBox(QStringLiteral("Selecione um campo disponível!"), ui::Icon::Error);
                 return QString();
             }
             // With a numeric field and the answers 10 and 20 this gives " <quoted field> BETWEEN
             // 10 AND 20". Each bound is formatted by FormataValor according to the selected
             // field's type.
             return u' ' + db::quoteIdentifier(field) + QStringLiteral(" BETWEEN ") +
                    FormataValor(first) + QStringLiteral(" AND ") + FormataValor(second);
         }},
        {"btnE", "E", "", [] { return QStringLiteral(" AND "); }},
        {"btnOu", "OU", "", [] { return QStringLiteral(" OR "); }},
        {"btnAbre", "(", "Abre Parênteses", [] { return QStringLiteral(" ( "); }},
        {"btnFecha", ")", "Fecha Parênteses", [] { return QStringLiteral(" ) "); }}};
    int n = 0;
    for (const Criterion &c : criteria) {
        auto *b = new QToolButton(Operadores);
        b->setObjectName(QString::fromLatin1(c.name));
        b->setText(QString::fromUtf8(c.caption));
        b->setToolTip(QString::fromUtf8(c.hint));
        // Buttons are placed four per row: the fifth button (n = 4) lands at row 1, column 0, and
        // the fourteen buttons fill three full rows plus two on the fourth.
        ops->addWidget(b, n / 4, n % 4);
        ++n;
        // The function is copied into the lambda because the criteria list is a local that no
        // longer exists when the buttons are clicked.
        auto fragment = c.fragment;
        connect(b, &QToolButton::clicked, this,
                ui::guarded([this, fragment] { appendCriterion(fragment()); }));
    }
    // The operator box spans both columns, below the field list and the memo.
    wl->addWidget(Operadores, 3, 0, 1, 2);
    PageControl1->addTab(where, QStringLiteral("Critério de Seleção"));

    auto *order = new QWidget();
    auto *ol = new QGridLayout(order);
    ol->addWidget(new QLabel(QStringLiteral("Campos disponíveis")), 0, 0);
    ol->addWidget(new QLabel(QStringLiteral("Classificar por")), 0, 2);
    ListFieldOrder = new QListWidget(order);
    ListFieldOrder->setObjectName(QStringLiteral("ListFieldOrder"));
    ListFieldOrder->setSortingEnabled(true);
    ListFieldOrderSelect = new QListWidget(order);
    ListFieldOrderSelect->setObjectName(QStringLiteral("ListFieldOrderSelect"));
    auto *middle = new QVBoxLayout();
    B_adiciona = new QToolButton(order);
    B_adiciona->setObjectName(QStringLiteral("B_adiciona"));
    B_adiciona->setText(QStringLiteral("&Adiciona >>"));
    B_Remove = new QToolButton(order);
    B_Remove->setObjectName(QStringLiteral("B_Remove"));
    B_Remove->setText(QStringLiteral("<< &Remove"));
    ckDesc = new QCheckBox(QStringLiteral("Decrescente"), order);
    ckDesc->setObjectName(QStringLiteral("ckDesc"));
    middle->addWidget(B_adiciona);
    middle->addWidget(B_Remove);
    middle->addWidget(ckDesc);
    middle->addStretch();
    ol->addWidget(ListFieldOrder, 1, 0);
    ol->addLayout(middle, 1, 1);
    ol->addWidget(ListFieldOrderSelect, 1, 2);
    PageControl1->addTab(order, QStringLiteral("Classificação"));

    // Query1 exists only to test-open the composed statement in B_OKClick.
    Query1 = new db::Query(this);
    Query1->setObjectName(QStringLiteral("Query1"));
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { MemoWhere->clear(); });
    // Restaurar puts back StrWhere, which is the memo text Filtro() saved when the dialog was
    // opened.
    connect(SpeedButton2, &QToolButton::clicked, this,
            [this] { MemoWhere->setPlainText(StrWhere); });
    // The button and a double click move a field the same way, and removal mirrors this on the
    // chosen list.
    connect(B_adiciona, &QToolButton::clicked, this, [this] { addOrder(); });
    connect(ListFieldOrder, &QListWidget::itemDoubleClicked, this, [this] { addOrder(); });
    connect(B_Remove, &QToolButton::clicked, this, [this] { removeOrder(); });
    connect(ListFieldOrderSelect, &QListWidget::itemDoubleClicked, this, [this] { removeOrder(); });
    resize(620, 460);
}

// A current item that is not selected counts as no field, so with no selection the operator
// buttons refuse to build a fragment.
QString TF_FiltroGlobal::selectedField() const
{
    const QListWidgetItem *item = ListFieldWhere->currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

void TF_FiltroGlobal::appendCriterion(const QString &fragment)
{
    // An empty fragment, from a cancelled box or a missing field, leaves the memo untouched. Any
    // other fragment is appended to the end of the text, not at the cursor.
    if (!fragment.isEmpty())
        MemoWhere->setPlainText(MemoWhere->toPlainText() + fragment);
}

QString TF_FiltroGlobal::FormataValor(const QString &value)
{
    // The type comes from the selected field of the table given to Filtro(). With no table or no
    // such field, the type is Unknown and the value is passed through as typed.
    const db::Field *field = MTable ? MTable->findField(selectedField()) : nullptr;
    const db::FieldType type = field ? field->dataType() : db::FieldType::Unknown;
    // Text and memo values become quoted SQL literals through db::quoteLiteral.
    if (type == db::FieldType::String || type == db::FieldType::Memo)
        return db::quoteLiteral(value);
    // Dates are parsed by format::parseDate and written back as dd/MM/yyyy inside a TO_DATE call
    // with the mask 'DD-MM-YYYY'.
    if (type == db::FieldType::Date || type == db::FieldType::DateTime) {
        const QDate date = format::parseDate(value);
        if (!date.isValid()) {
            ui::messageBox(QStringLiteral("Data Inválida!\n\rEstilo válido : DD/MM/AAAA"),
                           ui::Icon::Error);
            db::abort();
        }
        return QStringLiteral("TO_DATE('") + date.toString(QStringLiteral("dd/MM/yyyy")) +
               QStringLiteral("', 'DD-MM-YYYY')");
    }
    // Numbers and any other types go in unquoted and unchanged, so the typed text must already be
    // valid SQL for that type.
    return value;
}

QString TF_FiltroGlobal::Expressao(const QString &titulo, const QString &operador)
{
    // a cancelled input box answers an empty value
    const QString value = ui::inputBox(titulo, QString()).value_or(QString());
    // The value box appears before the field check, so with no field selected the user is asked
    // for a value that is then discarded.
    const QString field = selectedField();
    if (field.isEmpty()) {
        ui::messageBox(QStringLiteral("Selecione um campo disponível!"), ui::Icon::Error);
        return QString();
    }
    // An empty answer adds nothing, rather than a comparison with an empty value.
    if (value.isEmpty())
        return QString();
    // For field PRECO, operator "<=" and value 5, the fragment is " <quoted PRECO> <= 5". The
    // leading space separates it from the text already in the memo.
    return u' ' + db::quoteIdentifier(field) + u' ' + operador.trimmed() + u' ' +
           FormataValor(value);
}

QString TF_FiltroGlobal::ExpressaoLike(int opcao)
{
    const QString field = selectedField();
    // Unlike Expressao, a missing field is reported by throwing db::Error, and this happens before
    // any box is shown.
    if (field.isEmpty())
        throw db::Error(QStringLiteral("Nenhum campo foi selecionado !"));
    // opcao 1 is "starts with" and 2 is "contains"; any other value is treated as "ends with".
    const QString caption =
        opcao == 1 ? QStringLiteral("Iniciado por")
                   : (opcao == 2 ? QStringLiteral("Contendo") : QStringLiteral("Finalizado por"));
    const auto value = ui::inputBox(caption, QString());
    if (!value || value->isEmpty())
        return QString();
    QString v = value->trimmed();
    // Single quotes are doubled so that a quote inside the value stays part of the string literal.
    v.replace(u'\'', QStringLiteral("''"));
    // Example: opcao 2 with " ab'c " is trimmed to ab'c and gives '%ab''c%'. opcao 1 would give
    // 'ab''c%', and opcao 3 '%ab''c'.
    const QString pattern = opcao == 1
                                ? u'\'' + v + QStringLiteral("%'")
                                : (opcao == 2 ? QStringLiteral("'%") + v + QStringLiteral("%'")
                                              : QStringLiteral("'%") + v + u'\'');
    return u' ' + db::quoteIdentifier(field) + QStringLiteral(" like ") + pattern;
}

QString TF_FiltroGlobal::orderingText() const
{
    QStringList items;
    for (int i = 0; i < ListFieldOrderSelect->count(); ++i) {
        QString item = ListFieldOrderSelect->item(i)->text();
        // Items holding a space, comma or double quote are wrapped in double quotes, with inner
        // quotes doubled. Because of its space, every item ending in " desc" is quoted this way,
        // and AjustaOrdenacao later moves its closing quote.
        if (item.contains(u' ') || item.contains(u',') || item.contains(u'"'))
            item = u'"' + item.replace(u'"', QStringLiteral("\"\"")) + u'"';
        items << item;
    }
    // The items are joined with commas and no spaces; setOrderingText reads this form back.
    return items.join(u',');
}

void TF_FiltroGlobal::setOrderingText(const QString &commaText)
{
    // The chosen list is replaced, not merged.
    ListFieldOrderSelect->clear();
    // the comma text of orderingText(): quoted items may hold commas
    QString item;
    bool quoted = false;
    // Example: A,"B,C",D gives three items: A, then B,C, then D.
    for (int i = 0; i < commaText.size(); ++i) {
        const QChar c = commaText.at(i);
        if (c == u'"') {
            // Inside quotes, a doubled quote stands for one literal quote. Any other quote
            // switches the quoted state, wherever it appears in the item.
            if (quoted && i + 1 < commaText.size() && commaText.at(i + 1) == u'"') {
                item += u'"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == u',' && !quoted) {
            // Empty items, such as those between two commas in a row, are dropped.
            if (!item.isEmpty())
                ListFieldOrderSelect->addItem(item);
            item.clear();
        } else {
            item += c;
        }
    }
    if (!item.isEmpty())
        ListFieldOrderSelect->addItem(item);
}

QString TF_FiltroGlobal::AjustaOrdenacao(const QString &ordering)
{
    QString s = ordering;
    // The loop repeats until no quoted item ends in desc; the match ignores case, and each pass
    // fixes one item.
    for (;;) {
        // Trace for "NOME desc" in quotes: the match is at i = 5, removing the character at 10
        // drops the closing quote, and inserting at 5 gives "NOME" desc. The name stays a quoted
        // identifier and desc becomes the keyword.
        const qsizetype i = s.indexOf(QStringLiteral(" desc\""), 0, Qt::CaseInsensitive);
        if (i < 0)
            break;
        s.remove(i + 5, 1);
        s.insert(i, u'"');
    }
    return s;
}

QString TF_FiltroGlobal::composed(bool check) const
{
    const QString criterion = MemoWhere->toPlainText();
    QString condition;
    // The memo criterion and CONDICAO_EXTRA are each parenthesized and joined with AND. A part
    // holding only whitespace counts as empty, so either part may be missing.
    if (!criterion.trimmed().isEmpty() && !CONDICAO_EXTRA.trimmed().isEmpty())
        condition = u'(' + criterion + QStringLiteral(") AND (") + CONDICAO_EXTRA + u')';
    else if (!criterion.trimmed().isEmpty())
        condition = u'(' + criterion + u')';
    else if (!CONDICAO_EXTRA.trimmed().isEmpty())
        condition = u'(' + CONDICAO_EXTRA + u')';
    // The base statement becomes the derived table X, so the criterion and the ordering refer to
    // its output column names.
    QString sql = QStringLiteral("SELECT * FROM ( ") + SQL_MAINTABLE + QStringLiteral(") X");
    // The check variant adds 1 = 0, so opening it returns no rows while the database still has to
    // accept the whole statement, ordering included.
    if (check)
        sql += condition.isEmpty()
                   ? QStringLiteral(" where 1 = 0")
                   : QStringLiteral(" where ") + condition.trimmed() + QStringLiteral(" and 1 = 0");
    else if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition.trimmed();
    // This is the same marker comment that orderQueryByField searches for when it replaces the
    // ordering.
    if (ListFieldOrderSelect->count() > 0)
        sql += QStringLiteral("/* Clausula ORDER BY */") + QStringLiteral(" order by ") +
               AjustaOrdenacao(orderingText().trimmed());
    return sql;
}

void TF_FiltroGlobal::B_OKClick()
{
    // ResultCommand is set before the check runs, so it already holds the new statement even if
    // the check fails.
    ResultCommand = composed(false);
    // Without a table, the check runs against the database named Data_Base.
    Query1->setDatabaseName(MTable ? MTable->databaseName() : QStringLiteral("Data_Base"));
    Query1->setSql(composed(true));
    // Only parameters that the check statement also has receive the saved type and value; other
    // names are skipped.
    for (const SavedParameter &p : std::as_const(ParametersValues)) {
        if (db::Param *target = Query1->findParam(p.name)) {
            target->setDataType(p.type);
            target->setValue(p.value);
        }
    }
    // Opening and then closing at once runs the statement without keeping a result. A db::Error is
    // shown with the error's own message appended.
    try {
        Query1->open();
        Query1->close();
    } catch (const db::Error &e) {
        ui::messageBox(
            QStringLiteral(
                "Erro no filtro!\rVerifique se o CRITÉRIO DE SELEÇÃO não possui erros.\r") +
                e.message(),
            ui::Icon::Error);
        db::abort();
    }
    accept();
}

QString TF_FiltroGlobal::Filtro(db::Query &MainTable, bool Oculto)
{
    // MTable is used later by FormataValor and B_OKClick, so the table must stay valid while the
    // dialog is in use.
    MTable = &MainTable;
    ParametersValues.clear();
    ParametersCount = MainTable.paramCount();
    for (const db::Param &p : MainTable.params())
        ParametersValues << SavedParameter{p.value(), p.name(), p.dataType()};
    ListFieldWhere->clear();
    for (const QString &name : MainTable.fieldNames())
        addField(ListFieldWhere, name);
    // MemoWhere and the chosen ordering are not cleared, so a second call starts from the previous
    // filter. Only fields not already chosen, either plain or with " desc", are offered for
    // ordering.
    ListFieldOrder->clear();
    QStringList chosen;
    for (int i = 0; i < ListFieldOrderSelect->count(); ++i)
        chosen << ListFieldOrderSelect->item(i)->text();
    for (const QString &name : MainTable.fieldNames())
        if (!chosen.contains(name) && !chosen.contains(name + QStringLiteral(" desc")))
            addField(ListFieldOrder, name);
    StrWhere = MemoWhere->toPlainText();
    // Oculto builds and checks the statement from the current memo and ordering without showing
    // the dialog.
    if (Oculto) {
        B_OKClick();
        return ResultCommand;
    }
    // A cancelled dialog returns the table's current SQL unchanged.
    return exec() == QDialog::Accepted ? ResultCommand : MainTable.sqlText();
}

void TF_FiltroGlobal::addOrder()
{
    QListWidgetItem *item = ListFieldOrder->currentItem();
    if (!item || !item->isSelected())
        return;
    // The " desc" suffix follows ckDesc at the moment of adding. The field then leaves the
    // available list, so it cannot be chosen twice.
    ListFieldOrderSelect->addItem(item->text() +
                                  (ckDesc->isChecked() ? QStringLiteral(" desc") : QString()));
    delete ListFieldOrder->takeItem(ListFieldOrder->row(item));
}

void TF_FiltroGlobal::removeOrder()
{
    QListWidgetItem *item = ListFieldOrderSelect->currentItem();
    if (!item || !item->isSelected())
        return;
    QString name = item->text();
    // Stripping the five-character " desc" suffix gives back the plain field name, which returns
    // to its sorted place in the available list.
    if (name.endsWith(QStringLiteral(" desc")))
        name.chop(5);
    addField(ListFieldOrder, name);
    delete ListFieldOrderSelect->takeItem(ListFieldOrderSelect->row(item));
}

} // namespace korva
