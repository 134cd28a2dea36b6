/*
 * Implements the report lookup. The caller fills parametrosPesquisa, then Open builds the grid's
 * columns, runs the modal dialog and returns strings from the chosen row or from the marked rows.
 * The parameters are reset on every exit. Every search goes through B_LocalizaClick: it rebuilds
 * the base statement from the parameters, adds the panel's condition and an optional active or
 * inactive filter, reopens, and accepts a lone row. With multiple selection, a SEL field holds
 * "1"/"0" marks. They are edited under cached updates and discarded when Open ends.
 */
#include "C_PesquisaGlobal5Report.h"

#include "platform/format/Format.h"
#include "platform/ui/GridView.h"
#include "platform/ui/Guard.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/MessageBox.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace korva {

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget *parent)
    : TPesquisaCampos(parent, QStringLiteral("F_PesquisaGlobal5Report"), 5)
{
    pnlMultiplasSelecao = new QFrame(this);
    pnlMultiplasSelecao->setObjectName(QStringLiteral("pnlMultiplasSelecao"));
    auto *marks = new QHBoxLayout(pnlMultiplasSelecao);
    marks->setContentsMargins(0, 0, 0, 0);
    // Each entry pairs a button with the mark that markAll applies: 1 selects, 0 clears and -1
    // inverts.
    const QList<std::tuple<QToolButton **, QString, QString, int>> buttons{
        {&b_SelecionarTodos, "b_SelecionarTodos", "Selecionar Todos", 1},
        {&b_DesmarcarTodos, "b_DesmarcarTodos", "Desmarcar Todos", 0},
        {&b_InverterSelecao, "b_InverterSelecao", "Inverter Seleção", -1}};
    for (const auto &[button, name, hint, mark] : buttons) {
        *button = new QToolButton(pnlMultiplasSelecao);
        (*button)->setObjectName(name);
        (*button)->setToolTip(hint);
        (*button)->setText(hint);
        marks->addWidget(*button);
        // The mark is copied into a plain variable so that the lambda captures it by value.
        const int m = mark;
        connect(*button, &QToolButton::clicked, this, ui::guarded([this, m] { markAll(m); }));
    }
    marks->addStretch();
    pnlAtivo = new QFrame(this);
    pnlAtivo->setObjectName(QStringLiteral("pnlAtivo"));
    auto *active = new QHBoxLayout(pnlAtivo);
    active->setContentsMargins(0, 0, 0, 0);
    chkAtivos = new QCheckBox(QStringLiteral("Ativos"), pnlAtivo);
    chkAtivos->setObjectName(QStringLiteral("chkAtivos"));
    chkAtivos->setChecked(true);
    chkInativos = new QCheckBox(QStringLiteral("Inativos"), pnlAtivo);
    chkInativos->setObjectName(QStringLiteral("chkInativos"));
    active->addWidget(chkAtivos);
    active->addWidget(chkInativos);
    active->addStretch();
    // Ticking or unticking either box reruns the search at once.
    for (QCheckBox *box : {chkAtivos, chkInativos})
        connect(box, &QCheckBox::clicked, this, ui::guarded([this] { B_LocalizaClick(); }));
    body()->addWidget(pnlAtivo);
    body()->addWidget(pnlMultiplasSelecao);

    // Open calls cancelUpdates, which drops every mark made under these cached updates.
    Query->setCachedUpdates(true); // the marks are never written anywhere
    cxGrid1 = new ui::GridView(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setDataSource(DataSource1);
    body()->addWidget(cxGrid1, 1);
    connect(B_Localiza, &QToolButton::clicked, this, ui::guarded([this] { B_LocalizaClick(); }));
    // With multiple selection, a double click also marks the row's SEL field with 1 before
    // accepting. That puts the double-clicked row among the returned rows even if it was never
    // ticked. On an empty result nothing happens.
    connect(cxGrid1, &QAbstractItemView::doubleClicked, this, ui::guarded([this] {
                if (Query->isEmpty())
                    return;
                if (parametrosPesquisa.utilizaMultiplasSelecao && selField() >= 0) {
                    Query->edit();
                    Query->field(selField()).setValue(1);
                    Query->post();
                }
                B_OK->click();
            }));
    // focused row white on dark blue; inactive rows red while the filter is shown
    cxGrid1->setSelectionStyle(QColor(10, 36, 106), Qt::white, false);
    // Selected rows keep the selection style. Other rows are red when the filter panel is shown,
    // the active field exists in the result, and the row's value there does not read "1".
    // Otherwise they are black. Example: with ATIVO 0 the row is red; with ATIVO 1 it is black.
    cxGrid1->queryModel()->customDraw = [this](int row, int, bool selected, ui::CellStyle &s) {
        if (selected)
            return;
        const db::Field *flag =
            pnlAtivo->isVisible() && !parametrosPesquisa.nomeCampoAtivo.isEmpty()
                ? Query->findField(parametrosPesquisa.nomeCampoAtivo)
                : nullptr;
        s.foreground =
            flag && format::variantToText(Query->valueAt(row, flag->index())) != QStringLiteral("1")
                ? QColor(Qt::red)
                : QColor(Qt::black);
    };
    setUpMenus(QStringLiteral("&Localizar"), QStringLiteral("Localizar"), cxGrid1, this,
               Word_Search);
    // Starts from the default parameters.
    LimparParametros();
}

void TF_PesquisaGlobal5Report::LimparParametros()
{
    // Restores the struct's defaults: ResultField 1, DefaultField 2, DefaultOperator 3,
    // word-search style, empty Sql and active name, multiple selection off.
    parametrosPesquisa = TParametrosPesquisa();
}

// Gives -1 unless multiple selection is on, the query is open and a field named SEL exists.
int TF_PesquisaGlobal5Report::selField() const
{
    if (!parametrosPesquisa.utilizaMultiplasSelecao || !Query->isActive())
        return -1;
    const db::Field *sel = Query->findField(QStringLiteral("SEL"));
    return sel ? sel->index() : -1;
}

// Sets the base layout again from parametrosPesquisa.Sql, a subselect aliased T, and reopens. Each
// search therefore starts without the previous condition.
void TF_PesquisaGlobal5Report::MontarConsulta()
{
    Query->close();
    Query->setSql({QStringLiteral("SELECT T.*  FROM ("), parametrosPesquisa.Sql,
                   QStringLiteral(") T "), QStringLiteral("/* Clausula WHERE */"),
                   QStringLiteral("/* Clausula ORDER BY */")});
    Query->open();
}

std::optional<QStringList> TF_PesquisaGlobal5Report::Open()
{
    std::optional<QStringList> result;
    try {
        const bool multiple = parametrosPesquisa.utilizaMultiplasSelecao;
        pnlMultiplasSelecao->setVisible(multiple);
        // When no active field is named, the SQL text is searched for ATIVO in any case. Any
        // occurrence counts, even inside a longer word. Example: "select codigo, nome, ativo from
        // ..." sets nomeCampoAtivo to ATIVO and shows the filter panel.
        if (parametrosPesquisa.nomeCampoAtivo.isEmpty() &&
            parametrosPesquisa.Sql.toUpper().contains(QStringLiteral("ATIVO")))
            parametrosPesquisa.nomeCampoAtivo = QStringLiteral("ATIVO");
        const QString activeName = parametrosPesquisa.nomeCampoAtivo;
        pnlAtivo->setVisible(!activeName.isEmpty());
        MontarConsulta();
        // This dialog always searches by word, whatever parametrosPesquisa.Style holds.
        m_wordSearch = true;
        Panel1->setVisible(true);
        B_Localiza->setVisible(true);
        fillFieldNames();

        // columns: the check box, nine data columns, the hidden active flag
        const QStringList names = Query->fieldNames();
        // With multiple selection, the first result column feeds the check-box column, and data
        // columns start at index 1. Without it, that column is hidden and data starts at index 0.
        int next = multiple ? 1 : 0;
        m_columns.clear();
        ui::GridColumn sel(QStringLiteral("grdColunSelecionado"),
                           multiple ? names.value(0) : QString(),
                           multiple ? QString() : QStringLiteral("SEL"));
        sel.checkBox = true;
        sel.editable = true;
        sel.checkedValue = QStringLiteral("1");
        sel.uncheckedValue = QStringLiteral("0");
        sel.visible = multiple;
        m_columns << sel;
        // Hiding is sticky: once a column is empty or is the active flag, it and every later one
        // of the nine stay hidden. Example: no multiple selection and fields COD, NOME, ATIVO,
        // CIDADE. grdColuna1 and grdColuna2 show; grdColuna3 (ATIVO), grdColuna4 (CIDADE) and
        // grdColuna5 to grdColuna9 (empty) are hidden.
        bool hiding = false;
        for (int c = 0; c < 9; ++c) {
            const QString field = names.value(next + c);
            ui::GridColumn column(QStringLiteral("grdColuna%1").arg(c + 1), field, field);
            if (field.isEmpty() ||
                (!activeName.isEmpty() && field.compare(activeName, Qt::CaseInsensitive) == 0))
                hiding = true; // never the active flag, nor columns the result does not have
            column.visible = !hiding;
            m_columns << column;
        }
        ui::GridColumn flag(QStringLiteral("grdAtivo"), activeName, QString());
        flag.visible = false;
        m_columns << flag;
        cxGrid1->setColumns(m_columns);

        // The active flag, and SEL when marking is on, are dropped from the search field choices.
        // The loop runs from the end so removals do not shift items still to be visited.
        for (int i = ComboBox1->count() - 1; i >= 0; --i) {
            const QString name = ComboBox1->itemText(i);
            if ((!activeName.isEmpty() && name.compare(activeName, Qt::CaseInsensitive) == 0) ||
                (multiple && name.compare(QStringLiteral("SEL"), Qt::CaseInsensitive) == 0))
                ComboBox1->removeItem(i);
        }
        // The active flag is left out of the count. Example: four fields including ATIVO make 3,
        // so the columns stretch; four data columns or more fit their contents.
        const int dataColumns = int(names.size()) - (activeName.isEmpty() ? 0 : 1);
        cxGrid1->horizontalHeader()->setSectionResizeMode(
            dataColumns > 3 ? QHeaderView::ResizeToContents : QHeaderView::Stretch);
        // These 1-based indices apply to the combo after the removals. A parameter that does not
        // convert to a number gives 0, and so index -1, no selection.
        ComboBox1->setCurrentIndex(parametrosPesquisa.DefaultField.toInt() - 1);
        ComboBox2->setCurrentIndex(parametrosPesquisa.DefaultOperator.toInt() - 1);

        // Cancelling leaves the result empty (nullopt). Accepting always yields a list, possibly
        // empty.
        if (exec() == QDialog::Accepted && Query->isActive()) {
            QStringList list;
            // In multiple mode, SEL sits at index 0, so ResultField indexes the fields directly.
            // In single mode it is shifted by one. Example: fields SEL, COD, NOME in multiple
            // mode, or COD, NOME in single mode; in both, ResultField 1 returns COD.
            const int resultField = parametrosPesquisa.ResultField.toInt();
            if (multiple) {
                const int sel = selField();
                // A lone row is returned whether or not it is marked. Otherwise only rows whose
                // SEL reads "1" are returned, and with none marked the list is empty.
                if (Query->recordCount() == 1) {
                    list << Query->field(resultField).asString();
                } else {
                    for (Query->first(); !Query->eof(); Query->next())
                        if (sel >= 0 && Query->field(sel).asString() == QStringLiteral("1"))
                            list << Query->field(resultField).asString();
                }
            } else if (!Query->isEmpty()) {
                list << Query->field(resultField - 1).asString();
            }
            result = list;
        }
        // The parameters are cleared after every call, so the caller must fill them again before
        // the next Open.
        LimparParametros();
        Query->cancelUpdates();
        Query->close();
    } catch (const std::exception &e) {
        // The parameters are reset and the query closed as on a normal exit. The caller then gets
        // nullopt, the same as a cancel.
        LimparParametros();
        Query->close();
        // not passed on to the caller, but not hidden from the user either
        ui::runGuarded([&] { throw; });
        return std::nullopt;
    }
    return result;
}

void TF_PesquisaGlobal5Report::showEvent(QShowEvent *event)
{
    TPesquisaCampos::showEvent(event);
    Word_Search->setFocus();
    Word_Search->selectAll();
    // Each showing starts with only active rows. setChecked does not emit clicked, so this
    // triggers no extra search.
    chkInativos->setChecked(false);
    chkAtivos->setChecked(true);
    // searched once the dialog's own loop runs, so a single row can close it at once
    QTimer::singleShot(0, this, ui::guarded([this] { B_LocalizaClick(); }));
}

void TF_PesquisaGlobal5Report::B_LocalizaClick()
{
    // isVisibleTo judges by the panel's own visibility setting, which holds even before the dialog
    // itself is on screen. When the filter is shown with both boxes unticked, the search is
    // refused with a message.
    const bool filtered = pnlAtivo->isVisibleTo(this);
    if (filtered && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        ui::messageBox(QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"),
                       ui::Icon::Information);
        return;
    }
    // Starting from the base statement keeps conditions from piling up across searches.
    MontarConsulta();
    ui::HourGlass hourglass;
    QStringList lines = withCondition(Query->sql(), searchCondition());
    // The filter is added as its own line after the panel's condition, with the field name
    // unquoted. Example: ATIVO with only Ativos ticked adds " AND ATIVO = 1 ". With both ticked,
    // an empty line is added and no rows are excluded.
    if (filtered) {
        const QString flag = parametrosPesquisa.nomeCampoAtivo;
        if (chkAtivos->isChecked() && !chkInativos->isChecked())
            lines << QStringLiteral(" AND ") + flag + QStringLiteral(" = 1 ");
        else if (chkInativos->isChecked() && !chkAtivos->isChecked())
            lines << QStringLiteral(" AND ") + flag + QStringLiteral(" = 0 ");
        else
            lines << QString();
    }
    Query->setSql(lines);
    Query->open();
    acceptSingleRow();
}

// Does nothing without a SEL field or without rows. Otherwise every row is set to the given mark
// or, for -1, flipped from "1" to "0" and back. The current row is then restored by record number.
void TF_PesquisaGlobal5Report::markAll(int mark)
{
    const int sel = selField();
    if (sel < 0 || Query->isEmpty())
        return;
    const int remembered = Query->recNo();
    for (Query->first(); !Query->eof(); Query->next()) {
        const bool marked = Query->field(sel).asString() == QStringLiteral("1");
        Query->edit();
        Query->field(sel).setValue(mark < 0 ? (marked ? QStringLiteral("0") : QStringLiteral("1"))
                                            : QString::number(mark));
        Query->post();
    }
    Query->moveTo(remembered);
}

} // namespace korva
