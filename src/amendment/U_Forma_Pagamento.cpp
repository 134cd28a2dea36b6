/*
 * Builds the payment-forms list window and the record window that edits one form. The list query
 * reads every form with two display columns derived from DATA and TIPO, keeps edits in its cache
 * and writes them through UpdateSQL1's statements. New, Change and Delete hand that query to the
 * record window. The record window's controls are bound to the list's own data source, so both
 * windows work on the same current record.
 */
#include "U_Forma_Pagamento.h"

#include "framework/U_Listagem.h"
#include "platform/db/Query.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/GridView.h"
#include "platform/ui/Guard.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace korva {

TF_Forma_Pagamento *F_Forma_Pagamento = nullptr;

TF_Forma_Pagamento::TF_Forma_Pagamento(QWidget *parent) : TF_EntryGrid2(parent)
{
    setObjectName(QStringLiteral("F_Forma_Pagamento"));
    setWindowTitle(QStringLiteral("Forma de Pagamento"));
    setWindowFlags(windowFlags() | Qt::Dialog);

    Q_Forma_Pagamento = new db::Query(this);
    Q_Forma_Pagamento->setObjectName(QStringLiteral("Q_Forma_Pagamento"));
    // DESCRICAO_DATA and DESCRICAO_TIPO are worked out here rather than stored: DATA = 1 reads
    // 'Sim' and any other value 'Não'; TIPO 'VI' reads 'A Vista' and any other value, 'PR'
    // included, reads 'A Prazo'.
    Q_Forma_Pagamento->setSql(QStringList{
        QStringLiteral("SELECT CODIGO_FORMA_PAGAMENTO, DESCRICAO, DATA, DIAS, TIPO,"),
        QStringLiteral("       CASE WHEN DATA = 1 THEN 'Sim' ELSE 'Não' END DESCRICAO_DATA,"),
        QStringLiteral("       CASE WHEN TIPO = 'VI' THEN 'A Vista' ELSE 'A Prazo' END "
                       "DESCRICAO_TIPO"),
        QStringLiteral("  FROM KORVA_MAT.FORMA_PAGAMENTO")});
    // With cached updates, edits stay in the query until applied, and are then sent through the
    // statements of the update object set below.
    Q_Forma_Pagamento->setCachedUpdates(true);
    UpdateSQL1 = new db::UpdateSql(this);
    UpdateSQL1->setObjectName(QStringLiteral("UpdateSQL1"));
    // The code column itself may be changed, so the row is found by OLD_CODIGO_FORMA_PAGAMENTO,
    // the code as it was read, not the edited one.
    UpdateSQL1->modifySql =
        QStringList{QStringLiteral("UPDATE KORVA_MAT.FORMA_PAGAMENTO SET CODIGO_FORMA_PAGAMENTO = "
                                   ":CODIGO_FORMA_PAGAMENTO, DESCRICAO = :DESCRICAO, DATA = :DATA, "
                                   "DIAS = :DIAS, TIPO = :TIPO"),
                    QStringLiteral(" WHERE CODIGO_FORMA_PAGAMENTO = :OLD_CODIGO_FORMA_PAGAMENTO")};
    UpdateSQL1->insertSql = QStringList{
        QStringLiteral("INSERT INTO KORVA_MAT.FORMA_PAGAMENTO (CODIGO_FORMA_PAGAMENTO, DESCRICAO, "
                       "DATA, DIAS, TIPO)"),
        QStringLiteral("VALUES (:CODIGO_FORMA_PAGAMENTO, :DESCRICAO, :DATA, :DIAS, :TIPO)")};
    UpdateSQL1->deleteSql = QStringList{
        QStringLiteral("DELETE FROM KORVA_MAT.FORMA_PAGAMENTO WHERE CODIGO_FORMA_PAGAMENTO = "
                       ":OLD_CODIGO_FORMA_PAGAMENTO")};
    Q_Forma_Pagamento->setUpdateObject(UpdateSQL1);
    // every company's payment forms: written only by whom the administrator lets
    ServerTable = QStringLiteral("KORVA_MAT.FORMA_PAGAMENTO");
    // A new form starts as 'PR' with DATA 0, which is the check box's unchecked value, so it shows
    // as "A Prazo" without a date term.
    Q_Forma_Pagamento->afterInsert = [](db::Query &q) {
        q.fieldByName(QStringLiteral("DATA")).setValue(0);
        q.fieldByName(QStringLiteral("TIPO")).setValue(QStringLiteral("PR"));
    };
    // the list shows the new values without being read again
    Q_Forma_Pagamento->beforePost = [](db::Query &q) {
        // These tests must match the SELECT's CASE expressions. Otherwise a posted row would show
        // different text until the list is read again. For example, TIPO 'VI' gives 'A Vista' here
        // and in the SELECT.
        q.fieldByName(QStringLiteral("DESCRICAO_DATA"))
            .setValue(q.fieldByName(QStringLiteral("DATA")).asInteger() == 1
                          ? QStringLiteral("Sim")
                          : QStringLiteral("Não"));
        q.fieldByName(QStringLiteral("DESCRICAO_TIPO"))
            .setValue(q.fieldByName(QStringLiteral("TIPO")).asString() == QStringLiteral("VI")
                          ? QStringLiteral("A Vista")
                          : QStringLiteral("A Prazo"));
    };
    DS_Forma_Pagamento = new ui::DataSource(Q_Forma_Pagamento, this);
    DS_Forma_Pagamento->setObjectName(QStringLiteral("DS_Forma_Pagamento"));

    DBGrid1 = new ui::DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(DS_Forma_Pagamento);
    QList<ui::GridColumn> columns{
        {QStringLiteral("DBGrid1Codigo"), QStringLiteral("CODIGO_FORMA_PAGAMENTO"),
         QStringLiteral("Código")},
        {QStringLiteral("DBGrid1Descricao"), QStringLiteral("DESCRICAO"),
         QStringLiteral("Forma de Pagamento")},
        {QStringLiteral("DBGrid1Tipo"), QStringLiteral("DESCRICAO_TIPO"), QStringLiteral("Tipo")},
        {QStringLiteral("DBGrid1Data"), QStringLiteral("DESCRICAO_DATA"),
         QStringLiteral("Prazo em Data")},
        {QStringLiteral("DBGrid1Dias"), QStringLiteral("DIAS"), QStringLiteral("Dias")}};
    // Holds one width per entry of columns, in the same order; the loop indexes both by
    // columns.size(), so the two must keep the same count.
    const int widths[] = {60, 260, 80, 100, 60};
    for (int i = 0; i < columns.size(); ++i)
        columns[i].width = widths[i];
    DBGrid1->setColumns(columns);
    // The grid only shows rows; every edit goes through the record window.
    DBGrid1->setReadOnly(true);
    clientLayout()->addWidget(DBGrid1, 1);
    connect(DBGrid1, &ui::DBGrid::titleClick, this,
            ui::guarded([this](int column, const QString &) { OnCliqueTitulo(DBGrid1, column); }));
    // A double-click acts as the Change button, which does nothing when the list is empty.
    connect(DBGrid1, &QAbstractItemView::doubleClicked, B_Altera, &QToolButton::click);

    MainTable = Q_Forma_Pagamento;
    Grid = DBGrid1;
    B_Print->setEnabled(true);
    Imprime1->setEnabled(true);
    resize(640, 400);
    // The record window gets this window as its list so it can bind to DS_Forma_Pagamento, which
    // must already exist at this point.
    F_Detalhe = new TF_Forma_Pagamento_Detalhe(this);
}

