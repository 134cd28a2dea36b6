/*
 * Implements the general lookup dialog: an optional word-search panel above a grid over the shared
 * query. Open sets up the panel and the WordSearch parameter, opens the query and runs the dialog
 * modally. On OK with a row present, it returns one column and keeps every column of that row for
 * GetResults. Searching rebinds the word and reopens the query; clicking a column title rewrites
 * the statement text to order by that column, keeping its condition and bound values.
 */
#include "C_PesquisaGlobal.h"

#include "platform/db/Error.h"
#include "platform/db/SqlText.h"
#include "platform/ui/GridView.h"
#include "platform/ui/Guard.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/MessageBox.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace korva {

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget *parent, const QString &formName)
    : TPesquisaBase(parent, formName)
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Modo de Pesquisa:"), Panel1));
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    row->addWidget(Word_Search, 1);
    B_Pesquisa = new QToolButton(Panel1);
    B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
    B_Pesquisa->setText(QStringLiteral("&Pesquisar"));
    row->addWidget(B_Pesquisa);
    const QList<std::tuple<QRadioButton **, QString, QString, QString>> modes{
        {&RadioButton1, "RadioButton1", "Conteúdo",
         "Considera o conteúdo do campo para executar a pesquisa"},
        {&RadioButton2, "RadioButton2", "Iniciado por",
         "Considera o início do campo para executar a pesquisa"},
        {&RadioButton3, "RadioButton3", "Finalizado por",
         "Considera o final do campo para executar a pesquisa"}};
    for (const auto &[button, name, caption, hint] : modes) {
        *button = new QRadioButton(caption, Panel1);
        (*button)->setObjectName(name);
        (*button)->setToolTip(hint);
        QFont italic = (*button)->font();
        italic.setItalic(true);
        (*button)->setFont(italic);
        row->addWidget(*button);
    }
    // Conteúdo is the default mode; the choice is not reset between Open calls.
    RadioButton1->setChecked(true);
    body()->addWidget(Panel1);
    DBGrid1 = new ui::DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(DataSource1);
    body()->addWidget(DBGrid1, 1);
    connect(B_Pesquisa, &QToolButton::clicked, this, ui::guarded([this] { B_PesquisaClick(); }));
    connect(DBGrid1, &ui::DBGrid::titleClick, this,
            ui::guarded([this](int, const QString &field) { DBGrid1TitleClick(field); }));
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { B_OK->click(); });
    // the grid's menu keys act in the grid only
    setUpMenus(QStringLiteral("&Pesquisar"), QStringLiteral("&Localizar"), DBGrid1, DBGrid1,
               Panel1);
}

void TF_PesquisaGlobal::setWordParameter()
{
    // Example with "abc ": Conteúdo gives %ABC%, Iniciado por gives ABC% and Finalizado por gives
    // %ABC.
    const QString word = Word_Search->text().toUpper().trimmed();
    QString value = QStringLiteral("%") + word + QStringLiteral("%");
    if (RadioButton2->isChecked())
        value = word + QStringLiteral("%");
    else if (RadioButton3->isChecked())
        value = QStringLiteral("%") + word;
    // the word reaches the database only as a bound value
    if (db::Param *p = Query->findParam(QStringLiteral("WordSearch")))
        p->setAsString(value);
}

void TF_PesquisaGlobal::showEvent(QShowEvent *event)
{
    TPesquisaBase::showEvent(event);
    if (WordSearch)
        Word_Search->setFocus();
    else
        DBGrid1->setFocus();
}

QVariant TF_PesquisaGlobal::Open()
{
    // what showing the dialog sets up happens before it shows, so a statement the database
    // refuses goes back to the caller instead of leaving an empty dialog open
    Pesquisar1->setEnabled(WordSearch);
    Word_Search->clear();
    Panel1->setVisible(WordSearch);
    if (WordSearch)
        setWordParameter();
    Query->close();
    Query->open();
    QVariant result;
    // ResultField counts from 1. Results is refilled only on an accepted choice with a row
    // present; otherwise it keeps what an earlier call left, and the result is an invalid
    // QVariant.
    if (exec() == QDialog::Accepted && Query->isActive() && !Query->isEmpty()) {
        result = Query->field(ResultField - 1).value();
        Results.clear();
        for (int i = 0; i < Query->fieldCount(); ++i)
            Results << Query->field(i).value();
    }
    Query->close();
    return result;
}

QVariant TF_PesquisaGlobal::GetResults(int index) const
{
    // Indexes count from 1; an index outside the stored row, 0 included, gives an invalid
    // QVariant.
    return Results.value(index - 1);
}

void TF_PesquisaGlobal::B_PesquisaClick()
{
    ui::HourGlass hourglass;
    setWordParameter();
    Query->close();
    Query->open();
}

void TF_PesquisaGlobal::DBGrid1TitleClick(const QString &fieldName)
{
    ui::HourGlass hourglass;
    const QVector<db::Param> savedParams = Query->params();
    const QString text = Query->sqlText();
    const QString lower = text.toLower();
    // The text is split case-insensitively at the first "where" and the first "order by". The 6
    // and 9 below skip each keyword plus one following character.
    const qsizetype where = lower.indexOf(QStringLiteral("where"));
    const qsizetype order = lower.indexOf(QStringLiteral("order by"));
    const QString head = where >= 0 ? text.left(where) : (order >= 0 ? text.left(order) : text);
    auto chopBreak = [](QString s) {
        while (s.endsWith(u'\n') || s.endsWith(u'\r'))
            s.chop(1);
        return s;
    };
    QString condition;
    if (where >= 0)
        condition =
            chopBreak(order > where ? text.mid(where + 6, order - where - 6) : text.mid(where + 6));
    const QString ordering = order >= 0 ? chopBreak(text.mid(order + 9)) : QString();
    const QString quoted = db::quoteIdentifier(fieldName);

    QString next = head;
    if (!condition.trimmed().isEmpty())
        next += QStringLiteral(" where ") + condition.trimmed();
    const QString direction = text.contains(QStringLiteral(" order by ") + quoted +
                                            QStringLiteral(" ASC /* ORDER ASC */"))
                                  ? QStringLiteral(" DESC /* ORDER DESC */")
                                  : QStringLiteral(" ASC /* ORDER ASC */");
    // When the current ordering is exactly the quoted name with no direction, no ORDER BY is
    // added, so that click drops the ordering.
    if (ordering != quoted)
        next += QStringLiteral(" order by ") + quoted + direction;

    // Bound values, the search word included, are copied back by name after setSql, so the
    // rewritten statement runs with the same values.
    auto restore = [&](const QString &sql) {
        Query->setSql(sql);
        for (const db::Param &p : savedParams)
            if (db::Param *target = Query->findParam(p.name()))
                *target = p;
    };
    restore(next);
    try {
        Query->close();
        Query->open();
    } catch (const db::Error &) {
        ui::messageBox(QStringLiteral("Erro no filtro!"), ui::Icon::Error);
        // The old statement and values are reopened before the abort, so the grid keeps showing
        // rows from the last statement that worked.
        restore(text);
        Query->open();
        db::abort();
    }
}

} // namespace korva
