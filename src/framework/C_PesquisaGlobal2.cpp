/*
 * Builds the search panel and grid shared by the second- and fifth-generation lookup dialogs and
 * runs their searches. TPesquisaCampos lays out the field combo, operator combo, text box and
 * case-mode radios, turns them into a WHERE line, and reopens the query with it. TPesquisaGrade
 * adds the grid, ordering by column title, and openWith, which loads a statement given as lines,
 * runs the modal dialog and returns one field of the chosen row. TF_PesquisaGlobal2 and
 * TF_PesquisaGlobal5 wrap the caller's SQL in a subselect layout before calling openWith. The
 * fifth generation also accepts a search that yields exactly one row.
 */
#include "C_PesquisaGlobal2.h"

#include "platform/db/SqlText.h"
#include "platform/ui/GridView.h"
#include "platform/ui/Guard.h"
#include "platform/ui/HourGlass.h"

#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace korva {

namespace {
// Both lists hold the same nine operators in a different order. DefaultOperator indexes whichever
// list the generation got, so DefaultOperator 1 selects "Contendo" in the second generation but
// "Iniciado" in the fifth.
const QStringList operators2{"Contendo", "Iniciado", "Finalizado", "=", "<", "<=", ">", ">=", "<>"};
const QStringList operators5{"Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=", "<>"};
} // namespace

TPesquisaCampos::TPesquisaCampos(QWidget *parent, const QString &formName, int generation)
    : TPesquisaBase(parent, formName), m_generation(generation)
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *grid = new QGridLayout(Panel1);
    grid->setContentsMargins(0, 0, 0, 0);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems(generation == 2 ? operators2 : operators5);
    if (generation == 2) {
        QFont bold = ComboBox2->font();
        bold.setBold(true);
        ComboBox2->setFont(bold);
    }
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel1);
    RadioMaiuscula->setObjectName(QStringLiteral("RadioMaiuscula"));
    RadioMaiuscula->setChecked(true);
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel1);
    RadioMinuscula->setObjectName(QStringLiteral("RadioMinuscula"));
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel1);
    RadioIdentico->setObjectName(QStringLiteral("RadioIdentico"));
    grid->addWidget(ComboBox1, 0, 0);
    grid->addWidget(ComboBox2, 0, 1);
    grid->addWidget(Word_Search, 0, 2);
    auto *modes = new QHBoxLayout();
    modes->addWidget(RadioMaiuscula);
    modes->addWidget(RadioMinuscula);
    modes->addWidget(RadioIdentico);
    modes->addStretch();
    grid->addLayout(modes, 1, 0, 1, 3);
    // Only one of the two buttons is ever created. B_Pesquisa stays null in the fifth generation
    // and B_Localiza in the second, which is why openWith tests each before use.
    if (generation == 2) {
        B_Pesquisa = new QToolButton(Panel1);
        B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
        B_Pesquisa->setText(QStringLiteral("&Pesquisar"));
        grid->addWidget(B_Pesquisa, 0, 3);
    } else {
        B_Localiza = addToolButton(QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"),
                                   QStringLiteral("Localiza um registro"));
        B_Localiza->setEnabled(false);
        // The button follows the text, so clearing the box disables it again.
        connect(Word_Search, &QLineEdit::textChanged, this,
                [this](const QString &t) { B_Localiza->setEnabled(!t.isEmpty()); });
    }
    body()->addWidget(Panel1);
}

// In the upper and lower modes, the value and the column get the same case, so the comparison
// ignores case. Idêntico compares both as they stand. Example: field NOME, text "silva",
// Maiúsculas gives "WHERE Upper(" plus the quoted NOME plus ") ", followed by Predicado's text for
// the chosen operator and "SILVA".
QString TPesquisaCampos::searchCondition() const
{
    const QString field = db::quoteIdentifier(ComboBox1->currentText());
    QString value = Word_Search->text();
    QString expression = field;
    if (RadioMaiuscula->isChecked()) {
        value = value.toUpper();
        expression = QStringLiteral("Upper(") + field + u')';
    } else if (RadioMinuscula->isChecked()) {
        value = value.toLower();
        expression = QStringLiteral("Lower(") + field + u')';
    }
    return QStringLiteral("WHERE ") + expression + u' ' +
           Predicado(ComboBox2->currentText(), value);
}

