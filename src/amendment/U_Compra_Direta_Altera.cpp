/*
 * Edits one direct purchase order: its header in Q_Ordem_Compra, its item lines in Q_Item_Compra
 * and its payment schedule in Q_Pagamento_Ordem. Each of the three is a cached-updates query with
 * its own UpdateSql statements, shown through a DataSource in bound edits or read-only grids. The
 * constructor builds the queries, then the DataSources, widgets and event handlers, and then the
 * item and payment child windows that the list buttons and menus open. FormShow reopens both lists
 * with the header's year and number and applies rights and settings; after each item change,
 * showStoredValues rewrites the header's total and IPI from the lines already stored. Saving runs
 * B_GravaClick, Grava and the query hooks, with writeSeller storing the supplier's seller name;
 * B_NovoClick deletes the whole order, and FormClose checks that the payment percentages add up to
 * 100.
 */
#include "U_Compra_Direta_Altera.h"

#include "AmendmentCommon.h"
#include "U_Compra_Direta_Altera_Item.h"
#include "U_Compra_Direta_Altera_Item_Grade.h"
#include "U_Compra_Direta_Altera_Pagamento.h"

#include "framework/C_PesquisaGlobal.h"
#include "module/CommonRoutines.h"
#include "module/ModuleGlobals.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/GridView.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QTabWidget>

namespace korva {

// Global handle to this window type; it starts null, and this file only declares it.
TF_Compra_Direta_Altera *F_Compra_Direta_Altera = nullptr;

namespace {

const QString tag = QStringLiteral("/*PRG #1506*/");

// Splits SQL text at each newline into the list form passed here to setSql and to the UpdateSql
// statements. A text without newlines gives a one-element list.
QStringList lines(const QString &text)
{
    return text.split(u'\n');
}

// Reads a null field as 0.0, so sums, discounts and freight still compute when a column is empty.
// For example, a null FRETE adds nothing to the order total.
double number(const db::Field &f)
{
    return f.isNull() ? 0.0 : f.asFloat();
}

// The "..." buttons take no focus, so Tab moves from a code edit to the next edit and skips the
// button. bindEvents connects each button to lookup for the edit beside it.
QToolButton *lookupButton(QWidget *parent, const QString &name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(QStringLiteral("..."));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// The order of steps matters. The queries come first because the DataSources wrap them, and the
// DataSources come before buildHeader and buildLists because every bound widget takes one.
// bindEvents needs both the widgets and the queries, and the child windows come last.
TF_Compra_Direta_Altera::TF_Compra_Direta_Altera(QWidget *parent) : TF_DetailGrid2(parent)
{
    setObjectName(QStringLiteral("F_Compra_Direta_Altera"));
    setWindowTitle(QStringLiteral("Detalhes Ordem Compra"));
    setWindowProgram(this, 1506);
    // The base window's new-record button and menu item are turned into deletion of the whole
    // order, with Ctrl+Del as the key. Novo1Click and B_NovoClick handle them.
    B_Novo->setText(QStringLiteral("&Exclui"));
    Novo1->setText(QStringLiteral("&Exclui"));
    Novo1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));

