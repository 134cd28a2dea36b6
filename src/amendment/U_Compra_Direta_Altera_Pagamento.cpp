/*
 * Builds and runs the window that edits the order window's current payment line,
 * Q_Pagamento_Ordem, through DS_Pagamento_Ordem. Leaving the payment-form code looks up the form's
 * description and whether the form takes a due date. If it does, the date editor is enabled and
 * focused. If not, the date editor is disabled, the stored date is cleared while the line is
 * editing, and focus moves to the percentage. The lookup button writes the chosen code and then
 * runs the same exit logic, so typing and searching end in the same state.
 */
#include "U_Compra_Direta_Altera_Pagamento.h"

#include "AmendmentCommon.h"
#include "U_Compra_Direta_Altera.h"
#include "U_Forma_Pagamento.h"

#include "framework/C_PesquisaGlobal.h"
#include "module/CommonRoutines.h"
#include "module/ModuleGlobals.h"
#include "platform/db/Query.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/Guard.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace korva {

TF_Compra_Direta_Altera_Pagamento::TF_Compra_Direta_Altera_Pagamento(TF_Compra_Direta_Altera *order)
    : TF_DetailGrid2(order), m_order(order)
{
    setObjectName(QStringLiteral("F_Compra_Direta_Altera_Pagamento"));
    setWindowTitle(QStringLiteral("Detalhes Pagamento Ordem"));
    setWindowProgram(this, 1506);
    ui::DataSource *source = order->DS_Pagamento_Ordem;

    auto *page = new QWidget(clientArea());
    auto *grid = new QGridLayout(page);
    // Each call puts the caption in column 0 and the widgets in column 1 of the next grid row,
    // pushed left by a trailing stretch. The row counter r is owned by the lambda and advances per
    // call, so the three calls fill rows 0, 1 and 2 in call order.
    auto row = [&, r = 0](const QString &caption,
                          std::initializer_list<QWidget *> widgets) mutable {
        grid->addWidget(new QLabel(caption, page), r, 0);
        auto *box = new QHBoxLayout;
        for (QWidget *w : widgets)
            box->addWidget(w);
        box->addStretch();
        grid->addLayout(box, r++, 1);
    };
    DBEdit1 = new ui::DBEdit(page);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    DBEdit1->setDataSource(source, QStringLiteral("CODIGO_FORMA_PAGAMENTO"));
    DBEdit1->setMaximumWidth(80);
    B_Forma = new QToolButton(page);
    B_Forma->setObjectName(QStringLiteral("B_Forma"));
    B_Forma->setText(QStringLiteral("..."));
    B_Forma->setToolTip(QStringLiteral("Pesquisa Fornecedor"));
    B_Forma->setFocusPolicy(Qt::NoFocus);
    lblDescricao = new ui::DBText(page);
    lblDescricao->setObjectName(QStringLiteral("lblDescricao"));
    lblDescricao->setDataSource(source, QStringLiteral("DESCRICAO_FORMA_PAGAMENTO"));
    lblDescricao->setMinimumWidth(180);
    b_cad_forma = new QToolButton(page);
    b_cad_forma->setObjectName(QStringLiteral("b_cad_forma"));
    b_cad_forma->setText(QStringLiteral("+"));
    b_cad_forma->setToolTip(QStringLiteral("Forma de Pagamento"));
    b_cad_forma->setFocusPolicy(Qt::NoFocus);
    row(QStringLiteral("Forma Pagamento"), {DBEdit1, B_Forma, lblDescricao, b_cad_forma});
    DBDateEdit1 = new ui::DBDateEdit(page);
    DBDateEdit1->setObjectName(QStringLiteral("DBDateEdit1"));
    DBDateEdit1->setDataSource(source, QStringLiteral("DATA"));
    row(QStringLiteral("Data"), {DBDateEdit1});
    DBEdit2 = new ui::DBEdit(page);
    DBEdit2->setObjectName(QStringLiteral("DBEdit2"));
    DBEdit2->setDataSource(source, QStringLiteral("PERCENTUAL_PAGAMENTO"));
    DBEdit2->setMaximumWidth(100);
    row(QStringLiteral("Percentual"), {DBEdit2});
    // Rows 0 to 2 hold the fields, so the empty row 3 takes all spare height and keeps the fields
    // packed at the top.
    grid->setRowStretch(3, 1);
    clientLayout()->addWidget(page, 1);

    // Any typing in the code re-enables the date editor; the exit handler then decides whether it
    // stays enabled for the new form.
    connect(DBEdit1, &QLineEdit::textChanged, this, [this] { DBDateEdit1->setEnabled(true); });
    DBEdit1->OnExit = [this] { DBEdit1Exit(); };
    connect(B_Forma, &QToolButton::clicked, this, ui::guarded([this] { B_FormaClick(); }));
    f3ClicksButton(DBEdit1, B_Forma);
    connect(b_cad_forma, &QToolButton::clicked, this, ui::guarded([this] { b_cad_formaClick(); }));
    resize(440, 190);
}