// The hourglass lasts for this scope, covering the rebuild and the reopen. The condition is built
// from the query's current lines by withCondition each time.
void TPesquisaCampos::runSearch()
{
    ui::HourGlass hourglass;
    Query->setSql(withCondition(Query->sql(), searchCondition()));
    Query->open();
}

// Stepping once past the first row tells one row from many: eof right after that single next()
// means exactly one row. The cursor is put back on the first row before B_OK accepts, so the
// accepted row is that row. An empty result returns false without accepting.
bool TPesquisaCampos::acceptSingleRow()
{
    if (Query->isEmpty())
        return false;
    Query->first();
    Query->next();
    const bool single = Query->eof();
    Query->first();
    if (single)
        B_OK->click();
    return single;
}

// Reads the names from the open query, so it must run after the query opens. The combo order
// matches the field order, so DefaultField 1 means the first column.
void TPesquisaCampos::fillFieldNames()
{
    ComboBox1->clear();
    ComboBox1->addItems(Query->fieldNames());
}

// ---- the grid of the second and fifth generations --------------------------------------------

TPesquisaGrade::TPesquisaGrade(QWidget *parent, const QString &formName, int generation)
    : TPesquisaCampos(parent, formName, generation)
{
    // The grid shows DataSource1's rows and takes the remaining height (stretch 1). A title click
    // reorders the rows, and a double click accepts the current row.
    DBGrid1 = new ui::DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(DataSource1);
    body()->addWidget(DBGrid1, 1);
    connect(DBGrid1, &ui::DBGrid::titleClick, this,
            ui::guarded([this](int, const QString &field) { DBGrid1TitleClick(field); }));
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { B_OK->click(); });
}

// The statement is replaced and opened before the dialog shows, so the field combo can be filled
// from it. After exec, the query is closed on every path. The result is invalid on cancel, on an
// empty or inactive query, or when ResultField is outside 1..fieldCount.
QVariant TPesquisaGrade::openWith(const QStringList &layout, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style)
{
    Query->close();
    Query->setSql(layout);
    Query->open();
    m_wordSearch = Style == pgWordSearch;
    Panel1->setVisible(m_wordSearch);
    if (B_Pesquisa)
        B_Pesquisa->setVisible(m_wordSearch);
    if (B_Localiza)
        B_Localiza->setVisible(m_wordSearch);
    Pesquisar1->setEnabled(m_wordSearch);
    if (m_wordSearch) {
        fillFieldNames();
        // Both defaults are 1-based. A value of 0 gives index -1, which leaves the combo with no
        // selection.
        ComboBox1->setCurrentIndex(DefaultField - 1);
        ComboBox2->setCurrentIndex(DefaultOperator - 1);
        // Removal runs from the end, so removing an item never shifts the indices still to be
        // visited. The match ignores case.
        if (generation() == 5) {
            for (int i = ComboBox1->count() - 1; i >= 0; --i)
                if (ComboBox1->itemText(i).toUpper() == QStringLiteral("ROWID"))
                    ComboBox1->removeItem(i);
        }
    }
    QVariant result;
    // The value comes from the query's current row: the row the user double-clicked or left
    // focused, or the first row after a one-row acceptance. ResultField is 1-based, hence the -1.
    if (exec() == QDialog::Accepted && Query->isActive() && !Query->isEmpty() && ResultField >= 1 &&
        ResultField <= Query->fieldCount())
        result = Query->field(ResultField - 1).value();
    Query->close();
    return result;
}

