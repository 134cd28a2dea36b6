/*
 * Drives the print form for pending purchase orders, filtered by company, supplier and situation,
 * in either a summary or a detailed format. The constructor builds the filter controls and creates
 * a PendingOrdersReports, whose queries and reports it exposes through its own members. FormShow
 * runs once, on the first show: it reloads the companies and, when the form was opened from the
 * follow-up window, copies that window's company and current supplier. edtFornecedorExit turns the
 * supplier code into a name, and B_VisualizaClick opens the chosen report, prints or previews it,
 * and then closes the reports.
 */
#include "U_Relatorio_Follow_up_Novo.h"

#include "FollowUpSql.h"
#include "PendingOrdersReports.h"
#include "U_Follow_Up.h"

#include "framework/C_PesquisaGlobal2.h"
#include "framework/NumEdit.h"
#include "module/CommonRoutines.h"
#include "module/ModuleGlobals.h"
#include "platform/db/Query.h"
#include "platform/format/Format.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QStyle>

namespace korva {

TF_Relatorio_Follow_up_Novo::TF_Relatorio_Follow_up_Novo(QWidget *parent) : TF_Print_Form5(parent)
{
    setObjectName(QStringLiteral("F_Relatorio_Follow_up_Novo"));
    setWindowTitle(QStringLiteral("Relação de Ordens de Compra Pendentes"));

    Q_Empresa = new db::Query(this);
    Q_Empresa->setObjectName(QStringLiteral("Q_Empresa"));
    Q_Empresa->setSql(
        followup::empresasSql(QStringLiteral("/*PRG# 6247*/"), QStringLiteral("<Todas>")));
    DS_Empresa = new ui::DataSource(Q_Empresa, this);
    DS_Empresa->setObjectName(QStringLiteral("DS_Empresa"));
    Reports = new followup::PendingOrdersReports(this);
    // Reports is created with this form as its parent, and these members only point into it. They
    // own nothing and are valid only while Reports exists.
    Q_Sintetico = Reports->Q_Sintetico;
    Q_Analitico = Reports->Q_Analitico;
    ppRelSintetico = &Reports->ppRelSintetico;
    ppRelAnalitico = &Reports->ppRelAnalitico;

    auto *grid = new QGridLayout;
    auto *empresaLabel = new QLabel(QStringLiteral("Empresa"), clientArea());
    DBLookupComboEmpresa = new ui::DBLookupComboBox(clientArea());
    DBLookupComboEmpresa->setObjectName(QStringLiteral("DBLookupComboEmpresa"));
    DBLookupComboEmpresa->setListSource(DS_Empresa, QStringLiteral("CODIGO_EMPRESA"),
                                        QStringLiteral("RAZAO_SOCIAL"));
    DBLookupComboEmpresa->setMinimumWidth(360);
    empresaLabel->setBuddy(DBLookupComboEmpresa);
    auto *fornecedorLabel = new QLabel(QStringLiteral("Fornecedor"), clientArea());
    edtFornecedor = new TNumEdit(clientArea());
    edtFornecedor->setObjectName(QStringLiteral("edtFornecedor"));
    edtFornecedor->setDecimals(0);
    edtFornecedor->setAlignment(Qt::AlignRight);
    edtFornecedor->setShowSeparator(true);
    edtFornecedor->setFixedWidth(90);
    fornecedorLabel->setBuddy(edtFornecedor);
    btnFornecedor = new QToolButton(clientArea());
    btnFornecedor->setObjectName(QStringLiteral("btnFornecedor"));
    btnFornecedor->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    btnFornecedor->setToolTip(QStringLiteral("Pesquisar fornecedor (F3)"));
    btnFornecedor->setFocusPolicy(Qt::NoFocus);
    lblFornecedor = new QLabel(QStringLiteral("<Todos>"), clientArea());
    lblFornecedor->setObjectName(QStringLiteral("lblFornecedor"));
    lblFornecedor->setTextFormat(Qt::PlainText);
    lblFornecedor->setStyleSheet(QStringLiteral("QLabel { color: navy; font-weight: bold; }"));
    RgSituacao = new ui::DBRadioGroup(QString(), clientArea());
    RgSituacao->setObjectName(QStringLiteral("RgSituacao"));
    RgSituacao->setColumns(3);
    // The item index is passed unchanged to Reports->open as the situation, so the order of these
    // items matters. The default is index 2, both.
    RgSituacao->addItem(QStringLiteral("Vencidas"), 0);
    RgSituacao->addItem(QStringLiteral("Abertas"), 1);
    RgSituacao->addItem(QStringLiteral("Ambas"), 2);
    RgSituacao->setItemIndex(2);
    RgFormato = new ui::DBRadioGroup(QString(), clientArea());
    RgFormato->setObjectName(QStringLiteral("RgFormato"));
    RgFormato->setColumns(2);
    // In B_VisualizaClick, index 1 selects the detailed report; the default, index 0, gives the
    // summary.
    RgFormato->addItem(QStringLiteral("Sintético"), 0);
    RgFormato->addItem(QStringLiteral("Analítico"), 1);
    RgFormato->setItemIndex(0);
    grid->addWidget(empresaLabel, 0, 0);
    grid->addWidget(DBLookupComboEmpresa, 0, 1, 1, 3);
    grid->addWidget(fornecedorLabel, 1, 0);
    grid->addWidget(edtFornecedor, 1, 1);
    grid->addWidget(btnFornecedor, 1, 2);
    grid->addWidget(lblFornecedor, 1, 3);
    grid->addWidget(RgSituacao, 2, 0, 1, 4);
    grid->addWidget(RgFormato, 3, 0, 1, 4);
    grid->setColumnStretch(3, 1);
    clientLayout()->addLayout(grid);
    setTabOrder(DBLookupComboEmpresa, edtFornecedor);
    setTabOrder(edtFornecedor, RgSituacao);
    setTabOrder(RgSituacao, RgFormato);

    connect(btnFornecedor, &QToolButton::clicked, this,
            ui::guarded([this] { btnFornecedorClick(); }));
    // F3 in the code field clicks the search button, as its tooltip promises.
    connect(edtFornecedor, &TNumEdit::keyDown, this,
            ui::guarded([this](int key, Qt::KeyboardModifiers) {
                if (key == Qt::Key_F3)
                    btnFornecedor->click();
            }));
    // The result of edtFornecedorExit is ignored here. On an unknown code it has already warned
    // and cleared the field.
    connect(edtFornecedor, &TNumEdit::exited, this, ui::guarded([this] { edtFornecedorExit(); }));
    resize(560, 230);
    FormCreate();
}

void TF_Relatorio_Follow_up_Novo::showEvent(QShowEvent *event)
{
    TF_Print_Form5::showEvent(event);
    // showEvent fires every time the window is shown again; m_shown limits FormShow to the first
    // show.
    if (m_shown)
        return;
    m_shown = true;
    ui::runGuarded([this] { FormShow(); });
}

void TF_Relatorio_Follow_up_Novo::FormShow()
{
    // Closing and reopening refreshes the company rows. reload then rebuilds the combo's list from
    // them.
    Q_Empresa->close();
    Q_Empresa->open();
    DBLookupComboEmpresa->reload();
    // the follow-up window it was opened from, if any
    const auto *opener = qobject_cast<TF_Follow_Up *>(parentWidget());
    if (!opener)
        return;
    DBLookupComboEmpresa->setKeyValue(opener->DBLookupComboBox1->keyValue());
    // preset to the supplier on which the follow-up grid stood
    db::Query &rows = *opener->Q_Principal;
    // This only applies when the opener's main query is open and has rows; fieldByName reads its
    // current row. edtFornecedorExit then fills the supplier label, or warns and clears the field
    // if the code is not found.
    if (rows.isActive() && !rows.isEmpty()) {
        edtFornecedor->setValue(rows.fieldByName(QStringLiteral("codigo_fornecedor")).asFloat());
        edtFornecedorExit();
    }
}

void TF_Relatorio_Follow_up_Novo::btnFornecedorClick()
{
    // Focus goes to the code field first, so it is already there if the search is cancelled or the
    // code fails validation.
    edtFornecedor->setFocus();
    const QVariant code = F_PesquisaGlobal5->Open(
        QStringLiteral("SELECT  CODIGO_FORNECEDOR \"Código\"  ,             RAZAO_SOCIAL "
                       "\"Razão Social\",              NOME_FANTASIA \"Fantasia\"             "
                       "FROM KORVA_MAT.FORNECEDOR              "),
        1, 2, 3, pgWordSearch, QString());
    // A cancelled search returns a null or invalid value, and the field is left as it was.
    if (code.isNull() || !code.isValid())
        return;
    edtFornecedor->setValue(code.toDouble());
    edtFornecedorExit();
}

bool TF_Relatorio_Follow_up_Novo::edtFornecedorExit()
{
    const double code = edtFornecedor->value();
    if (code == 0) {
        lblFornecedor->setText(QStringLiteral("<Todos>"));
        return true;
    }
    const QVariant name =
        LookupValue(QStringLiteral("KORVA_MAT.FORNECEDOR"), QStringLiteral("RAZAO_SOCIAL"),
                    QStringLiteral("CODIGO_FORNECEDOR"), QString(), code);
    // A null or invalid lookup means no supplier has that code. The form then warns, clears the
    // label and the field, puts focus back on the field and returns false.
    if (!name.isNull() && name.isValid()) {
        lblFornecedor->setText(name.toString());
        return true;
    }
    ui::messageBox(QStringLiteral("Fornecedor não Cadastrado no Sistema!"), ui::Icon::Warning);
    lblFornecedor->clear();
    edtFornecedor->clear();
    edtFornecedor->setFocus();
    return false;
}

void TF_Relatorio_Follow_up_Novo::B_VisualizaClick(QObject *Sender)
{
    const bool analytic = RgFormato->itemIndex() == 1;
    report::Report &report = Reports->open(analytic, DBLookupComboEmpresa->keyValue().toDouble(),
                                           edtFornecedor->value(), RgSituacao->itemIndex());
    // Closer's destructor calls Reports->close() when the method leaves, whether Print or Preview
    // returns normally or throws, so the reports opened above are closed every time.
    struct Closer
    {
        followup::PendingOrdersReports *reports;
        ~Closer() { reports->close(); }
    } closer{Reports};
    // Only B_Imprime prints directly. Any other sender previews, and that sender is passed on to
    // Preview.
    if (Sender == B_Imprime)
        Print(report);
    else
        Preview(Sender, report);
}

} // namespace korva