bool TF_Compra_Direta_Altera_Pagamento::formTakesDate() const
{
    const QVariant flag = LookupValue(
        QStringLiteral("KORVA_MAT.FORMA_PAGAMENTO"), QStringLiteral("DATA"),
        QStringLiteral("CODIGO_FORMA_PAGAMENTO"), QString(),
        m_order->Q_Pagamento_Ordem->fieldByName(QStringLiteral("CODIGO_FORMA_PAGAMENTO")).value());
    // Only a DATA value that reads exactly "1" counts; a null or empty lookup result becomes an
    // empty string and gives false.
    return flag.toString() == QStringLiteral("1");
}

void TF_Compra_Direta_Altera_Pagamento::DBEdit1Exit()
{
    db::Query &line = *m_order->Q_Pagamento_Ordem;
    const QVariant description =
        LookupValue(QStringLiteral("KORVA_MAT.FORMA_PAGAMENTO"), QStringLiteral("DESCRICAO"),
                    QStringLiteral("CODIGO_FORMA_PAGAMENTO"), QString(),
                    line.fieldByName(QStringLiteral("CODIGO_FORMA_PAGAMENTO")).value());
    const bool editing =
        line.state() == db::DataSetState::Edit || line.state() == db::DataSetState::Insert;
    // Fields are written only in Edit or Insert; in Browse only the widgets' enabled state and
    // focus change.
    if (editing)
        line.fieldByName(QStringLiteral("DESCRICAO_FORMA_PAGAMENTO")).setValue(description);
    // Returning here leaves focus on the date, so the percentage is reached only through the date
    // when the form takes one.
    if (formTakesDate()) {
        DBDateEdit1->setEnabled(true);
        DBDateEdit1->setFocus();
        return;
    }
    DBDateEdit1->setEnabled(false);
    if (editing)
        line.fieldByName(QStringLiteral("DATA")).clear();
    DBEdit2->setFocus();
}

void TF_Compra_Direta_Altera_Pagamento::DBDateEdit1Enter()
{
    // Entering the date editor checks the rule again, so a form that takes no date keeps the
    // editor disabled even when the code field was never left.
    DBDateEdit1->setEnabled(formTakesDate());
}

void TF_Compra_Direta_Altera_Pagamento::B_FormaClick()
{
    DBEdit1->setFocus();
    F_PesquisaGlobal->Query->setSql(QStringList{
        QStringLiteral("SELECT descricao \"Descrição\", Codigo_Forma_Pagamento \"Código\""),
        QStringLiteral("  FROM KORVA_MAT.FORMA_PAGAMENTO"), QStringLiteral(" ORDER BY descricao")});
    F_PesquisaGlobal->ResultField = 2;
    F_PesquisaGlobal->WordSearch = false;
    const QVariant value = F_PesquisaGlobal->Open();
    // A cancelled search gives a null or invalid value and leaves the line as it was.
    if (value.isNull() || !value.isValid())
        return;
    db::Query &line = *m_order->Q_Pagamento_Ordem;
    // A line in Browse is put into Edit so the chosen code can be written; the exit logic below
    // then fills the description and sets the date state.
    if (line.state() == db::DataSetState::Browse)
        line.edit();
    line.fieldByName(QStringLiteral("CODIGO_FORMA_PAGAMENTO")).setValue(value);
    DBEdit1Exit();
}

void TF_Compra_Direta_Altera_Pagamento::b_cad_formaClick()
{
    F_Forma_Pagamento = new TF_Forma_Pagamento(this);
    // The unique_ptr deletes the dialog when this method returns.
    const std::unique_ptr<TF_Forma_Pagamento> release(F_Forma_Pagamento);
    F_Forma_Pagamento->exec();
    F_Forma_Pagamento = nullptr;
}

void TF_Compra_Direta_Altera_Pagamento::FormShow()
{
    FirstTabField = DBEdit1;
    TF_DetailGrid2::FormShow();
}

bool TF_Compra_Direta_Altera_Pagamento::eventFilter(QObject *watched, QEvent *event)
{
    // the date field's inner editor receives the focus on its behalf
    if (DBDateEdit1 && event->type() == QEvent::FocusIn &&
        (watched == DBDateEdit1 || watched->parent() == DBDateEdit1))
        ui::runGuarded([this] { DBDateEdit1Enter(); });
    // The base filter always runs afterwards. The null check covers focus events that arrive
    // before the constructor has created the date editor.
    return TF_DetailGrid2::eventFilter(watched, event);
}

} // namespace korva