// The statement is rebuilt from its current lines with the clicked field as the ordering, then
// reopened.
void TPesquisaGrade::DBGrid1TitleClick(const QString &fieldName)
{
    ui::HourGlass hourglass;
    Query->setSql(withOrdering(Query->sql(), fieldName));
    Query->open();
}

// ---- TF_PesquisaGlobal2 ------------------------------------------------------------------------

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget *parent, const QString &formName)
    : TPesquisaGrade(parent, formName, 2)
{
    // B_Pesquisa exists here because the base constructor got generation 2.
    connect(B_Pesquisa, &QToolButton::clicked, this, ui::guarded([this] { B_PesquisaClick(); }));
    setUpMenus(QStringLiteral("&Pesquisar"), QStringLiteral("&Localizar"), DBGrid1, this, Panel1);
}

QVariant TF_PesquisaGlobal2::Open(const QString &SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style)
{
    // The caller's SQL becomes a subselect aliased X, so any statement's result columns can be
    // filtered and ordered by name. The two comment lines keep the layout's places for a condition
    // and an ordering.
    return openWith({QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(") X"),
                     QStringLiteral("/* Clausula WHERE */"),
                     QStringLiteral("/* Clausula ORDER BY */")},
                    ResultField, DefaultField, DefaultOperator, Style);
}

void TF_PesquisaGlobal2::showEvent(QShowEvent *event)
{
    TPesquisaGrade::showEvent(event);
    // Focus goes to the text box only in word-search style, when the panel is visible.
    if (m_wordSearch && Word_Search->isEnabled())
        Word_Search->setFocus();
}

void TF_PesquisaGlobal2::B_PesquisaClick()
{
    runSearch();
}

// ---- TF_PesquisaGlobal5 ------------------------------------------------------------------------

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget *parent)
    : TPesquisaGrade(parent, QStringLiteral("F_PesquisaGlobal5"), 5)
{
    // B_Localiza exists here because the base constructor got generation 5.
    connect(B_Localiza, &QToolButton::clicked, this, ui::guarded([this] { B_LocalizaClick(); }));
    // Runs on every open, since each search or reorder reopens the query and may change the
    // columns. Any column whose header reads ROWID, in any case, is hidden.
    connect(Query, &db::Query::opened, this, [this] {
        for (int c = 0; c < DBGrid1->queryModel()->columnCount(); ++c)
            DBGrid1->setColumnHidden(c, DBGrid1->queryModel()
                                                ->headerData(c, Qt::Horizontal, Qt::DisplayRole)
                                                .toString()
                                                .toUpper() == QStringLiteral("ROWID"));
    });
    setUpMenus(QStringLiteral("&Localizar"), QStringLiteral("Localizar"), DBGrid1, this,
               Word_Search);
}

QVariant TF_PesquisaGlobal5::Open(const QString &SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style, const QString &OrderField)
{
    QStringList layout{QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(") X"),
                       QStringLiteral("/* Clausula WHERE */"),
                       QStringLiteral("/* Clausula ORDER BY */")};
    // A blank or whitespace-only OrderField adds nothing. Otherwise its trimmed, quoted name
    // follows the ORDER BY marker as one more line.
    if (!OrderField.trimmed().isEmpty())
        layout << QStringLiteral("ORDER BY ") + db::quoteIdentifier(OrderField.trimmed());
    return openWith(layout, ResultField, DefaultField, DefaultOperator, Style);
}

void TF_PesquisaGlobal5::showEvent(QShowEvent *event)
{
    TPesquisaGrade::showEvent(event);
    // Without word search the panel is hidden, so the grid takes the focus instead.
    if (m_wordSearch) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus();
    }
}

// A search that leaves exactly one row closes the dialog at once with that row.
void TF_PesquisaGlobal5::B_LocalizaClick()
{
    runSearch();
    acceptSingleRow();
}

} // namespace korva