    Q_Ordem_Compra = new db::Query(this);
    Q_Ordem_Compra->setObjectName(QStringLiteral("Q_Ordem_Compra"));
    // Reads the order with the names shown beside its codes. Supplier, company and index are inner
    // joins, so the query returns no row if any of those rows is missing. Commitment, carrier and
    // delivery place are left joins and may be empty.
    Q_Ordem_Compra->setSql(
        lines(QStringLiteral(R"(SELECT /*PRG #1506*/ O.*, F.CGC CGC_FORNECEDOR, F.RAZAO_SOCIAL,
       EM.DESCRICAO DESCRICAO_EMPENHO, T.RAZAO_SOCIAL RAZAO_SOCIAL_TRANSPORTADORA,
       L.DESCRICAO_LOCAL, E.RAZAO_SOCIAL RAZAO_SOCIAL_EMPRESA, D.DESCRICAO DESCRICAO_INDICE
  FROM KORVA_MAT.ORDEM_COMPRA O
  JOIN KORVA_MAT.FORNECEDOR F ON F.CODIGO_FORNECEDOR = O.CODIGO_FORNECEDOR
  JOIN KORVA_FIS.EMPRESA E ON E.CODIGO_EMPRESA = O.CODIGO_EMPRESA
  JOIN KORVA_FIN.INDICE D ON D.CODIGO_INDICE = O.CODIGO_INDICE
  LEFT JOIN KORVA_GER.EMPENHO EM ON EM.CODIGO_EMPENHO = O.CODIGO_EMPENHO
  LEFT JOIN KORVA_VEN.TRANSPORTADORA T ON T.SEQUENCIAL_TRANSPORTADORA = O.SEQUENCIAL_TRANSPORTADORA
  LEFT JOIN KORVA_MAT.LOCAL_ENTREGA L ON L.SEQUENCIAL_LOCAL_ENTREGA = O.SEQUENCIAL_LOCAL_ENTREGA
 WHERE O.ANO_ORDEM_COMPRA = :ano_ordem AND O.NUMERO_ORDEM_COMPRA = :numero_ordem)")));
    // These columns are declared as dates so the date edits and the date comparison in the payment
    // check work on date values.
    for (const char *date : {"DATA_EMISSAO", "DATA_FATURAMENTO", "PREVISAO_ENTREGA",
                             "PREVISAO_ENTREGA_ORIGINAL", "VENCIMENTO_CUSTO", "DATA_BAIXA"})
        Q_Ordem_Compra->declareField(QString::fromLatin1(date), db::FieldType::Date);
    // With cached updates, changes stay in memory until applyUpdates runs Upd_Ordem_Compra's
    // statements. Only modify and delete statements are set for the header here.
    Q_Ordem_Compra->setCachedUpdates(true);
    Upd_Ordem_Compra = new db::UpdateSql(this);
    Upd_Ordem_Compra->setObjectName(QStringLiteral("Upd_Ordem_Compra"));
    Upd_Ordem_Compra->modifySql = ordemCompraModifySql();
    // The row is matched by its OLD_ key values, the ones read before editing, so the delete finds
    // the stored row.
    Upd_Ordem_Compra->deleteSql = lines(
        QStringLiteral("DELETE /*PRG #1506*/ FROM KORVA_MAT.ORDEM_COMPRA WHERE ANO_ORDEM_COMPRA = "
                       ":OLD_ANO_ORDEM_COMPRA AND NUMERO_ORDEM_COMPRA = :OLD_NUMERO_ORDEM_COMPRA"));
    Q_Ordem_Compra->setUpdateObject(Upd_Ordem_Compra);

    Q_Item_Compra = new db::Query(this);
    Q_Item_Compra->setObjectName(QStringLiteral("Q_Item_Compra"));
    Q_Item_Compra->setSql(itemCompraSql());
    Q_Item_Compra->setCachedUpdates(true);
    Upd_Item_Compra = new db::UpdateSql(this);
    Upd_Item_Compra->setObjectName(QStringLiteral("Upd_Item_Compra"));
    Upd_Item_Compra->modifySql = itemCompraModifySql();
    // The COALESCE calls store a null quantity, price, total, received quantity, freight, IPI or
    // direct application as 0. The discount, surcharge and approval columns keep a null as null.
    Upd_Item_Compra->insertSql =
        lines(QStringLiteral(R"(INSERT /*PRG #1506*/ INTO KORVA_MAT.ITEM_COMPRA
  (ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA, CODIGO_MATERIAL, ID_ITEM_COMPRA, QUANTIDADE,
   VALOR_UNITARIO, VALOR_TOTAL, QUANTIDADE_RECEBIDA, APROVADO, USUARIO, FRETE, PERCENTUAL_IPI,
   APLICACAO_DIRETA, CODIGO_OBJETO_CUSTO, DESCONTO_PERCENTUAL, DESCONTO_PROMOCIONAL,
   DESCONTO_OUTROS, ACRESCIMO_PERCENTUAL, CODIGO_UNIDADE_MEDIDA, TIPO_APLICACAO)
VALUES (:ANO_ORDEM_COMPRA, :NUMERO_ORDEM_COMPRA, :CODIGO_MATERIAL, :ID_ITEM_COMPRA,
   COALESCE(:QUANTIDADE, 0), COALESCE(:VALOR_UNITARIO, 0), COALESCE(:VALOR_TOTAL, 0),
   COALESCE(:QUANTIDADE_RECEBIDA, 0), :APROVADO, :USUARIO, COALESCE(:FRETE, 0),
   COALESCE(:PERCENTUAL_IPI, 0), COALESCE(:APLICACAO_DIRETA, 0), :CODIGO_OBJETO_CUSTO,
   :DESCONTO_PERCENTUAL, :DESCONTO_PROMOCIONAL, :DESCONTO_OUTROS, :ACRESCIMO_PERCENTUAL,
   :CODIGO_UNIDADE_MEDIDA, :TIPO_APLICACAO))"));
    Upd_Item_Compra->deleteSql = itemCompraDeleteSql();
    Q_Item_Compra->setUpdateObject(Upd_Item_Compra);

    Q_Pagamento_Ordem = new db::Query(this);
    Q_Pagamento_Ordem->setObjectName(QStringLiteral("Q_Pagamento_Ordem"));
    Q_Pagamento_Ordem->setSql(lines(QStringLiteral(R"(SELECT /*PRG #1506*/ V.*
  FROM KORVA_MAT.V_PAGAMENTO_ORDEM V
 WHERE V.ANO_ORDEM_COMPRA = :ANO_ORDEM AND V.NUMERO_ORDEM_COMPRA = :NUMERO_ORDEM
 ORDER BY V.CODIGO_FORMA_PAGAMENTO)")));
    Q_Pagamento_Ordem->declareField(QStringLiteral("DATA"), db::FieldType::Date);
    Q_Pagamento_Ordem->setCachedUpdates(true);
    Upd_Pagamento_Ordem = new db::UpdateSql(this);
    Upd_Pagamento_Ordem->setObjectName(QStringLiteral("Upd_Pagamento_Ordem"));
    // a line is known by order, form and due date; a line without a date is matched too
    const QString paymentKey = QStringLiteral(
        " WHERE ANO_ORDEM_COMPRA = :OLD_ANO_ORDEM_COMPRA AND NUMERO_ORDEM_COMPRA = "
        ":OLD_NUMERO_ORDEM_COMPRA AND CODIGO_FORMA_PAGAMENTO = :OLD_CODIGO_FORMA_PAGAMENTO AND "
        "(DATA = :OLD_DATA OR (DATA IS NULL AND CAST(:OLD_DATA AS DATE) IS NULL))");
    // The update sets the key columns too and finds the row by paymentKey's OLD_ values, so the
    // form of payment and the date of a line can change. The test for a null date is needed
    // because DATA = :OLD_DATA is never true when both are null.
    Upd_Pagamento_Ordem->modifySql = lines(
        QStringLiteral("UPDATE /*PRG #1506*/ KORVA_MAT.PAGAMENTO_ORDEM SET ANO_ORDEM_COMPRA = "
                       ":ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA = :NUMERO_ORDEM_COMPRA, "
                       "CODIGO_FORMA_PAGAMENTO = :CODIGO_FORMA_PAGAMENTO, PERCENTUAL_PAGAMENTO = "
                       ":PERCENTUAL_PAGAMENTO, DATA = :DATA") +
        paymentKey);
    Upd_Pagamento_Ordem->insertSql = lines(QStringLiteral(
        "INSERT /*PRG #1506*/ INTO KORVA_MAT.PAGAMENTO_ORDEM (ANO_ORDEM_COMPRA, "
        "NUMERO_ORDEM_COMPRA, CODIGO_FORMA_PAGAMENTO, DATA, PERCENTUAL_PAGAMENTO) VALUES "
        "(:ANO_ORDEM_COMPRA, :NUMERO_ORDEM_COMPRA, :CODIGO_FORMA_PAGAMENTO, :DATA, "
        ":PERCENTUAL_PAGAMENTO)"));
    // The delete uses the same old-value key as the update, so a line without a due date can also
    // be deleted.
    Upd_Pagamento_Ordem->deleteSql =
        lines(QStringLiteral("DELETE /*PRG #1506*/ FROM KORVA_MAT.PAGAMENTO_ORDEM") + paymentKey);
    Q_Pagamento_Ordem->setUpdateObject(Upd_Pagamento_Ordem);

    Q_Parametro_Materiais = new db::Query(this);
    Q_Parametro_Materiais->setObjectName(QStringLiteral("Q_Parametro_Materiais"));
    // Opened in FormShow with the order's company. Its single column decides whether the cost due
    // date is shown.
    Q_Parametro_Materiais->setSql(QStringLiteral(
        "SELECT /*PRG #1506*/ COMPRA_ATUALIZA_TABELA_PRECO FROM KORVA_MAT.PARAMETRO_MATERIAIS "
        "WHERE CODIGO_EMPRESA = :empresa"));

    buildGradeDatasets();

    // The DataSources must exist before buildHeader and buildLists, because each bound edit and
    // grid is attached to one of them.
    DS_Ordem_Compra = new ui::DataSource(Q_Ordem_Compra, this);
    DS_Ordem_Compra->setObjectName(QStringLiteral("DS_Ordem_Compra"));
    DS_Item_Compra = new ui::DataSource(Q_Item_Compra, this);
    DS_Item_Compra->setObjectName(QStringLiteral("DS_Item_Compra"));
    DS_Pagamento_Ordem = new ui::DataSource(Q_Pagamento_Ordem, this);
    DS_Pagamento_Ordem->setObjectName(QStringLiteral("DS_Pagamento_Ordem"));

    buildHeader();
    buildLists();
    bindEvents();
    resize(760, 640);

    // base creation done: the child windows, owned by this one
    F_Item = new TF_Compra_Direta_Altera_Item(this);
    // Both child windows take these queries as arguments when a list button is pressed. The query
    // hooks test F_Item and F_Pagamento for null before using them.
    F_Pagamento = new TF_Compra_Direta_Altera_Pagamento(this);
}

// Deleting the children explicitly also takes them out of Qt's child list, so the parent does not
// delete them again. Nulling the pointers keeps the null tests in the query hooks true to the
// state of the window.
TF_Compra_Direta_Altera::~TF_Compra_Direta_Altera()
{
    delete F_Item;
    F_Item = nullptr;
    delete F_Pagamento;
    F_Pagamento = nullptr;
}

void TF_Compra_Direta_Altera::buildHeader()
{
    auto *panel = new QWidget(clientArea());
    panel->setObjectName(QStringLiteral("Panel1"));
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    // Makes an edit on the panel bound to a header column. A read-only edit shows the value but
    // does not let the user change it.
    auto edit = [&](const QString &name, const QString &field, bool readOnly = false) {
        auto *e = new ui::DBEdit(panel);
        e->setObjectName(name);
        e->setDataSource(DS_Ordem_Compra, field);
        e->setReadOnly(readOnly);
        return e;
    };
    // Makes a read-only text bound to a header column, used for the names read through the joins.
    // Bold is used only for the total.
    auto text = [&](const QString &field, bool bold = false) {
        auto *t = new ui::DBText(panel);
        t->setDataSource(DS_Ordem_Compra, field);
        if (bold) {
            QFont f = t->font();
            f.setBold(true);
            t->setFont(f);
        }
        return t;
    };
    auto date = [&](const QString &name, const QString &field) {
        auto *d = new ui::DBDateEdit(panel);
        d->setObjectName(name);
        d->setDataSource(DS_Ordem_Compra, field);
        return d;
    };
    // Lays out one grid row: the label in column 0 and the widgets in a horizontal box in column
    // 1, with a stretch so they stay to the left. A label passed in replaces the caption; the
    // commitment row and the freight row use this.
    auto row = [&](int r, const QString &caption, std::initializer_list<QWidget *> widgets,
                   QLabel *label = nullptr) {
        QLabel *l = label ? label : new QLabel(caption, panel);
        grid->addWidget(l, r, 0);
        auto *box = new QHBoxLayout;
        for (QWidget *w : widgets)
            box->addWidget(w);
        box->addStretch();
        grid->addLayout(box, r, 1);
        return l;
    };

    // The company, order year and number, document, supplier and index are shown read-only, and
    // the company and index search buttons are disabled. Only the fields below can be changed in
    // this window.
    DBEdit16 = edit(QStringLiteral("DBEdit16"), QStringLiteral("CODIGO_EMPRESA"), true);
    b_empresa = lookupButton(panel, QStringLiteral("b_empresa"));
    b_empresa->setEnabled(false);
    row(0, QStringLiteral("Empresa"),
        {DBEdit16, b_empresa, text(QStringLiteral("RAZAO_SOCIAL_EMPRESA"))});
    DBEdit1 = edit(QStringLiteral("DBEdit1"), QStringLiteral("ANO_ORDEM_COMPRA"), true);
    DBEdit2 = edit(QStringLiteral("DBEdit2"), QStringLiteral("NUMERO_ORDEM_COMPRA"), true);
    DBEdit4 = edit(QStringLiteral("DBEdit4"), QStringLiteral("NUMERO_ORDEM"), true);
    row(1, QStringLiteral("Ordem Compra"),
        {DBEdit1, DBEdit2, new QLabel(QStringLiteral("Documento"), panel), DBEdit4});
    DBEdit3 = edit(QStringLiteral("DBEdit3"), QStringLiteral("CGC_FORNECEDOR"), true);
    row(2, QStringLiteral("Fornecedor"), {DBEdit3, text(QStringLiteral("RAZAO_SOCIAL"))});
    // Not bound to the order. The seller name belongs to the supplier row: fillSellerName fills
    // it, and writeSeller stores it during the save. Thirty characters is the most it accepts.
    Edit1 = new QLineEdit(panel);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(30);
    row(3, QStringLiteral("Vendedor"), {Edit1});
    lblEmpenho = new QLabel(QStringLiteral("&Empenho"), panel);
    lblEmpenho->setObjectName(QStringLiteral("lblEmpenho"));
    dbEmpenho = edit(QStringLiteral("dbEmpenho"), QStringLiteral("CODIGO_EMPENHO"));
    b_empenho = lookupButton(panel, QStringLiteral("b_empenho"));
    dblEmpenho = text(QStringLiteral("DESCRICAO_EMPENHO"));
    dblEmpenho->setObjectName(QStringLiteral("dblEmpenho"));
    // The label's &E mnemonic moves the focus to the commitment code. FormShow may change the text
    // to "&Conta Contábil", and the buddy stays the same.
    lblEmpenho->setBuddy(dbEmpenho);
    row(4, QString(), {dbEmpenho, b_empenho, dblEmpenho}, lblEmpenho);
    DBEdit17 = edit(QStringLiteral("DBEdit17"), QStringLiteral("CODIGO_INDICE"), true);
    b_indice = lookupButton(panel, QStringLiteral("b_indice"));
    b_indice->setEnabled(false);
    row(5, QStringLiteral("Índice"),
        {DBEdit17, b_indice, text(QStringLiteral("DESCRICAO_INDICE"))});
    DBDateEdit1 = date(QStringLiteral("DBDateEdit1"), QStringLiteral("DATA_EMISSAO"));
    DBDateEdit3 = date(QStringLiteral("DBDateEdit3"), QStringLiteral("DATA_FATURAMENTO"));
    DBDateEdit2 = date(QStringLiteral("DBDateEdit2"), QStringLiteral("PREVISAO_ENTREGA"));
    Label25 = new QLabel(QStringLiteral("Vencimento Custo"), panel);
    Label25->setObjectName(QStringLiteral("Label25"));
    DBDateEdit4 = date(QStringLiteral("DBDateEdit4"), QStringLiteral("VENCIMENTO_CUSTO"));
    // The cost due date is always disabled here. FormShow shows it, together with Label25, only
    // when the company's materials parameter is 1.
    DBDateEdit4->setEnabled(false);
    row(6, QStringLiteral("Emissão"),
        {DBDateEdit1, new QLabel(QStringLiteral("Data Faturamento"), panel), DBDateEdit3,
         new QLabel(QStringLiteral("Previsão Entrega"), panel), DBDateEdit2, Label25, DBDateEdit4});
    QList<QWidget *> discounts;
    const QStringList names{"DBEdit5", "DBEdit6", "DBEdit9", "DBEdit10", "DBEdit11", "DBEdit12"};
    const QStringList fields{"DESCONTO",  "DESCONTO2", "DESCONTO3",
                             "DESCONTO4", "DESCONTO5", "DESCONTO6"};
    // Pointers to the members, so the loop can store each created edit in its own member. names,
    // fields and targets must stay six long and in the same order, because index i links a member,
    // its object name and its DESCONTO column.
    ui::DBEdit **targets[] = {&DBEdit5, &DBEdit6, &DBEdit9, &DBEdit10, &DBEdit11, &DBEdit12};
    for (int i = 0; i < 6; ++i) {
        *targets[i] = edit(names[i], fields[i]);
        (*targets[i])->setMaximumWidth(70);
        discounts << *targets[i] << new QLabel(QStringLiteral("%"), panel);
    }
    auto *discountBox = new QHBoxLayout;
    for (QWidget *w : discounts)
        discountBox->addWidget(w);
    discountBox->addStretch();
    grid->addWidget(new QLabel(QStringLiteral("Desconto"), panel), 7, 0);
    grid->addLayout(discountBox, 7, 1);

    AdrockDBRadioGroup1 = new ui::DBRadioGroup(QStringLiteral("Frete"), panel);
    AdrockDBRadioGroup1->setObjectName(QStringLiteral("AdrockDBRadioGroup1"));
    AdrockDBRadioGroup1->setColumns(4);
    AdrockDBRadioGroup1->addItem(QStringLiteral("CIF"), QStringLiteral("C"));
    AdrockDBRadioGroup1->addItem(QStringLiteral("FOB"), QStringLiteral("F"));
    AdrockDBRadioGroup1->addItem(QStringLiteral("A Retirar"), QStringLiteral("A"));
    AdrockDBRadioGroup1->addItem(QStringLiteral("CIF/FOB"), QStringLiteral("I"));
    AdrockDBRadioGroup1->setDataSource(DS_Ordem_Compra, QStringLiteral("TIPO_FRETE"));
    Label20 = new QLabel(QStringLiteral("CIF Até"), panel);
    Label20->setObjectName(QStringLiteral("Label20"));
    DBEdit14 = edit(QStringLiteral("DBEdit14"), QStringLiteral("LIMITE_FRETE_CIF"));
    DBEdit7 = edit(QStringLiteral("DBEdit7"), QStringLiteral("FRETE"));
    // An empty label fills column 0, because the radio group shows its own caption.
    row(8, QString(),
        {AdrockDBRadioGroup1, Label20, DBEdit14, new QLabel(QStringLiteral("Valor"), panel),
         DBEdit7},
        new QLabel(panel));
    DBEdit13 = edit(QStringLiteral("DBEdit13"), QStringLiteral("SEQUENCIAL_TRANSPORTADORA"));
    b_transportadora = lookupButton(panel, QStringLiteral("b_transportadora"));
    row(9, QStringLiteral("Transportadora"),
        {DBEdit13, b_transportadora, text(QStringLiteral("RAZAO_SOCIAL_TRANSPORTADORA"))});
    DBEdit15 = edit(QStringLiteral("DBEdit15"), QStringLiteral("SEQUENCIAL_LOCAL_ENTREGA"));
    b_local_entrega = lookupButton(panel, QStringLiteral("b_local_entrega"));
    row(10, QStringLiteral("Local de Entrega"),
        {DBEdit15, b_local_entrega, text(QStringLiteral("DESCRICAO_LOCAL"))});
    DBMemo1 = new ui::DBMemo(panel);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setToolTip(QStringLiteral("Observação Pública"));
    DBMemo1->setDataSource(DS_Ordem_Compra, QStringLiteral("OBSERVACAO"));
    DBMemo2 = new ui::DBMemo(panel);
    DBMemo2->setObjectName(QStringLiteral("DBMemo2"));
    DBMemo2->setToolTip(QStringLiteral("Observação Sigilosa"));
    DBMemo2->setDataSource(DS_Ordem_Compra, QStringLiteral("OBSERVACAO_SIGILOSA"));
    // The two memos share one row, each limited to a few lines. FormShow hides the confidential
    // memo from users without the employee flag.
    for (ui::DBMemo *m : {DBMemo1, DBMemo2})
        m->setMaximumHeight(48);
    row(11, QStringLiteral("Observações"), {DBMemo1, DBMemo2});
    // Shows VALOR_TOTAL, which Calcula_Valor_Total rewrites after every change to the lines,
    // discounts or freight.
    lblValorTotal = text(QStringLiteral("VALOR_TOTAL"), true);
    lblValorTotal->setObjectName(QStringLiteral("lblValorTotal"));
    row(12, QStringLiteral("Valor Total"), {lblValorTotal});
    clientLayout()->addWidget(panel);
}

void TF_Compra_Direta_Altera::buildLists()
{
    PageControl1 = new QTabWidget(clientArea());
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Builds one tab with a read-only grid, because lines are edited only through the child
    // windows. Beside the grid it puts a column of buttons; each pair's text gives the object name
    // first and the caption second, and the new button is written through its member pointer so
    // bindEvents can connect it.
    auto page = [&](const QString &name, const QString &caption, ui::DBGrid *&grid,
                    ui::DataSource *source, const QList<ui::GridColumn> &columns,
                    std::initializer_list<std::pair<QToolButton **, QStringList>> buttons) {
        auto *w = new QWidget(PageControl1);
        w->setObjectName(name);
        auto *box = new QHBoxLayout(w);
        grid = new ui::DBGrid(w);
        grid->setDataSource(source);
        grid->setColumns(columns);
        grid->setReadOnly(true);
        box->addWidget(grid, 1);
        auto *side = new QVBoxLayout;
        for (const auto &[target, text] : buttons) {
            auto *b = new QToolButton(w);
            b->setObjectName(text[0]);
            b->setText(text[1]);
            b->setMinimumWidth(90);
            side->addWidget(b);
            *target = b;
        }
        side->addStretch();
        box->addLayout(side);
        PageControl1->addTab(w, caption);
    };
    page(QStringLiteral("TabSheet1"), QStringLiteral("Itens"), DBGrid1, DS_Item_Compra,
         {{"DBGrid1Material", "CODIGO_MATERIAL", "Material"},
          {"DBGrid1Nome", "NOME_MATERIAL", "Nome"},
          {"DBGrid1Marca", "MARCA", "Marca"},
          {"DBGrid1Quantidade", "QUANTIDADE", "Quantidade"},
          {"DBGrid1ValorUnitario", "VALOR_UNITARIO", "Valor Unitário"},
          {"DBGrid1ValorTotal", "VALOR_TOTAL", "Valor Total"}},
         {{&b_adiciona, {"b_adiciona", "&Adiciona"}},
          {&b_modifica, {"b_modifica", "&Modifica"}},
          {&b_exclui, {"b_exclui", "E&xclui"}}});
    // The grid's object name is set after page returns, because page only creates the grid through
    // the reference.
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    page(QStringLiteral("TabSheet2"), QStringLiteral("Pagamento"), DBGrid2, DS_Pagamento_Ordem,
         {{"DBGrid2Forma", "CODIGO_FORMA_PAGAMENTO", "Forma Pagamento"},
          {"DBGrid2Descricao", "DESCRICAO_FORMA_PAGAMENTO", "Descrição"},
          {"DBGrid2Data", "DATA", "Data"},
          {"DBGrid2Percentual", "PERCENTUAL_PAGAMENTO", "Percentual"}},
         {{&b_adiciona2, {"b_adiciona2", "A&diciona"}},
          {&b_modifica2, {"b_modifica2", "M&odifica"}},
          {&b_exclui2, {"b_exclui2", "Excl&ui"}}});
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    // The tabs get stretch factor 1, so they take the height left over by the header panel.
    clientLayout()->addWidget(PageControl1, 1);

    // the lists' menus: their keys work while the list has the focus
    // the lists' menus run the actions themselves: they work also where the window is locked
    // and its buttons are disabled
    using Action = void (TF_Compra_Direta_Altera::*)();
    // Each menu action is recorded in m_listActions with the handler it runs, so FormShow can
    // disable the actions the user has no right to. WidgetShortcut limits each key to the grid
    // that holds the action.
    auto menu = [&](const QString &name, ui::DBGrid *grid,
                    std::initializer_list<std::tuple<QString, QKeySequence, Action>> items) {
        auto *m = new QMenu(grid);
        m->setObjectName(name);
        for (const auto &[caption, key, action] : items) {
            QAction *a = m->addAction(caption);
            m_listActions.append({action, a});
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetShortcut);
            // Ctrl+Del is also the window's key for deleting the order: the window's item
            // decides by the focused list (Novo1Click), so the list does not claim it too
            if (key != QKeySequence(Qt::CTRL | Qt::Key_Delete))
                grid->addAction(a);
            // The handler runs through ui::guarded, as the button handlers do. The action then
            // calls the member function through the pointer in the tuple.
            connect(a, &QAction::triggered, this,
                    ui::guarded([this, f = action] { (this->*f)(); }));
        }
        // The point arrives in the viewport's coordinates, so it is mapped from the viewport and
        // not from the grid itself; otherwise the menu would be offset by the header row.
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this,
                [m, grid](const QPoint &p) { m->exec(grid->viewport()->mapToGlobal(p)); });
        return m;
    };
    PopupMenuItens = menu(QStringLiteral("PopupMenuItens"), DBGrid1,
                          {{QStringLiteral("&Adiciona"), QKeySequence(Qt::Key_Insert),
                            &TF_Compra_Direta_Altera::b_adicionaClick},
                           {QStringLiteral("&Modifica"), QKeySequence(Qt::ALT | Qt::Key_Return),
                            &TF_Compra_Direta_Altera::b_modificaClick},
                           {QStringLiteral("E&xclui"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
                            &TF_Compra_Direta_Altera::b_excluiClick}});
    // The payment menu has Adiciona and Exclui only; changing a payment line goes through the
    // button or a double click.
    PopupMenuPagamento = menu(QStringLiteral("PopupMenuPagamento"), DBGrid2,
                              {{QStringLiteral("A&diciona"), QKeySequence(Qt::Key_Insert),
                                &TF_Compra_Direta_Altera::b_adiciona2Click},
                               {QStringLiteral("Excl&ui"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
                                &TF_Compra_Direta_Altera::b_exclui2Click}});
}

void TF_Compra_Direta_Altera::bindEvents()
{
    // Leaving any of the six discount edits or the freight edit recomputes the order total from
    // the stored lines.
    for (ui::DBEdit *e : {DBEdit5, DBEdit6, DBEdit9, DBEdit10, DBEdit11, DBEdit12, DBEdit7})
        e->OnExit = [this] { Calcula_Valor_Total(); };
    // Leaving the supplier field reloads the seller from the supplier row. This replaces both
    // Edit1's text and m_sellerRead.
    DBEdit3->OnExit = [this] { fillSellerName(); };
    // Gives the edit an exit step that reads column from table where key equals the header's
    // current key value, and writes the result into the shown name. For dbEmpenho, this is
    // DESCRICAO from KORVA_GER.EMPENHO for CODIGO_EMPENHO, written into DESCRICAO_EMPENHO. The
    // arguments are captured by value because the step runs later.
    auto describe = [this](ui::DBEdit *e, const QString &target, const QString &table,
                           const QString &column, const QString &key) {
        e->OnExit = [=, this] {
            Q_Ordem_Compra->fieldByName(target).setValue(LookupValue(
                table, column, key, QString(), Q_Ordem_Compra->fieldByName(key).value()));
        };
    };
    describe(dbEmpenho, QStringLiteral("DESCRICAO_EMPENHO"), QStringLiteral("KORVA_GER.EMPENHO"),
             QStringLiteral("DESCRICAO"), QStringLiteral("CODIGO_EMPENHO"));
    describe(DBEdit15, QStringLiteral("DESCRICAO_LOCAL"), QStringLiteral("KORVA_MAT.LOCAL_ENTREGA"),
             QStringLiteral("DESCRICAO_LOCAL"), QStringLiteral("SEQUENCIAL_LOCAL_ENTREGA"));
    describe(DBEdit16, QStringLiteral("RAZAO_SOCIAL_EMPRESA"), QStringLiteral("KORVA_FIS.EMPRESA"),
             QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("CODIGO_EMPRESA"));
    describe(DBEdit17, QStringLiteral("DESCRICAO_INDICE"), QStringLiteral("KORVA_FIN.INDICE"),
             QStringLiteral("DESCRICAO"), QStringLiteral("CODIGO_INDICE"));
    // The carrier's exit step also checks that the carrier is active, so DBEdit13Exit is used
    // instead of describe.
    DBEdit13->OnExit = [this] { DBEdit13Exit(); };

    // Statements for the global search. :wordsearch filters the description, and each statement
    // lists the description first and the code second. lookup sets ResultField to 2 for every one
    // of them.
    const QString empenhos = QStringLiteral(
        "SELECT /*PRG #1506*/ Descricao \"Descrição\", Codigo_Empenho \"Código\" FROM "
        "KORVA_GER.EMPENHO WHERE descricao LIKE :wordsearch ORDER BY Codigo_Empenho");
    const QString transportadoras = QStringLiteral(
        "SELECT /*PRG #1506*/ T.razao_social \"Razão Social\", T.sequencial_transportadora "
        "\"Código\" FROM KORVA_VEN.TRANSPORTADORA T JOIN KORVA_VEN.V_ENTIDADE E ON "
        "E.id_entidade = T.id_entidade WHERE T.razao_social LIKE :wordsearch");
    const QString locais = QStringLiteral(
        "SELECT /*PRG #1506*/ Descricao_Local \"Local\", sequencial_local_entrega \"Código\" "
        "FROM KORVA_MAT.LOCAL_ENTREGA WHERE Descricao_Local LIKE :wordsearch");
    const QString empresas = QStringLiteral(
        "SELECT /*PRG #1506*/ Razao_Social \"Razão Social\", Codigo_Empresa \"Código\" FROM "
        "KORVA_FIS.EMPRESA WHERE Razao_Social LIKE :wordsearch ORDER BY Codigo_Empresa");
    const QString indices = QStringLiteral(
        "SELECT /*PRG #1506*/ Descricao \"Descrição\", Codigo_Indice \"Código\" FROM "
        "KORVA_FIN.INDICE WHERE descricao LIKE :wordsearch ORDER BY Codigo_Indice");
    const std::tuple<QToolButton *, ui::DBEdit *, QString, QString> lookups[] = {
        {b_empenho, dbEmpenho, QStringLiteral("CODIGO_EMPENHO"), empenhos},
        {b_transportadora, DBEdit13, QStringLiteral("SEQUENCIAL_TRANSPORTADORA"), transportadoras},
        {b_local_entrega, DBEdit15, QStringLiteral("SEQUENCIAL_LOCAL_ENTREGA"), locais},
        {b_empresa, DBEdit16, QStringLiteral("CODIGO_EMPRESA"), empresas},
        {b_indice, DBEdit17, QStringLiteral("CODIGO_INDICE"), indices}};
    // Each search button runs lookup for its edit and header column, guarded like the other
    // handlers. f3ClicksButton ties the edit to the same button.
    for (const auto &[button, field, column, statement] : lookups) {
        connect(button, &QToolButton::clicked, this,
                ui::guarded([=, this] { lookup(field, column, statement); }));
        f3ClicksButton(field, button);
    }

    connect(AdrockDBRadioGroup1, &ui::DBRadioGroup::itemClicked, this,
            ui::guarded([this] { AdrockDBRadioGroup1Click(); }));
    connect(b_adiciona, &QToolButton::clicked, this, ui::guarded([this] { b_adicionaClick(); }));
    connect(b_modifica, &QToolButton::clicked, this, ui::guarded([this] { b_modificaClick(); }));
    connect(b_exclui, &QToolButton::clicked, this, ui::guarded([this] { b_excluiClick(); }));
    connect(b_adiciona2, &QToolButton::clicked, this, ui::guarded([this] { b_adiciona2Click(); }));
    connect(b_modifica2, &QToolButton::clicked, this, ui::guarded([this] { b_modifica2Click(); }));
    connect(b_exclui2, &QToolButton::clicked, this, ui::guarded([this] { b_exclui2Click(); }));
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this,
            ui::guarded([this] { b_modificaClick(); }));
    connect(DBGrid2, &QAbstractItemView::doubleClicked, this,
            ui::guarded([this] { b_modifica2Click(); }));

    // Display formats for the header's discount and amount fields, set again on every open of the
    // query.
    Q_Ordem_Compra->afterOpen = [](db::Query &q) {
        for (const char *d :
             {"DESCONTO", "DESCONTO2", "DESCONTO3", "DESCONTO4", "DESCONTO5", "DESCONTO6"})
            q.fieldByName(QString::fromLatin1(d)).setDisplayFormat(QStringLiteral(",0.00"));
        for (const char *v : {"IPI", "FRETE", "VALOR_TOTAL"})
            q.fieldByName(QString::fromLatin1(v))
                .setDisplayFormat(QStringLiteral("###,###,##0.00"));
    };
    // The unit price shows six decimal places and the percentages four, while quantity and total
    // show two.
    Q_Item_Compra->afterOpen = [](db::Query &q) {
        for (const char *v : {"QUANTIDADE", "VALOR_TOTAL"})
            q.fieldByName(QString::fromLatin1(v))
                .setDisplayFormat(QStringLiteral("###,###,##0.00"));
        q.fieldByName(QStringLiteral("VALOR_UNITARIO"))
            .setDisplayFormat(QStringLiteral("###,###,##0.000000"));
        for (const char *p : {"DESCONTO_PERCENTUAL", "DESCONTO_PROMOCIONAL", "DESCONTO_OUTROS",
                              "ACRESCIMO_PERCENTUAL"})
            q.fieldByName(QString::fromLatin1(p)).setDisplayFormat(QStringLiteral("###,##0.0000"));
        q.fieldByName(QStringLiteral("PERCENTUAL_IPI"))
            .setDisplayFormat(QStringLiteral("###,##0.00"));
    };
    // The total is recomputed before every header post, so the saved VALOR_TOTAL matches the
    // stored lines, discounts and freight. A carrier is checked only when it is set and not zero;
    // an inactive carrier's error stops the post.
    Q_Ordem_Compra->beforePost = [this](db::Query &q) {
        Calcula_Valor_Total();
        const db::Field &carrier = q.fieldByName(QStringLiteral("SEQUENCIAL_TRANSPORTADORA"));
        if (!carrier.isNull() && carrier.asFloat() != 0)
            checkCarrierActive(carrier.value());
    };
    // The seller is written after the header row is posted, still inside the save that Grava runs.
    Q_Ordem_Compra->afterPost = [this](db::Query &q) { writeSeller(q); };
    // A new line gets its id from the sequence and the order's key from the header. Its amounts,
    // discounts and surcharge start at zero, and TIPO_APLICACAO starts as "E".
    Q_Item_Compra->afterInsert = [this](db::Query &q) {
        q.fieldByName(QStringLiteral("ID_ITEM_COMPRA"))
            .setValue(NextSequenceValue(QStringLiteral("korva_mat.sq_item_compra")));
        q.fieldByName(QStringLiteral("APLICACAO_DIRETA")).setValue(0);
        q.fieldByName(QStringLiteral("ANO_ORDEM_COMPRA"))
            .setValue(Q_Ordem_Compra->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).value());
        q.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA"))
            .setValue(Q_Ordem_Compra->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).value());
        for (const char *z : {"DESCONTO_PERCENTUAL", "PERCENTUAL_IPI", "DESCONTO_PROMOCIONAL",
                              "DESCONTO_OUTROS", "ACRESCIMO_PERCENTUAL", "VALOR_UNITARIO"})
            q.fieldByName(QString::fromLatin1(z)).setValue(0);
        q.fieldByName(QStringLiteral("TIPO_APLICACAO")).setValue(QStringLiteral("E"));
        // When the approval setting is non-zero, the line starts unapproved (null). Otherwise it
        // is approved at once with 1.
        const bool approval =
            GetConfigValue(QStringLiteral("utiliza_aprovacao_ordem_compra")).toDouble() != 0;
        q.fieldByName(QStringLiteral("APROVADO")).setValue(approval ? QVariant() : QVariant(1));
        Q_Estoque_Produto->close(); // the stock shown was another line's
        // F_Item is null until the constructor has created it. Errors opening the distribution
        // totals are swallowed, so inserting the line still goes on.
        if (F_Item)
            ui::runGuarded([this] {
                try {
                    F_Item->Abre_Total_Distribuido();
                } catch (...) {
                    // the distribution totals of a line not yet stored may not open
                }
            });
    };
    // Before a line is posted, its total is computed from its terms, using the grade formula when
    // grade purchasing is on, and the current database user is recorded.
    Q_Item_Compra->beforePost = [this](db::Query &q) {
        const LineTerms t = lineTermsOf(q);
        q.fieldByName(QStringLiteral("VALOR_TOTAL"))
            .setValue(gradePurchasing() ? gradeLineValue(t) : lineValue(t));
        q.fieldByName(QStringLiteral("USUARIO")).setValue(GetDatabaseUser());
        // The material must exist and be bought directly ('DI'). Otherwise the error stops the
        // post, so the computed total and user are not saved.
        db::Query m;
        m.setSql(QStringLiteral(
            "SELECT /*PRG #1506*/ M.NOME NOME_MATERIAL, F.LOTE_VALIDADE_COMPRA FROM "
            "KORVA_MAT.MATERIAL M JOIN KORVA_MAT.FAMILIA F ON F.CODIGO_FAMILIA = M.CODIGO_FAMILIA "
            "WHERE M.CODIGO_MATERIAL = :codigo_material AND M.FORMA_COMPRA = 'DI'"));
        m.paramByName(QStringLiteral("codigo_material"))
            .setAsFloat(number(q.fieldByName(QStringLiteral("CODIGO_MATERIAL"))));
        m.open();
        if (m.isEmpty())
            throw db::Error(QStringLiteral(
                "Material inválido ou não cadastrado.Verifique se sua forma compra é direta !"));
    };
    // After a line is posted, the header's IPI is rewritten from the lines now stored.
    Q_Item_Compra->afterPost = [this](db::Query &) { AtualizaIPI(); };

    Q_Pagamento_Ordem->afterOpen = [](db::Query &q) {
        q.fieldByName(QStringLiteral("PERCENTUAL_PAGAMENTO"))
            .setDisplayFormat(QStringLiteral("##0.00 %"));
    };
    // a new line proposes what is still missing to reach 100 %
    Q_Pagamento_Ordem->afterInsert = [this](db::Query &q) {
        // The payment line takes the order's year and number from the header.
        for (const char *key : {"ANO_ORDEM_COMPRA", "NUMERO_ORDEM_COMPRA"})
            q.fieldByName(QString::fromLatin1(key))
                .setValue(Q_Ordem_Compra->fieldByName(QString::fromLatin1(key)).value());
        // Sums the percentages already stored for the order. Lines still waiting in the cache are
        // not counted, and an order with no stored payment lines gives a null sum, read as 0.
        db::Query sum;
        sum.setSql(QStringLiteral(
            "SELECT /*PRG #1506*/ SUM(COALESCE(PERCENTUAL_PAGAMENTO, 0)) TOTAL FROM "
            "KORVA_MAT.PAGAMENTO_ORDEM WHERE NUMERO_ORDEM_COMPRA = :numero_ordem_compra AND "
            "ANO_ORDEM_COMPRA = :ano_ordem_compra"));
        sum.paramByName(QStringLiteral("numero_ordem_compra"))
            .setAsFloat(
                Q_Ordem_Compra->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat());
        sum.paramByName(QStringLiteral("ano_ordem_compra"))
            .setAsFloat(Q_Ordem_Compra->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat());
        sum.open();
        // at the column's scale (four places): 32,12 + 33,33 + 34,55 leaves 0, not 1,4e-14
        const double stored = sum.isEmpty() ? 0.0 : roundHalfAway(number(sum.field(0)), 4);
        // Proposes the remainder up to 100. For example, 60 stored gives 40; 100 or more gives 0,
        // so 120 stored gives 0 and not -20.
        q.fieldByName(QStringLiteral("PERCENTUAL_PAGAMENTO"))
            .setValue(stored >= 100 ? 0.0 : roundHalfAway(100 - stored, 4));
    };
    // The check runs only while the payment window exists and its date edit is enabled. A missing
    // due date or emission date passes.
    Q_Pagamento_Ordem->beforePost = [this](db::Query &q) {
        if (!F_Pagamento || !F_Pagamento->DBDateEdit1->isEnabled())
            return;
        const db::Field &due = q.fieldByName(QStringLiteral("DATA"));
        const db::Field &emission = Q_Ordem_Compra->fieldByName(QStringLiteral("DATA_EMISSAO"));
        // A due date on the emission day is accepted because the test is <=. For example, emission
        // 10/03 with due date 05/03 is refused.
        if (due.isNull() || emission.isNull() || emission.asDate() <= due.asDate())
            return;
        ui::messageBox(
            QStringLiteral("Data de Vencimento menor que a data de emissão da Ordem de Compra!"),
            ui::Icon::Error);
        // The focus goes back to the due date, and Abort stops the post after the message has been
        // shown.
        F_Pagamento->DBDateEdit1->setFocus();
        throw db::Abort();
    };
}

// Read from the configuration on every call, so a change to the setting applies at once. Only the
// exact value 1 turns grade purchasing on.
bool TF_Compra_Direta_Altera::gradePurchasing() const
{
    return GetConfigValue(QStringLiteral("compra_grade")).toInt() == 1;
}

// Opens the global search with statement and, if a value comes back, writes it into the header
// column. It then runs the edit's exit step, so the shown name is updated as if the user had typed
// the code and left the field.
void TF_Compra_Direta_Altera::lookup(ui::DBEdit *field, const QString &column,
                                     const QString &statement)
{
    // The edit gets the focus before the search opens, so the focus returns to it when the search
    // closes.
    field->setFocus();
    F_PesquisaGlobal->Query->setSql(statement);
    F_PesquisaGlobal->ResultField = 2;
    F_PesquisaGlobal->WordSearch = true;
    const QVariant value = F_PesquisaGlobal->Open();
    // A cancelled search returns a null or invalid value, and the header is left unchanged.
    if (value.isNull() || !value.isValid())
        return;
    // The header must be in edit state to take the value. This also applies when the order was
    // only being browsed.
    if (Q_Ordem_Compra->state() == db::DataSetState::Browse)
        Q_Ordem_Compra->edit();
    Q_Ordem_Compra->fieldByName(column).setValue(value);
    if (field->OnExit)
        field->OnExit();
}

// Sums VALOR_TOTAL over the lines stored for the order. orderTotal combines that sum with the six
// header discounts and the freight, and the result is written into the header's VALOR_TOTAL.
void TF_Compra_Direta_Altera::Calcula_Valor_Total()
{
    db::Query q;
    q.setSql(
        QStringLiteral("SELECT /*PRG #1506*/ SUM(VALOR_TOTAL) VALOR FROM KORVA_MAT.ITEM_COMPRA "
                       "WHERE NUMERO_ORDEM_COMPRA = :numero_ordem AND ANO_ORDEM_COMPRA = "
                       ":ano_ordem"));
    q.paramByName(QStringLiteral("numero_ordem"))
        .setAsFloat(Q_Ordem_Compra->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat());
    q.paramByName(QStringLiteral("ano_ordem"))
        .setAsFloat(Q_Ordem_Compra->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat());
    q.open();
    // An order without lines gives a null SUM, which number reads as 0, so the total comes from
    // the freight alone.
    const double items = q.isEmpty() ? 0.0 : number(q.field(0));
    QList<double> discounts;
    for (const char *d :
         {"DESCONTO", "DESCONTO2", "DESCONTO3", "DESCONTO4", "DESCONTO5", "DESCONTO6"})
        discounts << number(Q_Ordem_Compra->fieldByName(QString::fromLatin1(d)));
    const double total =
        orderTotal(items, discounts, number(Q_Ordem_Compra->fieldByName(QStringLiteral("FRETE"))));
    if (Q_Ordem_Compra->state() == db::DataSetState::Browse)
        Q_Ordem_Compra->edit();
    Q_Ordem_Compra->fieldByName(QStringLiteral("VALOR_TOTAL")).setValue(total);
}

void TF_Compra_Direta_Altera::showStoredValues()
{
    // the database keeps both with the lines: what is shown is what it holds now
    Calcula_Valor_Total();
    AtualizaIPI();
}

void TF_Compra_Direta_Altera::AtualizaIPI()
{
    // IPI is the line total minus the net goods value: the unit price less each discount, times
    // the quantity. Each discount is taken from the full price. For example, price 100, 10% off,
    // quantity 2 and total 198 give 198 − 90 × 2 = 18. Surcharges are not subtracted.
    db::Query q;
    q.setSql(QStringLiteral(
        "SELECT /*PRG #1506*/ SUM(VALOR_TOTAL - (VALOR_UNITARIO - VALOR_UNITARIO * "
        "COALESCE(DESCONTO_PERCENTUAL, 0) / 100.0 - VALOR_UNITARIO * COALESCE(DESCONTO_OUTROS, "
        "0) / 100.0 - VALOR_UNITARIO * COALESCE(DESCONTO_PROMOCIONAL, 0) / 100.0) * QUANTIDADE) "
        "VALOR_IPI FROM KORVA_MAT.ITEM_COMPRA WHERE ANO_ORDEM_COMPRA = :ano AND "
        "NUMERO_ORDEM_COMPRA = :numero"));
    q.paramByName(QStringLiteral("ano"))
        .setAsFloat(Q_Ordem_Compra->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat());
    q.paramByName(QStringLiteral("numero"))
        .setAsFloat(Q_Ordem_Compra->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat());
    q.open();
    if (Q_Ordem_Compra->state() == db::DataSetState::Browse)
        Q_Ordem_Compra->edit();
    // With no lines the SUM is null, so a null IPI is stored.
    Q_Ordem_Compra->fieldByName(QStringLiteral("IPI"))
        .setValue(q.isEmpty() ? QVariant() : q.field(0).value());
}

void TF_Compra_Direta_Altera::AdrockDBRadioGroup1Click()
{
    // Applies the rules of the chosen freight type. FormShow also calls this, so an order is shown
    // in the state its stored type requires.
    const QString kind = AdrockDBRadioGroup1->value().toString();
    if (kind.isEmpty())
        return;
    auto ensureEditing = [this] {
        if (Q_Ordem_Compra->state() == db::DataSetState::Browse)
            Q_Ordem_Compra->edit();
    };
    // Only "I" (CIF/FOB) uses the CIF limit. For every other type the limit is hidden and cleared.
    const bool cifLimit = kind == QStringLiteral("I");
    Label20->setVisible(cifLimit);
    DBEdit14->setVisible(cifLimit);
    // CIF and "A Retirar" carry no freight: the freight value is set to 0, the carrier is cleared,
    // and their edits are greyed. FOB and CIF/FOB leave them open.
    const bool noFreight = kind == QStringLiteral("C") || kind == QStringLiteral("A");
    const QString grey = QStringLiteral("background: palette(window);");
    // locked, the rules still set the values, but open nothing for typing or looking up
    const bool open = !noFreight && Tag != 1;
    for (ui::DBEdit *e : {DBEdit7, DBEdit13}) {
        e->setEnabled(open);
        e->setStyleSheet(noFreight ? grey : QString());
    }
    b_transportadora->setEnabled(open);
    if (!cifLimit) {
        // Clearing the limit puts the header in edit state. Because FormShow calls this method,
        // opening an order with a type other than "I" already leaves it in edit state.
        ensureEditing();
        Q_Ordem_Compra->fieldByName(QStringLiteral("LIMITE_FRETE_CIF")).clear();
    }
    if (noFreight) {
        ensureEditing();
        Q_Ordem_Compra->fieldByName(QStringLiteral("FRETE")).setValue(0);
        Q_Ordem_Compra->fieldByName(QStringLiteral("SEQUENCIAL_TRANSPORTADORA")).clear();
    }
}

// Finds the carrier's entity and refuses a carrier whose active flag is 0. The exception stops
// whatever called it: a header post, or the exit from the carrier field.
void TF_Compra_Direta_Altera::checkCarrierActive(const QVariant &carrier)
{
    const QVariant entity =
        LookupValue(QStringLiteral("KORVA_VEN.TRANSPORTADORA"), QStringLiteral("ID_ENTIDADE"),
                    QStringLiteral("SEQUENCIAL_TRANSPORTADORA"), QString(), carrier);
    if (GetEntityActiveFlag(entity.toDouble()) == 0)
        throw db::Error(QStringLiteral("Atenção! Essa Transportadora encontra-se inativada no "
                                       "Sistema. Verificar o Cadastro de Entidades! "));
}

void TF_Compra_Direta_Altera::DBEdit13Exit()
{
    // The name is written even when the lookup finds nothing, so an unknown or cleared code also
    // clears the shown name.
    const QVariant carrier =
        Q_Ordem_Compra->fieldByName(QStringLiteral("SEQUENCIAL_TRANSPORTADORA")).value();
    const QVariant name =
        LookupValue(QStringLiteral("KORVA_VEN.TRANSPORTADORA"), QStringLiteral("RAZAO_SOCIAL"),
                    QStringLiteral("SEQUENCIAL_TRANSPORTADORA"), QString(), carrier);
    if (Q_Ordem_Compra->state() == db::DataSetState::Browse)
        Q_Ordem_Compra->edit();
    Q_Ordem_Compra->fieldByName(QStringLiteral("RAZAO_SOCIAL_TRANSPORTADORA")).setValue(name);
    // Without a name there is no carrier to check. An unknown code is left to the check in the
    // header's beforePost.
    if (name.toString().isEmpty())
        return;
    checkCarrierActive(carrier);
}

// The seller belongs to the supplier: written within the save, before the header, and only
// when the buyer changed it, over the name read (another buyer's new name is told, not lost).
void TF_Compra_Direta_Altera::writeSeller(db::Query &order)
{
    const QString seller = Edit1->text().trimmed();
    // A blank field or an unchanged name writes nothing. Clearing Edit1 therefore never erases the
    // stored seller.
    if (seller.isEmpty() || seller == m_sellerRead)
        return;
    const double supplier = order.fieldByName(QStringLiteral("CODIGO_FORNECEDOR")).asFloat();
    // the database's routine writes it (a supplier is every company's: only one of the
    // buyer's companies' suppliers, and nothing else of its row), over the name read
    db::Query u;
    // The database routine receives the new name and the name read. A result of 1 in LINHAS means
    // the name was written; anything else is handled as a change by another user.
    u.setSql(QStringLiteral("SELECT /*PRG #1506*/ FORNECEDOR_VENDEDOR_GRAVAR(:codigo_fornecedor, "
                            ":nome_vendedor, :lido) LINHAS FROM DUAL"));
    u.paramByName(QStringLiteral("nome_vendedor")).setAsString(seller);
    u.paramByName(QStringLiteral("codigo_fornecedor")).setAsInteger(qint64(supplier));
    u.paramByName(QStringLiteral("lido")).setAsString(m_sellerRead);
    u.open();
    if (u.field(0).asInteger() == 1) {
        // The name is kept aside until Grava knows the save committed, because a failed save does
        // not keep it.
        m_sellerWritten = seller; // what was read once the save commits
        return;
    }
    // what is stored now becomes what was read: saving again writes the buyer's name over it
    const QString read = std::exchange(m_sellerRead, storedSeller(supplier));
    // The conflict lists the name read before, the name stored now and the buyer's name. Throwing
    // it stops the save, with the table and the statement attached.
    db::Conflict conflict(
        db::Conflict::changedText(), u.sql().join(u'\n'), objectName(),
        QStringLiteral("KORVA_MAT.FORNECEDOR"),
        {{QStringLiteral("Vendedor"), read, m_sellerRead, seller, db::FieldType::String}}, false);
    // QPointer lets the stored-name choice run after the window is gone: it then does nothing
    // instead of touching a deleted edit.
    conflict.useStored = [edit = QPointer<QLineEdit>(Edit1), stored = m_sellerRead] {
        if (edit)
            edit->setText(stored);
    };
    throw conflict;
}

void TF_Compra_Direta_Altera::Grava()
{
    // Cleared first, so a name left by an earlier failed save cannot count as written by this one.
    m_sellerWritten.clear();
    // If the base save throws, the lines below do not run, and m_sellerRead keeps the name read
    // before the attempt.
    TF_DetailGrid2::Grava();
    // committed: a seller written in it is now the one read (a failed save left it unwritten)
    if (!m_sellerWritten.isEmpty())
        m_sellerRead = std::exchange(m_sellerWritten, QString());
}

// Returns the supplier's seller name as stored now, or an empty string when no supplier row is
// found.
QString TF_Compra_Direta_Altera::storedSeller(double supplier)
{
    db::Query q;
    q.setSql(QStringLiteral("SELECT /*PRG #1506*/ NOME_VENDEDOR FROM KORVA_MAT.FORNECEDOR WHERE "
                            "CODIGO_FORNECEDOR = :codigo_fornecedor"));
    q.paramByName(QStringLiteral("codigo_fornecedor")).setAsFloat(supplier);
    q.open();
    return q.isEmpty() ? QString() : q.field(0).asString();
}

// Loads the seller for the header's supplier into both Edit1 and m_sellerRead. Any name typed but
// not yet saved is lost.
void TF_Compra_Direta_Altera::fillSellerName()
{
    db::Query q;
    q.setSql(QStringLiteral("SELECT /*PRG #1506*/ CODIGO_FORNECEDOR, RAZAO_SOCIAL, NOME_VENDEDOR "
                            "FROM KORVA_MAT.FORNECEDOR WHERE CODIGO_FORNECEDOR = "
                            ":codigo_fornecedor"));
    q.paramByName(QStringLiteral("codigo_fornecedor"))
        .setAsFloat(Q_Ordem_Compra->fieldByName(QStringLiteral("CODIGO_FORNECEDOR")).asFloat());
    q.open();
    m_sellerRead =
        q.isEmpty() ? QString() : q.fieldByName(QStringLiteral("NOME_VENDEDOR")).asString();
    Edit1->setText(m_sellerRead);
}

void TF_Compra_Direta_Altera::FormShow()
{
    // Set before the base's FormShow runs.
    FirstTabField = DBEdit1;
    TF_DetailGrid2::FormShow();
    const double company = Q_Ordem_Compra->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat();
    // Defaults to "U", which keeps the commitment in the header unless the company's parameter
    // says otherwise. A null setting also reads as "U" through the COALESCE.
    TipoAplicacao = QStringLiteral("U");
    ui::runGuarded([&] {
        try {
            db::Query q;
            q.setSql(QStringLiteral(
                "SELECT /*PRG #1506*/ COALESCE(EMPENHO_OBJETO_COMPRA_DIRETA, 'U') TIPO FROM "
                "KORVA_MAT.PARAMETRO_MATERIAIS WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA"));
            q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(company);
            q.open();
            if (!q.isEmpty())
                TipoAplicacao = q.field(0).asString();
        } catch (const std::exception &) {
            // the setting cannot be read: the header commitment stays in use
        }
    });
    // The commitment label, edit, button and name are shown only for "U".
    const bool commitment = TipoAplicacao == QStringLiteral("U");
    for (QWidget *w :
         std::initializer_list<QWidget *>{lblEmpenho, dbEmpenho, b_empenho, dblEmpenho})
        w->setVisible(commitment);
    PageControl1->setCurrentIndex(0);
    // Each list is closed before its parameters change, so opening it runs again with the key of
    // the order now shown.
    for (db::Query *list : {Q_Item_Compra, Q_Pagamento_Ordem}) {
        list->close();
        list->paramByName(QStringLiteral("ANO_ORDEM"))
            .setAsInteger(
                Q_Ordem_Compra->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asInteger());
        list->paramByName(QStringLiteral("NUMERO_ORDEM"))
            .setAsInteger(
                Q_Ordem_Compra->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asInteger());
        list->open();
    }
    // The order-delete button follows the user's delete right only when Tag is 0.
    if (Tag == 0)
        B_Novo->setEnabled(HasUserRight(QStringLiteral("delete"), objectName()));
    // what the user may not do is offered neither by a button nor by a list's menu and key
    struct Barred
    {
        bool refused;
        QToolButton *button;
        void (TF_Compra_Direta_Altera::*handler)();
    };
    // For each right the user lacks, the matching button is disabled, and so is every menu action
    // recorded with the same handler in m_listActions. The keys of a list then do nothing either.
    for (const Barred &b :
         {Barred{NO_Insert, b_adiciona, &TF_Compra_Direta_Altera::b_adicionaClick},
          Barred{NO_Insert, b_adiciona2, &TF_Compra_Direta_Altera::b_adiciona2Click},
          Barred{NO_Delete, b_exclui, &TF_Compra_Direta_Altera::b_excluiClick},
          Barred{NO_Delete, b_exclui2, &TF_Compra_Direta_Altera::b_exclui2Click}}) {
        if (!b.refused)
            continue;
        b.button->setEnabled(false);
        for (const auto &[runs, action] : std::as_const(m_listActions))
            if (runs == b.handler)
                action->setEnabled(false);
    }
    {
        // The confidential memo is shown only when the database user is an employee with
        // OBSERVACAO_SIGILOSA set to 1.
        db::Query q;
        q.setSql(QStringLiteral("SELECT /*PRG #1506*/ 1 FROM KORVA_RH.FUNCIONARIO WHERE USERNAME = "
                                ":usuario AND OBSERVACAO_SIGILOSA = 1"));
        q.paramByName(QStringLiteral("usuario")).setAsString(GetDatabaseUser());
        q.open();
        DBMemo2->setVisible(!q.isEmpty());
    }
    fillSellerName();
    // Applies the stored freight type. As noted in AdrockDBRadioGroup1Click, this can put the
    // header in edit state.
    AdrockDBRadioGroup1Click();
    Q_Parametro_Materiais->close();
    Q_Parametro_Materiais->paramByName(QStringLiteral("empresa")).setAsFloat(company);
    Q_Parametro_Materiais->open();
    // The cost due date is shown only when the company's parameter row exists and its first column
    // is 1.
    const bool costDue =
        !Q_Parametro_Materiais->isEmpty() && Q_Parametro_Materiais->field(0).asInteger() == 1;
    Label25->setVisible(costDue);
    DBDateEdit4->setVisible(costDue);
    lblEmpenho->setText(GetConfigValue(QStringLiteral("plano_contas_unificado")).toDouble() != 0
                            ? QStringLiteral("&Conta Contábil")
                            : QStringLiteral("&Empenho"));
    // For a direct order the brand column is hidden. Index 2 is DBGrid1Marca's place among the
    // columns set in buildLists, so the two must change together.
    if (ui::GridColumn *brand = DBGrid1->column(QStringLiteral("DBGrid1Marca"))) {
        const bool direct = Q_Ordem_Compra->fieldByName(QStringLiteral("DIRETA")).asFloat() != 0;
        brand->visible = !direct;
        DBGrid1->setColumnHidden(2, direct);
    }
}

void TF_Compra_Direta_Altera::b_adicionaClick()
{
    // refusedWithout decides whether the missing insert right stops the action.
    if (refusedWithout(NO_Insert))
        return;
    // with grade purchasing, the line selected before the new one decides the window
    if (gradePurchasing() && sizedLine())
        withGradeWindow(
            [this](TF_Compra_Direta_Altera_Item_Grade &g) { g.NovoRegistro(*Q_Item_Compra); });
    else
        F_Item->NovoRegistro(*Q_Item_Compra);
    // Runs whether the child window saved a line or was cancelled, and shows the total and IPI as
    // stored.
    showStoredValues();
}

void TF_Compra_Direta_Altera::b_modificaClick()
{
    // An empty list has no line to change, so nothing opens.
    if (Q_Item_Compra->isEmpty())
        return;
    // The grade window is chosen by the line selected now, the one being changed.
    if (gradePurchasing() && sizedLine())
        withGradeWindow([this](TF_Compra_Direta_Altera_Item_Grade &g) {
            // an existing line keeps its material
            g.DBEdit1->setEnabled(false);
            g.DBEdit1->setStyleSheet(QStringLiteral("background: palette(window);"));
            g.b_material->setEnabled(false);
            Nomear_Nome_Coluna_Grid();
            g.AlteraRegistro(*Q_Item_Compra);
        });
    else
        F_Item->AlteraRegistro(*Q_Item_Compra);
    showStoredValues();
}

// A line is sized when its TIPO_MATERIAL is "P". An empty list never counts as sized, so the
// single-line window is used.
bool TF_Compra_Direta_Altera::sizedLine() const
{
    return !Q_Item_Compra->isEmpty() &&
           Q_Item_Compra->fieldByName(QStringLiteral("TIPO_MATERIAL")).asString() ==
               QStringLiteral("P");
}

// Creates a new grade window for each call. The unique_ptr deletes it when step returns or throws.
void TF_Compra_Direta_Altera::withGradeWindow(
    const std::function<void(TF_Compra_Direta_Altera_Item_Grade &)> &step)
{
    const std::unique_ptr<TF_Compra_Direta_Altera_Item_Grade> window(
        new TF_Compra_Direta_Altera_Item_Grade(this));
    step(*window);
}

void TF_Compra_Direta_Altera::b_excluiClick()
{
    // Nothing happens on an empty list, or when refusedWithout refuses the deletion.
    if (Q_Item_Compra->isEmpty() || refusedWithout(NO_Delete))
        return;
    if (gradePurchasing()) {
        // the grade window's own deletion: no distribution check, the lots stay
        // the line's size grade goes with it, inside the deletion's transaction
        const auto keep = Q_Item_Compra->beforeDelete;
        Q_Item_Compra->beforeDelete = [](db::Query &line) {
            db::Query grade;
            grade.setSql(QStringLiteral("DELETE /*PRG #1506*/ FROM KORVA_MAT.ITEM_COMPRA_GRADE "
                                        "WHERE ID_ITEM_COMPRA = :id_item_compra"));
            grade.paramByName(QStringLiteral("id_item_compra"))
                .setAsFloat(line.fieldByName(QStringLiteral("ID_ITEM_COMPRA")).asFloat());
            grade.exec();
        };
        // The scope guard restores the saved handler on every exit, including an exception from
        // the grade window.
        const auto restore = qScopeGuard([this, keep] { Q_Item_Compra->beforeDelete = keep; });
        withGradeWindow(
            [this](TF_Compra_Direta_Altera_Item_Grade &g) { g.ExcluiRegistro(*Q_Item_Compra); });
        showStoredValues();
        return;
    }
    // A line with a cost distribution cannot be deleted here. The user is told to delete the
    // distribution first.
    db::Query cost;
    cost.setSql(QStringLiteral("SELECT /*PRG #1506*/ 1 FROM KORVA_MAT.ITEM_COMPRA_CUSTO WHERE "
                               "ID_ITEM_COMPRA = :Id_Item_Compra"));
    cost.paramByName(QStringLiteral("Id_Item_Compra"))
        .setAsFloat(Q_Item_Compra->fieldByName(QStringLiteral("ID_ITEM_COMPRA")).asFloat());
    cost.open();
    if (!cost.isEmpty()) {
        ui::messageBox(QStringLiteral("Existe Distribuição de Custo para este Item.\r\nExclua essa "
                                      "Distribuição antes de excluir o registro."),
                       ui::Icon::Warning, ui::Button::Ok, QStringLiteral(".:: Advertência ::."));
        return;
    }
    if (ui::messageBox(QStringLiteral("Deseja excluir registro?"), ui::Icon::Question,
                       ui::Button::Yes | ui::Button::No) != ui::Button::Yes)
        return;
    // The lots and the line are deleted in one transaction on the list's own connection, so
    // neither is deleted without the other.
    db::Connection &connection = db::Connection::byName(Q_Item_Compra->databaseName());
    db::Transaction transaction(connection);
    try {
        db::Query lots;
        lots.setSql(QStringLiteral("DELETE /*PRG #1506*/ FROM KORVA_MAT.LOTE_VALIDADE WHERE "
                                   "ID_ITEM_COMPRA = :id_item_compra"));
        lots.paramByName(QStringLiteral("id_item_compra"))
            .setAsFloat(Q_Item_Compra->fieldByName(QStringLiteral("ID_ITEM_COMPRA")).asFloat());
        lots.exec();
        // The lots are deleted first by the line's id, and then the line itself through the cached
        // delete statement.
        Q_Item_Compra->deleteRecord();
        Q_Item_Compra->applyUpdates();
        transaction.commit();
    } catch (...) {
        transaction.rollback();
        // After a rollback, cancelUpdates discards the cached deletion, so the line is shown again
        // as stored.
        Q_Item_Compra->cancelUpdates();
        throw;
    }
    // Committing the cached updates only after the transaction commits leaves the cache consistent
    // with what the database keeps.
    Q_Item_Compra->commitUpdates();
    showStoredValues();
}

void TF_Compra_Direta_Altera::b_adiciona2Click()
{
    if (refusedWithout(NO_Insert))
        return;
    // Within the payment window, the new line gets the remaining percentage from afterInsert.
    F_Pagamento->NovoRegistro(*Q_Pagamento_Ordem);
}

void TF_Compra_Direta_Altera::b_modifica2Click()
{
    if (!Q_Pagamento_Ordem->isEmpty())
        F_Pagamento->AlteraRegistro(*Q_Pagamento_Ordem);
}

void TF_Compra_Direta_Altera::b_exclui2Click()
{
    // Deletion is offered only for an existing line when the user is not refused.
    if (!Q_Pagamento_Ordem->isEmpty() && !refusedWithout(NO_Delete))
        F_Pagamento->ExcluiRegistro(*Q_Pagamento_Ordem);
}

void TF_Compra_Direta_Altera::Novo1Click()
{
    // Ctrl+Del in a list deletes the list's line; anywhere else it is the order's deletion
    QWidget *focused = focusWidget();
    if (focused == DBGrid1) {
        b_excluiClick();
        return;
    }
    if (focused == DBGrid2) {
        b_exclui2Click();
        return;
    }
    // Runs the button's handler only when the button is enabled, so without the delete right the
    // key does nothing.
    if (B_Novo->isEnabled())
        B_Novo->click();
}

void TF_Compra_Direta_Altera::B_NovoClick()
{
    // the right of this window's own program, whichever window was shown last
    if (!HasUserRight(QStringLiteral("delete"), objectName())) {
        ui::messageBox(QStringLiteral("Usuário sem direito para esta operação !"), ui::Icon::Error);
        return;
    }
    if (ui::messageBox(QStringLiteral("Deseja excluir registro?"), ui::Icon::Question,
                       ui::Button::Yes | ui::Button::No) != ui::Button::Yes)
        return;
    // Everything that belongs to the order is deleted in one transaction on the header's
    // connection.
    db::Transaction transaction(db::Connection::byName(Q_Ordem_Compra->databaseName()));
    try {
        const double numero =
            Q_Ordem_Compra->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat();
        const double ano =
            Q_Ordem_Compra->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat();
        const QString order = QStringLiteral(
            " WHERE NUMERO_ORDEM_COMPRA = :numero_ordem AND ANO_ORDEM_COMPRA = :ano_ordem");
        // Order of deletion: payments, then lots and size grades, found through the order's lines,
        // then the lines. Lots and grades go before the lines because their subqueries read
        // ITEM_COMPRA.
        for (const QString &statement :
             {QStringLiteral("DELETE /*PRG #1506*/ FROM KORVA_MAT.PAGAMENTO_ORDEM") + order,
              QStringLiteral(
                  "DELETE /*PRG #1506*/ FROM KORVA_MAT.LOTE_VALIDADE WHERE "
                  "ID_ITEM_COMPRA IN (SELECT ID_ITEM_COMPRA FROM KORVA_MAT.ITEM_COMPRA") +
                  order + u')',
              // the size grades of the lines, which exist only with them
              QStringLiteral(
                  "DELETE /*PRG #1506*/ FROM KORVA_MAT.ITEM_COMPRA_GRADE WHERE "
                  "ID_ITEM_COMPRA IN (SELECT ID_ITEM_COMPRA FROM KORVA_MAT.ITEM_COMPRA") +
                  order + u')',
              QStringLiteral("DELETE /*PRG #1506*/ FROM KORVA_MAT.ITEM_COMPRA") + order}) {
            db::Query q;
            q.setSql(statement);
            q.paramByName(QStringLiteral("numero_ordem")).setAsFloat(numero);
            q.paramByName(QStringLiteral("ano_ordem")).setAsFloat(ano);
            q.exec();
        }
        // Pending header edits are cancelled first, so deleteRecord acts on the row as read.
        if (Q_Ordem_Compra->state() != db::DataSetState::Browse)
            Q_Ordem_Compra->cancel();
        // The header row itself is deleted last, through Upd_Ordem_Compra's delete statement keyed
        // by its old values.
        Q_Ordem_Compra->deleteRecord();
        Q_Ordem_Compra->applyUpdates();
        transaction.commit();
    } catch (...) {
        // After a rollback, the cached deletion is discarded. If the row is back, the header
        // returns to edit state before the error is passed on.
        transaction.rollback();
        Q_Ordem_Compra->cancelUpdates();
        if (Q_Ordem_Compra->state() == db::DataSetState::Browse && !Q_Ordem_Compra->isEmpty())
            Q_Ordem_Compra->edit();
        throw;
    }
    Q_Ordem_Compra->commitUpdates();
    MainTable = nullptr;   // nothing left to ask about
    m_orderDeleted = true; // nor any payment schedule to check
    // The window closes once nothing of the order is left to show.
    close();
}

void TF_Compra_Direta_Altera::B_GravaClick()
{
    // Edit state lets the exit steps and the total write into the header.
    if (Q_Ordem_Compra->state() == db::DataSetState::Browse)
        Q_Ordem_Compra->edit();
    // the field being left writes its text and runs its exit step, also while the window is not
    // the active one (when moving the focus alone would not leave it)
    ExecutaOnExit();
    // Moves the focus to the emission date before the total is computed and the save runs.
    DBDateEdit1->setFocus();
    // The total is computed before the base save, and the header's beforePost computes it again.
    Calcula_Valor_Total();
    TF_DetailGrid2::B_GravaClick();
}

bool TF_Compra_Direta_Altera::FormClose()
{
    bool close = true;
    std::exception_ptr failure;
    // An exception from the base is kept, not thrown yet, so the payment check below still runs.
    try {
        close = TF_DetailGrid2::FormClose();
    } catch (...) {
        failure = std::current_exception();
    }
    // whatever the outcome, the payment schedule is checked
    paymentPercentageCheck();
    // After the check, the kept exception is thrown again; otherwise the base's answer is
    // returned.
    if (failure)
        std::rethrow_exception(failure);
    return close;
}

void TF_Compra_Direta_Altera::paymentPercentageCheck()
{
    // Skipped after the order is deleted, and when the payment list is closed or empty, because
    // there is no schedule to add up.
    if (m_orderDeleted || !Q_Pagamento_Ordem->isActive() || Q_Pagamento_Ordem->isEmpty())
        return;
    db::Query q;
    q.setSql(QStringLiteral("SELECT /*PRG #1506*/ SUM(PERCENTUAL_PAGAMENTO) TOTAL FROM "
                            "KORVA_MAT.V_PAGAMENTO_ORDEM WHERE NUMERO_ORDEM_COMPRA = :numero_ordem "
                            "AND ANO_ORDEM_COMPRA = :ano_ordem"));
    q.paramByName(QStringLiteral("numero_ordem"))
        .setAsFloat(Q_Ordem_Compra->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat());
    q.paramByName(QStringLiteral("ano_ordem"))
        .setAsFloat(Q_Ordem_Compra->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat());
    // Sums the stored percentages through the view, so only saved lines count. The result only
    // produces a message and never blocks closing.
    q.open();
    // compared at the column's scale: 32.12 + 33.33 + 34.55 is a hundred
    if (q.isEmpty() || !sameAtScale(number(q.field(0)), 100, 4))
        ui::messageBox(
            QStringLiteral("ATENÇÃO: A soma dos percentuais de pagamento é diferente de 100% !"),
            ui::Icon::Information);
}

} // namespace korva
