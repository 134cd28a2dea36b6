/*
 * The follow-up search window: the buyer picks a company, and optionally a supplier and a
 * material, and "Executa" or F9 reads the rows of Q_Principal into a banded, read-only grid of
 * totals and pending values per supplier. b_executaClick binds the query's parameters, and the
 * after-open hook enables the detail, print and chart buttons and fills the OTIF columns. showOtif
 * recomputes those columns from the bound parameters whenever the OTIF box or its dates change.
 * The code fields show their names when left or after a lookup through F_Consulta, which
 * FormCreate creates and FormDestroy deletes. The detail, chart and report windows open modally
 * with this window as their parent, and a factory registered at load time builds the window for
 * the host.
 */
#include "U_Follow_Up.h"

#include "FollowUpSql.h"
#include "Otif.h"
#include "U_Detalhe_Follow_Up.h"
#include "U_Grafico_Follow_Up.h"
#include "U_Relatorio_Follow_up_Novo.h"

#include "framework/C_PesquisaGlobal2.h"
#include "framework/NumEdit.h"
#include "module/CommonRoutines.h"
#include "module/ModuleGlobals.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/format/Format.h"
#include "platform/ui/GridView.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>

namespace korva {

namespace {

// A number typed in a code field; 0 when empty or not a number.
double codeOf(const QLineEdit *edit)
{
    return format::parseNumber(edit->text()).value_or(0.0);
}

// The "…" button never takes focus, so Tab moves between the fields in the order set by
// setTabOrder and skips it; its click handler puts focus back on its field itself.
QToolButton *lookupButton(QWidget *parent, const QString &name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(QStringLiteral("…"));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

TF_Follow_Up::TF_Follow_Up(QWidget *parent) : TF_Consult_Form(parent)
{
    setObjectName(QStringLiteral("F_Follow_Up"));
    setWindowTitle(QStringLiteral("Follow-up"));

    Q_Empresa = new db::Query(this);
    Q_Empresa->setObjectName(QStringLiteral("Q_Empresa"));
    Q_Empresa->setSql(
        followup::empresasSql(QStringLiteral("/*PRG#1640*/"), QStringLiteral("<Todos>")));
    DSEmpresa = new ui::DataSource(Q_Empresa, this);
    DSEmpresa->setObjectName(QStringLiteral("DSEmpresa"));
    Q_Principal = new db::Query(this);
    Q_Principal->setObjectName(QStringLiteral("Q_Principal"));
    Q_Principal->setSql(followup::principalSql());
    // The two OTIF fields hold only the text that showOtif writes into each row with setReadValue
    // after the rows are read.
    Q_Principal->declareField(QStringLiteral("DATA_ENTREGA"), db::FieldType::DateTime);
    Q_Principal->declareField(QStringLiteral("OTIF_ORIGINAL"), db::FieldType::String);
    Q_Principal->declareField(QStringLiteral("OTIF_ATUAL"), db::FieldType::String);
    // Every open of Q_Principal, including the one in b_executaClick, runs Q_PrincipalAfterOpen.
    Q_Principal->afterOpen = [this](db::Query &) { Q_PrincipalAfterOpen(); };
    DSQ_Principal = new ui::DataSource(Q_Principal, this);
    DSQ_Principal->setObjectName(QStringLiteral("DSQ_Principal"));
    // The data source does not start editing by itself, which keeps this list purely for reading.
    DSQ_Principal->setAutoEdit(false);

    Panel2 = new QWidget(clientArea());
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *grid = new QGridLayout(Panel2);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *empresaLabel = new QLabel(QStringLiteral("&Empresa"), Panel2);
    DBLookupComboBox1 = new ui::DBLookupComboBox(Panel2);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setListSource(DSEmpresa, QStringLiteral("CODIGO_EMPRESA"),
                                     QStringLiteral("RAZAO_SOCIAL"));
    DBLookupComboBox1->setMinimumWidth(320);
    empresaLabel->setBuddy(DBLookupComboBox1);
    auto *fornecedorLabel = new QLabel(QStringLiteral("F&ornecedor"), Panel2);
    Edit1 = new TNumEdit(Panel2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setDecimals(0);
    Edit1->setFixedWidth(90);
    fornecedorLabel->setBuddy(Edit1);
    b_fornecedor = lookupButton(Panel2, QStringLiteral("b_fornecedor"));
    Label2 = new QLabel(QStringLiteral("< Todos >"), Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setStyleSheet(QStringLiteral("QLabel { color: navy; font-weight: bold; }"));
    auto *materialLabel = new QLabel(QStringLiteral("M&aterial"), Panel2);
    edtMaterial = new TNumEdit(Panel2);
    edtMaterial->setObjectName(QStringLiteral("edtMaterial"));
    edtMaterial->setDecimals(0);
    edtMaterial->setFixedWidth(90);
    materialLabel->setBuddy(edtMaterial);
    spdPesquisaMaterial = lookupButton(Panel2, QStringLiteral("spdPesquisaMaterial"));
    lblDescMaterial = new QLabel(QStringLiteral("< Todos >"), Panel2);
    lblDescMaterial->setObjectName(QStringLiteral("lblDescMaterial"));
    lblDescMaterial->setStyleSheet(QStringLiteral("QLabel { color: navy; font-weight: bold; }"));
    CheckBox1 = new QCheckBox(QStringLiteral("Matri&z"), Panel2);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    b_executa = new QToolButton(Panel2);
    b_executa->setObjectName(QStringLiteral("b_executa"));
    b_executa->setText(QStringLiteral("Executa"));
    b_executa->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    b_executa->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b_executa->setToolTip(QStringLiteral("F9 Executa Pesquisa"));
    grid->addWidget(empresaLabel, 0, 0);
    grid->addWidget(DBLookupComboBox1, 0, 1, 1, 3);
    grid->addWidget(fornecedorLabel, 1, 0);
    grid->addWidget(Edit1, 1, 1);
    grid->addWidget(b_fornecedor, 1, 2);
    grid->addWidget(Label2, 1, 3);
    grid->addWidget(CheckBox1, 1, 4);
    grid->addWidget(materialLabel, 2, 0);
    grid->addWidget(edtMaterial, 2, 1);
    grid->addWidget(spdPesquisaMaterial, 2, 2);
    grid->addWidget(lblDescMaterial, 2, 3);
    grid->addWidget(b_executa, 2, 4);
    ckOtif = new QCheckBox(QStringLiteral("OT&IF"), Panel2);
    ckOtif->setObjectName(QStringLiteral("ckOtif"));
    ckOtif->setToolTip(QStringLiteral("Entregas no prazo e completas, contra a previsão original "
                                      "e a atual, das previsões do período"));
    // The default OTIF period is the last twelve months counted from the server's date, not the
    // client's clock.
    const followup::otif::Period period =
        followup::otif::lastTwelveMonths(GetServerDateTime().date());
    auto dateEdit = [this](const QString &name, const QDate &date) {
        auto *edit = new QDateEdit(date, Panel2);
        edit->setObjectName(name);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        return edit;
    };
    dtOtifDe = dateEdit(QStringLiteral("dtOtifDe"), period.from);
    dtOtifAte = dateEdit(QStringLiteral("dtOtifAte"), period.to);
    auto *otifPeriod = new QHBoxLayout();
    otifPeriod->addWidget(ckOtif);
    otifPeriod->addWidget(new QLabel(QStringLiteral("previsões de"), Panel2));
    otifPeriod->addWidget(dtOtifDe);
    otifPeriod->addWidget(new QLabel(QStringLiteral("até"), Panel2));
    otifPeriod->addWidget(dtOtifAte);
    otifPeriod->addStretch();
    grid->addLayout(otifPeriod, 3, 1, 1, 4);
    grid->setColumnStretch(3, 1);
    clientLayout()->addWidget(Panel2);
    setTabOrder(DBLookupComboBox1, Edit1);
    setTabOrder(Edit1, edtMaterial);
    setTabOrder(edtMaterial, CheckBox1);
    setTabOrder(CheckBox1, ckOtif);
    setTabOrder(ckOtif, dtOtifDe);
    setTabOrder(dtOtifDe, dtOtifAte);

    cxStyleRepository1 = new QObject(this);
    cxStyleRepository1->setObjectName(QStringLiteral("cxStyleRepository1"));
    cxStyle18 = new ui::Style(QStringLiteral("cxStyle18"), QColor(196, 255, 255), Qt::black,
                              cxStyleRepository1);
    cxGrid1 = new ui::GridView(clientArea());
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setBanded(true);
    cxGrid1->setReadOnly(true);
    cxGrid1->setDataSource(DSQ_Principal);
    const QString band1 = QStringLiteral("Total Ordens Compra");
    const QString band2 = QStringLiteral("Total Ordens Compra Pendentes");
    const QString otifBand = QStringLiteral("No Prazo e Completas");
    cxGrid1->setColumns(
        {{"cxGrid1DBBandedTableView1CODIGO_FORNECEDOR", "CODIGO_FORNECEDOR", "Código"},
         {"cxGrid1DBBandedTableView1RAZAO_SOCIAL", "RAZAO_SOCIAL", "Razão Social"},
         {"cxGrid1DBBandedTableView1CIDADE", "CIDADE", "Cidade"},
         {"cxGrid1DBBandedTableView1FONE", "FONE", "Fone"},
         {"cxGrid1DBBandedTableView1DATA_ENTREGA", "DATA_ENTREGA", "Data Entrega"},
         {"cxGrid1DBBandedTableView1QUANTIDADE", "QUANTIDADE", "Qtde", band1},
         {"cxGrid1DBBandedTableView1VALOR_TOTAL", "VALOR_TOTAL", "Valor Total", band1},
         {"cxGrid1DBBandedTableView1QUANTIDADE_PENDENTE", "QUANTIDADE_PENDENTE", "Qtde", band2},
         {"cxGrid1DBBandedTableView1VALOR_PENDENTE", "VALOR_PENDENTE", "Valor Pendente", band2},
         {"cxGrid1DBBandedTableView1OTIF_ORIGINAL", "OTIF_ORIGINAL", "OTIF Original", otifBand},
         {"cxGrid1DBBandedTableView1OTIF_ATUAL", "OTIF_ATUAL", "OTIF Atual", otifBand}});
    cxGrid1->setViewName(QStringLiteral("cxGrid1DBBandedTableView1"));
    cxGrid1->setColumnWidth(1, 280);
    cxGrid1->setColumnWidth(4, 130);
    // The OTIF columns start hidden and showOtif makes them follow ckOtif; the names looked up
    // here must match the column object names given to setColumns.
    for (const char *name :
         {"cxGrid1DBBandedTableView1OTIF_ORIGINAL", "cxGrid1DBBandedTableView1OTIF_ATUAL"})
        cxGrid1->viewObject()
            ->findChild<ui::GridColumnObject *>(QString::fromLatin1(name))
            ->setVisible(false);
    cxGrid1->queryModel()->rowBackground = QColor(196, 196, 255);
    cxGrid1->queryModel()->headerBold = true;
    cxGrid1->setSelectionStyle(QColor(49, 106, 197), Qt::white, true);
    clientLayout()->addWidget(cxGrid1, 1);

    ExecutarConsulta1 = PopupMenu3->addAction(QStringLiteral("Executar Consulta"));
    ExecutarConsulta1->setObjectName(QStringLiteral("ExecutarConsulta1"));
    // With a window-wide shortcut, F9 works from any field, and because it clicks b_executa the
    // keyboard and the button share one path.
    ExecutarConsulta1->setShortcut(QKeySequence(Qt::Key_F9));
    ExecutarConsulta1->setShortcutContext(Qt::WindowShortcut);
    addAction(ExecutarConsulta1);

    connect(b_executa, &QToolButton::clicked, this, ui::guarded([this] { b_executaClick(); }));
    // Ticking OTIF or changing either date recomputes the scores of the rows already read, without
    // reading the list again.
    connect(ckOtif, &QCheckBox::toggled, this, ui::guarded([this] { showOtif(); }));
    for (QDateEdit *edit : {dtOtifDe, dtOtifAte})
        connect(edit, &QDateEdit::dateChanged, this, ui::guarded([this] { showOtif(); }));
    connect(ExecutarConsulta1, &QAction::triggered, this, [this] { b_executa->click(); });
    connect(b_detalhe, &QToolButton::clicked, this, ui::guarded([this] { b_detalheClick(); }));
    connect(cxGrid1, &QAbstractItemView::doubleClicked, this,
            ui::guarded([this] { b_detalheClick(); }));
    connect(b_imprime, &QToolButton::clicked, this, ui::guarded([this] { b_imprimeClick(); }));
    setToolBarButtonVisible(ToolBar1, b_grafico, true);
    b_grafico->setToolTip(QStringLiteral("Valor pendente por fornecedor e por atraso"));
    connect(b_grafico, &QToolButton::clicked, this, ui::guarded([this] { b_graficoClick(); }));
    connect(b_fornecedor, &QToolButton::clicked, this,
            ui::guarded([this] { b_fornecedorClick(); }));
    connect(spdPesquisaMaterial, &QToolButton::clicked, this,
            ui::guarded([this] { spdPesquisaMaterialClick(); }));
    connect(Edit1, &TNumEdit::exited, this, ui::guarded([this] { Edit1Exit(); }));
    connect(edtMaterial, &TNumEdit::exited, this, ui::guarded([this] { edtMaterialExit(); }));
    // F3 in either code field opens that field's lookup, just as its "…" button does.
    connect(Edit1, &TNumEdit::keyDown, this, [this](int key) {
        if (key == Qt::Key_F3)
            b_fornecedor->click();
    });
    connect(edtMaterial, &TNumEdit::keyDown, this, [this](int key) {
        if (key == Qt::Key_F3)
            spdPesquisaMaterial->click();
    });
    resize(1000, 600);
    // FormCreate runs last, so F_Consulta exists before any lookup can be clicked.
    FormCreate();
}

TF_Follow_Up::~TF_Follow_Up()
{
    ui::runGuarded([this] { FormDestroy(); });
}

void TF_Follow_Up::FormCreate()
{
    TF_Consult_Form::FormCreate();
    // The null check keeps a second call from creating a second lookup window.
    if (!F_Consulta)
        F_Consulta = new TF_PesquisaGlobal2(this, QStringLiteral("F_Consulta"));
}

void TF_Follow_Up::FormDestroy()
{
    TF_Consult_Form::FormDestroy();
    // Setting the pointer to null after delete pairs with FormCreate's check, so a later
    // FormCreate builds a fresh lookup.
    delete F_Consulta;
    F_Consulta = nullptr;
}

void TF_Follow_Up::FormShow()
{
    TF_Consult_Form::FormShow();
    // The company list is read again on each show, and the results are closed so the grid stays
    // empty until Executa; the three buttons stay disabled until the after-open hook finds rows.
    Q_Empresa->close();
    Q_Empresa->open();
    Q_Principal->close();
    b_detalhe->setEnabled(false);
    b_imprime->setEnabled(false);
    b_grafico->setEnabled(false);
    DBLookupComboBox1->setKeyValue(GetDefaultCompany());
}

// Binds the four parameters and opens the list. The query is closed first so that its parameters
// can be set before the next open.
void TF_Follow_Up::b_executaClick()
{
    // an empty box is no company, not all of them ("<Todos>" is a choice of its own)
    if (!DBLookupComboBox1->keyValue().isValid()) {
        ui::messageBox(QStringLiteral("Informe a empresa (ou <Todos>)."), ui::Icon::Warning);
        DBLookupComboBox1->setFocus();
        return;
    }
    Q_Principal->close();
    Q_Principal->paramByName(QStringLiteral("CODIGO_EMPRESA"))
        .setAsFloat(DBLookupComboBox1->keyValue().toDouble());
    Q_Principal->paramByName(QStringLiteral("MATERIAL")).setAsFloat(codeOf(edtMaterial));
    // A supplier that is not a number, or exactly "0", unticks and disables Matriz, so MATRIZ
    // binds 0. For example, "123" binds FORNECEDOR 123 and leaves Matriz enabled, so a ticked box
    // binds MATRIZ 1.
    const auto supplier = format::parseNumber(Edit1->text());
    if (!supplier || Edit1->text() == QStringLiteral("0")) {
        CheckBox1->setEnabled(false);
        CheckBox1->setChecked(false);
    } else {
        CheckBox1->setEnabled(true);
    }
    Q_Principal->paramByName(QStringLiteral("FORNECEDOR")).setAsFloat(supplier.value_or(0.0));
    Q_Principal->paramByName(QStringLiteral("MATRIZ")).setAsFloat(CheckBox1->isChecked() ? 1 : 0);
    Q_Principal->open();
}

void TF_Follow_Up::Q_PrincipalAfterOpen()
{
    // Both values are shown with grouped thousands and two decimals.
    Q_Principal->fieldByName(QStringLiteral("VALOR_TOTAL"))
        .setDisplayFormat(QStringLiteral(",0.00"));
    Q_Principal->fieldByName(QStringLiteral("VALOR_PENDENTE"))
        .setDisplayFormat(QStringLiteral(",0.00"));
    // Detail, print and chart only make sense with rows, so all three follow whether the last read
    // returned any.
    const bool rows = !Q_Principal->isEmpty();
    b_detalhe->setEnabled(rows);
    b_imprime->setEnabled(rows);
    b_grafico->setEnabled(rows);
    // The scores are recomputed after every read so that they match the rows now shown.
    showOtif();
}

followup::otif::Period TF_Follow_Up::otifPeriod() const
{
    // The period is taken from the two date edits as they stand; nothing here checks that "de"
    // comes before "até".
    return {dtOtifDe->date(), dtOtifAte->date()};
}

// The scores of the suppliers shown, for the company and supplier the rows were read for (a
// filter typed since, without F9, changes nothing of them; a supplier's score covers all its
// orders, whatever the material filter).
void TF_Follow_Up::showOtif()
{
    ui::GridViewObject *view = cxGrid1->viewObject();
    for (const char *name :
         {"cxGrid1DBBandedTableView1OTIF_ORIGINAL", "cxGrid1DBBandedTableView1OTIF_ATUAL"})
        view->findChild<ui::GridColumnObject *>(QString::fromLatin1(name))
            ->setVisible(ckOtif->isChecked());
    // The column visibility is set first, so unticking the box hides the columns even when nothing
    // has been read.
    if (!ckOtif->isChecked() || !Q_Principal->isActive() || Q_Principal->isEmpty())
        return;
    // The parameters are read back from what is bound, not from the edits, so the scores follow
    // the last F9 rather than what has been typed since.
    const auto param = [this](const char *name) {
        return Q_Principal->paramByName(QString::fromLatin1(name)).boundValue().toDouble();
    };
    followup::otif::Scope scope;
    scope.company = int(param("CODIGO_EMPRESA"));
    // With Matriz ticked, the scope is given supplier 0 instead of the typed code. For example,
    // FORNECEDOR 123 with MATRIZ 1 gives scope.supplier 0; without Matriz it gives 123.
    scope.supplier = param("MATRIZ") == 1 ? 0 : int(param("FORNECEDOR"));
    const QHash<int, followup::otif::Score> scores = followup::otif::scores(otifPeriod(), scope);
    const int code = Q_Principal->fieldByName(QStringLiteral("CODIGO_FORNECEDOR")).index();
    const int original = Q_Principal->fieldByName(QStringLiteral("OTIF_ORIGINAL")).index();
    const int current = Q_Principal->fieldByName(QStringLiteral("OTIF_ATUAL")).index();
    for (int row = 0; row < Q_Principal->recordCount(); ++row) {
        // QHash::value returns a default-constructed Score for a supplier the hash lacks, so every
        // row still gets both texts written.
        const followup::otif::Score score = scores.value(Q_Principal->valueAt(row, code).toInt());
        // setReadValue writes the text into the read rows without putting the query into edit
        // mode.
        Q_Principal->setReadValue(row, original, followup::otif::text(score.original));
        Q_Principal->setReadValue(row, current, followup::otif::text(score.current));
    }
}

void TF_Follow_Up::b_fornecedorClick()
{
    Edit1->setFocus();
    // Open returns a null variant when the lookup is left without a choice, and the typed code is
    // then kept.
    const QVariant code = F_Consulta->Open(
        QStringLiteral("SELECT /*PRG#1640*/ razao_social \"Nome\", codigo_fornecedor \"Código\", "
                       "nome_fantasia "
                       "\"Nome Fantasia\", cgc \"CNPJ\" FROM KORVA_MAT.Fornecedor"),
        2, 1, 1, pgWordSearch);
    if (code.isNull())
        return;
    Edit1->setText(format::variantToText(code));
    // Edit1Exit runs so that the chosen code shows its name and sets Matriz, just as leaving the
    // field would.
    Edit1Exit();
}

void TF_Follow_Up::Edit1Exit()
{
    const QString text = Edit1->text().trimmed();
    auto all = [this] {
        Label2->setText(QStringLiteral("< Todos >"));
        CheckBox1->setEnabled(false);
        CheckBox1->setChecked(false);
    };
    if (text.isEmpty())
        return all();
    try {
        const auto code = format::parseNumber(text);
        if (!code)
            return all();
        Label2->setText(format::variantToText(
            LookupValue(QStringLiteral("KORVA_MAT.Fornecedor"), QStringLiteral("razao_social"),
                        QStringLiteral("codigo_fornecedor"), QString(), *code)));
        if (text == QStringLiteral("0"))
            all();
        else
            CheckBox1->setEnabled(true);
    } catch (const std::exception &) {
        all(); // no message in any case
    }
}

void TF_Follow_Up::spdPesquisaMaterialClick()
{
    edtMaterial->setFocus();
    // With a supplier typed, the lookup lists only the distinct materials on that supplier's
    // purchase items. With none, it lists every material. The supplier's code goes into the SQL as
    // a whole number.
    const double supplier = Edit1->value();
    QString sql;
    if (supplier != 0)
        sql = QStringLiteral(
                  "SELECT DISTINCT M.NOME \"Nome\", M.CODIGO_MATERIAL \"Código\" FROM "
                  "KORVA_MAT.ITEM_COMPRA I "
                  "JOIN KORVA_MAT.ORDEM_COMPRA O ON O.ANO_ORDEM_COMPRA = I.ANO_ORDEM_COMPRA AND "
                  "O.NUMERO_ORDEM_COMPRA = I.NUMERO_ORDEM_COMPRA LEFT JOIN "
                  "KORVA_MAT.PROCESSO_COMPRA P ON "
                  "P.ANO_PROCESSO = O.ANO_PROCESSO AND P.NUMERO_PROCESSO = O.NUMERO_PROCESSO JOIN "
                  "KORVA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = I.CODIGO_MATERIAL WHERE "
                  "O.CODIGO_FORNECEDOR = ") +
              QString::number(qint64(supplier));
    else
        sql = QStringLiteral(
            "SELECT  M.NOME \"Nome\", M.CODIGO_MATERIAL \"Código\" FROM KORVA_MAT.MATERIAL M ");
    // A null result means no choice was made, and the field is left as it was.
    const QVariant code = F_Consulta->Open(sql, 2, 1, 1, pgWordSearch);
    if (code.isNull())
        return;
    edtMaterial->setText(format::variantToText(code));
    edtMaterialExit();
}

void TF_Follow_Up::edtMaterialExit()
{
    const double code = codeOf(edtMaterial);
    // 0, from an empty or non-numeric field, means every material, and no lookup is made.
    if (code == 0) {
        lblDescMaterial->setText(QStringLiteral("< Todos >"));
        return;
    }
    const QVariant name = LookupValue(QStringLiteral("KORVA_MAT.MATERIAL"), QStringLiteral("NOME"),
                                      QStringLiteral("CODIGO_MATERIAL"), QString(), code);
    // An unknown code is reported, both the field and its label are cleared, and focus returns to
    // the field before db::abort.
    if (name.isNull()) {
        ui::messageBox(QStringLiteral("Material não Cadastrado no Sistema!"), ui::Icon::Warning);
        lblDescMaterial->clear();
        edtMaterial->clear();
        edtMaterial->setFocus();
        db::abort();
    }
    lblDescMaterial->setText(name.toString());
}

void TF_Follow_Up::b_detalheClick()
{
    // Without rows there is no supplier to detail, so the click does nothing.
    if (!Q_Principal->isActive() || Q_Principal->isEmpty())
        return;
    // The detail window lives on the stack and is modal; it takes its supplier, company and
    // material from this window when it opens, and readOrders fills it before exec shows it.
    TF_Detalhe_Follow_up window(this);
    window.readOrders();
    window.exec();
}

void TF_Follow_Up::b_graficoClick()
{
    if (!Q_Principal->isActive() || Q_Principal->isEmpty())
        return;
    // The chart is built from the rows of Q_Principal as they stand when it opens.
    TF_Grafico_Follow_Up chart(followup::owedChartData(*Q_Principal), this);
    // the supplier clicked becomes the grid's row, for "Detalhes" to open
    connect(&chart, &TF_Grafico_Follow_Up::supplierChosen, this, [this](int supplier) {
        const int code = Q_Principal->fieldByName(QStringLiteral("CODIGO_FORNECEDOR")).index();
        // The first row with the chosen supplier's code becomes current. If no row has it, the
        // current row stays where it was.
        for (int row = 0; row < Q_Principal->recordCount(); ++row)
            if (Q_Principal->valueAt(row, code).toInt() == supplier) {
                Q_Principal->moveTo(row);
                return;
            }
    });
    chart.exec();
}

void TF_Follow_Up::b_imprimeClick()
{
    // The report window is modal and is given this window as its parent.
    TF_Relatorio_Follow_up_Novo window(this);
    window.exec();
}

// The host's follow-up entry creates this window.
namespace {
// The lambda runs once during static initialization, so the factory is registered before the host
// asks for it.
const bool registered = [] {
    // The factory ignores its argument and parents each new window to the application window. Each
    // call builds a new window and overwrites F_Follow_Up with it.
    module::setFollowUpFactory([](QObject *) -> QDialog * {
        auto *window = new TF_Follow_Up(module::applicationWindow());
        F_Follow_Up = window;
        return window;
    });
    return true;
}();
} // namespace

} // namespace korva