TF_Forma_Pagamento::~TF_Forma_Pagamento()
{
    // Nulled after deletion so the member never points at a destroyed window.
    delete F_Detalhe;
    F_Detalhe = nullptr;
}

void TF_Forma_Pagamento::B_NovoClick()
{
    F_Detalhe->NovoRegistro(*Q_Forma_Pagamento);
}

// An empty query has no current record to edit, so the record window is not opened.
void TF_Forma_Pagamento::B_AlteraClick()
{
    if (!Q_Forma_Pagamento->isEmpty())
        F_Detalhe->AlteraRegistro(*Q_Forma_Pagamento);
}

void TF_Forma_Pagamento::B_ExcluiClick()
{
    if (!Q_Forma_Pagamento->isEmpty())
        F_Detalhe->ExcluiRegistro(*Q_Forma_Pagamento);
}

void TF_Forma_Pagamento::B_PrintClick()
{
    previewGridListing(this, DBGrid1);
}

TF_Forma_Pagamento_Detalhe::TF_Forma_Pagamento_Detalhe(TF_Forma_Pagamento *list)
    : TF_DetailGrid2(list)
{
    setObjectName(QStringLiteral("F_Forma_Pagamento_Detalhe"));
    setWindowTitle(QStringLiteral("Detalhes Forma de Pagamento"));
    // Each control below edits this data source's current record, the same one the list's grid is
    // on.
    ui::DataSource *source = list->DS_Forma_Pagamento;
    auto *page = new QWidget(clientArea());
    auto *grid = new QGridLayout(page);
    auto edit = [&](const QString &name, const QString &field, const QString &caption, int row,
                    int width) {
        auto *e = new ui::DBEdit(page);
        e->setObjectName(name);
        e->setDataSource(source, field);
        e->setMaximumWidth(width);
        grid->addWidget(new QLabel(caption, page), row, 0);
        grid->addWidget(e, row, 1);
        return e;
    };
    DBEdit1 = edit(QStringLiteral("DBEdit1"), QStringLiteral("CODIGO_FORMA_PAGAMENTO"),
                   QStringLiteral("Código"), 0, 80);
    DBEdit2 = edit(QStringLiteral("DBEdit2"), QStringLiteral("DESCRICAO"),
                   QStringLiteral("Descrição"), 1, 320);
    // Descriptions are entered in upper case.
    DBEdit2->setUpperCase(true);
    rgTipo = new ui::DBRadioGroup(QStringLiteral("Tipo"), page);
    rgTipo->setObjectName(QStringLiteral("rgTipo"));
    rgTipo->setColumns(2);
    // These stored values are the ones the list's description tests: 'VI' shows as "A Vista",
    // anything else as "A Prazo".
    rgTipo->addItem(QStringLiteral("À Vista"), QStringLiteral("VI"));
    rgTipo->addItem(QStringLiteral("A Prazo"), QStringLiteral("PR"));
    rgTipo->setDataSource(source, QStringLiteral("TIPO"));
    grid->addWidget(rgTipo, 2, 0, 1, 2);
    cbData = new ui::DBCheckBox(QStringLiteral("Informa Prazo em Data"), page);
    cbData->setObjectName(QStringLiteral("cbData"));
    // Checked writes 1 and unchecked writes 0, the values DESCRICAO_DATA tests for 'Sim' and
    // 'Não'.
    cbData->setValues(1, 0);
    cbData->setDataSource(source, QStringLiteral("DATA"));
    grid->addWidget(cbData, 3, 0, 1, 2);
    DBEdit3 =
        edit(QStringLiteral("DBEdit3"), QStringLiteral("DIAS"), QStringLiteral("Dias"), 4, 80);
    grid->setRowStretch(5, 1);
    clientLayout()->addWidget(page, 1);
    resize(420, 250);
}

void TF_Forma_Pagamento_Detalhe::FormShow()
{
    // Set before the base FormShow runs, so that call already sees the code edit as the first
    // field.
    FirstTabField = DBEdit1;
    TF_DetailGrid2::FormShow();
}

} // namespace korva
