/*
 * Shows one supplier's purchase orders for the company and material taken from the follow-up
 * window that opened it, with the items of the focused order below and, under each item, its
 * planned future deliveries. Q_Fornecedor feeds the order grid; the category check boxes re-read
 * it through readOrders, and every change of focused order reloads Q_Materiais,
 * Q_ItemCompraEntregaFutura, the reminder line and the write-off button for that order. Each
 * opening of the order list sets the totals and the OTIF score, and each closing blanks the
 * totals. The ticks in SEL survive re-reads through m_ticked. Before any list moves,
 * postTypedDelivery writes or drops a half-typed future delivery, so a delivery is never left
 * pending under an item that has been replaced.
 */
#include "U_Detalhe_Follow_Up.h"
#include "U_Historico_Previsao.h"
#include "U_Otif_Fornecedor.h"

#include "amendment/U_Compra_Direta_Altera.h"

#include "FollowUpSql.h"
#include "OrderWriteOff.h"
#include "U_Follow_Up.h"
#include "U_Justificativa_Baixa_Ordem.h"

#include "framework/NumEdit.h"
#include "module/CommonRoutines.h"
#include "module/ModuleGlobals.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/format/Format.h"
#include "platform/ui/GridView.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MasterDetailView.h"
#include "platform/ui/MessageBox.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSplitter>
#include <QVBoxLayout>

namespace korva {

namespace {

// Builds the bold navy label used for every shown value (supplier code and name, the four totals);
// the object name is the one given, so the label can be found by name.
QLabel *valueLabel(QWidget *parent, const QString &name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setStyleSheet(QStringLiteral("QLabel { color: navy; font-weight: bold; }"));
    l->setMinimumWidth(90);
    return l;
}

// the display formats of the order list and of an order's items (also in the report's copies)
void ordersFormats(db::Query &q)
{
    // Every listed column is looked up by name, so each query given these formats must return all
    // of them; money columns get two decimals, the two delay columns the looser day format.
    for (const char *money : {"VALOR_TOTAL", "VALOR_PENDENTE", "VALOR_TOTAL_GERAL",
                              "VALOR_PENDENTE_GERAL", "VALOR_INDICE"})
        q.fieldByName(QString::fromLatin1(money)).setDisplayFormat(QStringLiteral(",0.00"));
    for (const char *days : {"ATRASO_MEDIO", "ATRASO"})
        q.fieldByName(QString::fromLatin1(days)).setDisplayFormat(QStringLiteral(",#.##"));
}

// Formats for the items of an order, shared by the grid's query and its report copy; the unit
// value keeps six decimals, every other listed amount two.
void itemsFormats(db::Query &q)
{
    q.fieldByName(QStringLiteral("valor_unitario")).setDisplayFormat(QStringLiteral(",0.000000"));
    for (const char *f :
         {"valor_total", "quantidade", "quantidade_recebida", "total_indice", "unitario_indice",
          "ipi_valor_total", "ipi_valor_unitario", "DESCONTO_CALCULADO"})
        q.fieldByName(QString::fromLatin1(f)).setDisplayFormat(QStringLiteral(",0.00"));
}

} // namespace

// The supplier, company and material are read once, here, from the opener's current row; when the
// parent is not a follow-up window, or its list is closed or empty, they keep their initial values
// and the opener's styles and header labels are not used.
TF_Detalhe_Follow_up::TF_Detalhe_Follow_up(QWidget *parent) : TF_Single_Form(parent)
{
    setObjectName(QStringLiteral("F_Detalhe_Follow_up"));
    // Read once: it decides whether the forecast, note and delivery columns are editable and
    // whether the write buttons are enabled, for the window's whole life.
    m_readOnly = ReadOnlySession();
    m_opener = qobject_cast<TF_Follow_Up *>(parent);
    if (m_opener && m_opener->Q_Principal->isActive() && !m_opener->Q_Principal->isEmpty()) {
        m_supplier =
            m_opener->Q_Principal->fieldByName(QStringLiteral("CODIGO_FORNECEDOR")).asFloat();
        // The company comes from the opener's combo box and the material from its edit box
        // (trimmed), not from the focused row.
        m_company = m_opener->DBLookupComboBox1->keyValue().toDouble();
        m_material = m_opener->edtMaterial->text().trimmed();
    }
    setWindowTitle(QStringLiteral("Detalhe Follow-Up"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    addDivider();
    B_Pedido =
        addToolButton(QStringLiteral("B_Pedido"), QStringLiteral("Ordem de Compra"), QString());
    SpeedButton1 = addToolButton(QStringLiteral("SpeedButton1"),
                                 QStringLiteral("&Baixar Ordem de Compra"), QString());
    SpeedButton2 = addToolButton(QStringLiteral("SpeedButton2"),
                                 QStringLiteral("Enviar Pendências"), QString());
    B_HistoricoPrevisao =
        addToolButton(QStringLiteral("B_HistoricoPrevisao"), QStringLiteral("&Histórico Previsão"),
                      QStringLiteral("Quem alterou a previsão de entrega da ordem, e quando"));
    B_Otif = addToolButton(QStringLiteral("B_Otif"), QStringLiteral("&OTIF"),
                           QStringLiteral("Entregas do fornecedor no prazo e completas: as "
                                          "contagens e as ordens que reduziram o índice"));

    // queries
    Q_Fornecedor = new db::Query(this);
    Q_Fornecedor->setObjectName(QStringLiteral("Q_Fornecedor"));
    Q_Fornecedor->setSql(followup::fornecedorSql());
    // SEL is declared as an integer so the tick column reads and writes 0 or 1, which afterPost
    // compares against 1.
    for (const char *date :
         {"DATA_BAIXA", "DATA_EMISSAO", "PREVISAO_ENTREGA", "PREVISAO_ENTREGA_ORIGINAL"})
        Q_Fornecedor->declareField(QString::fromLatin1(date), db::FieldType::DateTime);
    Q_Fornecedor->declareField(QStringLiteral("SEL"), db::FieldType::Integer);
    // every post is written at once through Upd_Fornecedor (the change cache never holds more
    // than the row being written, and a failed write leaves the row in editing)
    Q_Fornecedor->setCachedUpdates(false);
    // Only a modify statement is set, so order rows can be edited (forecast, note, tick) but not
    // inserted or deleted from here.
    Upd_Fornecedor = new db::UpdateSql(this);
    Upd_Fornecedor->setObjectName(QStringLiteral("Upd_Fornecedor"));
    Upd_Fornecedor->modifySql = followup::fornecedorModifySql();
    Q_Fornecedor->setUpdateObject(Upd_Fornecedor);
    // QRFornecedor and QRMateriais are the report's copies of the two lists and take the same
    // display formats, without the totals or ticks.
    QRFornecedor = new db::Query(this);
    QRFornecedor->setObjectName(QStringLiteral("QRFornecedor"));
    QRFornecedor->setSql(followup::qrFornecedorSql());
    for (const char *date :
         {"DATA_BAIXA", "DATA_EMISSAO", "PREVISAO_ENTREGA", "PREVISAO_ENTREGA_ORIGINAL"})
        QRFornecedor->declareField(QString::fromLatin1(date), db::FieldType::DateTime);
    QRMateriais = new db::Query(this);
    QRMateriais->setObjectName(QStringLiteral("QRMateriais"));
    QRMateriais->setSql(followup::qrMateriaisSql());
    // One row per company holding the follow-up notification setting and its auto-text subject and
    // message; the inner join returns nothing for a company whose auto-text row is missing.
    Q_Notify = new db::Query(this);
    Q_Notify->setObjectName(QStringLiteral("Q_Notify"));
    Q_Notify->setSql(QStringLiteral(
        "SELECT P.UTILIZA_NOTIFY_FOLLOW_UP, P.ID_AUTO_TEXTO_FOLLOW_UP, T.ASSUNTO, T.MENSAGEM FROM "
        "KORVA_MAT.PARAMETRO_MATERIAIS P JOIN KORVA.AUTO_TEXTO T ON T.ID_AUTO_TEXTO = "
        "P.ID_AUTO_TEXTO_FOLLOW_UP WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA"));
    // The formats must be set before updateTotals, which copies display texts into the labels.
    Q_Fornecedor->afterOpen = [this](db::Query &q) {
        ordersFormats(q);
        updateTotals(); // in the formats just set
        // a list read again shows the ticks the buyer made (and may still take them back)
        const int sel = q.fieldByName(QStringLiteral("SEL")).index();
        const int id = q.fieldByName(QStringLiteral("ID")).index();
        // Each row whose ID is in m_ticked gets SEL = 1, so toggling a category or re-reading
        // after a write-off keeps the buyer's ticks; IDs are compared as strings.
        for (int row = 0; row < q.recordCount(); ++row)
            if (m_ticked.contains(q.valueAt(row, id).toString()))
                q.setReadValue(row, sel, 1);
    };
    // Keeps m_ticked in step with each written row: a tick adds the ID (a repeated tick changes
    // nothing), an untick removes it.
    Q_Fornecedor->afterPost = [this](db::Query &q) {
        const QString id = q.fieldByName(QStringLiteral("ID")).asString();
        if (q.fieldByName(QStringLiteral("SEL")).asInteger() == 1)
            m_ticked.insert(id);
        else
            m_ticked.remove(id);
    };
    QRFornecedor->afterOpen = ordersFormats;
    DSQ_Fornecedor = new ui::DataSource(Q_Fornecedor, this);
    DSQ_Fornecedor->setObjectName(QStringLiteral("DSQ_Fornecedor"));

    Q_Materiais = new db::Query(this);
    Q_Materiais->setObjectName(QStringLiteral("Q_Materiais"));
    Q_Materiais->setSql(followup::materiaisSql());
    Q_Materiais->afterOpen = itemsFormats;
    QRMateriais->afterOpen = itemsFormats;
    DSQ_Materiais = new ui::DataSource(Q_Materiais, this);
    DSQ_Materiais->setObjectName(QStringLiteral("DSQ_Materiais"));

    // The planned deliveries of the focused order's items, chosen by the year and number
    // parameters; the detail grid shows under each item only the rows with its ID_ITEM_COMPRA.
    Q_ItemCompraEntregaFutura = new db::Query(this);
    Q_ItemCompraEntregaFutura->setObjectName(QStringLiteral("Q_ItemCompraEntregaFutura"));
    Q_ItemCompraEntregaFutura->setSql(followup::entregaFuturaSql());
    Q_ItemCompraEntregaFutura->declareField(QStringLiteral("DATA_ENTREGA"), db::FieldType::Date);
    // posts and deletions are written at once through Upd_ItemCompraEntregaFutura
    Q_ItemCompraEntregaFutura->setCachedUpdates(false);
    Upd_ItemCompraEntregaFutura = new db::UpdateSql(this);
    Upd_ItemCompraEntregaFutura->setObjectName(QStringLiteral("Upd_ItemCompraEntregaFutura"));
    Upd_ItemCompraEntregaFutura->insertSql = {
        QStringLiteral("INSERT /*PRG# 1590*/ INTO KORVA_MAT.ITEM_COMPRA_ENTREGA_FUTURA"),
        QStringLiteral(
            "  (ID_ITEM_COMPRA_ENTREGA_FUTURA, ID_ITEM_COMPRA, QUANTIDADE, DATA_ENTREGA)"),
        QStringLiteral("VALUES (:ID_ITEM_COMPRA_ENTREGA_FUTURA, :ID_ITEM_COMPRA, :QUANTIDADE, "
                       ":DATA_ENTREGA)")};
    // The OLD_ parameters bind the key as the row was read, so update and delete find the stored
    // row.
    Upd_ItemCompraEntregaFutura->modifySql = {
        QStringLiteral("UPDATE /*PRG# 1590*/ KORVA_MAT.ITEM_COMPRA_ENTREGA_FUTURA SET QUANTIDADE = "
                       ":QUANTIDADE,"),
        QStringLiteral("       DATA_ENTREGA = :DATA_ENTREGA"),
        QStringLiteral(
            " WHERE ID_ITEM_COMPRA_ENTREGA_FUTURA = :OLD_ID_ITEM_COMPRA_ENTREGA_FUTURA")};
    Upd_ItemCompraEntregaFutura->deleteSql = {
        QStringLiteral("DELETE /*PRG# 1590*/ FROM KORVA_MAT.ITEM_COMPRA_ENTREGA_FUTURA"),
        QStringLiteral(
            " WHERE ID_ITEM_COMPRA_ENTREGA_FUTURA = :OLD_ID_ITEM_COMPRA_ENTREGA_FUTURA")};
    Q_ItemCompraEntregaFutura->setUpdateObject(Upd_ItemCompraEntregaFutura);
    Q_ItemCompraEntregaFutura->afterOpen = [](db::Query &q) {
        q.fieldByName(QStringLiteral("quantidade")).setDisplayFormat(QStringLiteral(",0.0000"));
    };
    // The new row takes the next sequence value as soon as it is inserted, so a row later
    // cancelled still uses up a number; its item is the one current in Q_Materiais, left empty
    // when no item list is open.
    Q_ItemCompraEntregaFutura->afterInsert = [this](db::Query &q) {
        q.fieldByName(QStringLiteral("ID_ITEM_COMPRA_ENTREGA_FUTURA"))
            .setValue(NextSequenceValue(QStringLiteral("KORVA_MAT.SQ_ITEM_COMPRA_ENTREGA_FUTURA")));
        if (Q_Materiais->isActive() && !Q_Materiais->isEmpty())
            q.fieldByName(QStringLiteral("ID_ITEM_COMPRA"))
                .setValue(Q_Materiais->fieldByName(QStringLiteral("ID_ITEM_COMPRA")).value());
    };
    // checked in the write's transaction with the item locked: two buyers adding at once see
    // each other's deliveries
    Q_ItemCompraEntregaFutura->beforeWrite = [this](db::Query &) { entregaFuturaBeforePost(); };
    DSQ_ItemCompraEntregaFutura = new ui::DataSource(Q_ItemCompraEntregaFutura, this);

    // supplier line, category switches, totals
    auto *head = new QHBoxLayout();
    head->addWidget(new QLabel(QStringLiteral("Fornecedor"), clientArea()));
    lblCodigoFornecedor = valueLabel(clientArea(), QStringLiteral("lblCodigoFornecedor"));
    lblNomeFornecedor = valueLabel(clientArea(), QStringLiteral("lblNomeFornecedor"));
    head->addWidget(lblCodigoFornecedor);
    head->addWidget(lblNomeFornecedor, 1);
    lblOtif = new QLabel(clientArea());
    lblOtif->setObjectName(QStringLiteral("lblOtif"));
    head->addWidget(lblOtif);
    clientLayout()->addLayout(head);
    auto *switches = new QHBoxLayout();
    ckVencidos = new QCheckBox(QStringLiteral("Vencidas"), clientArea());
    ckVencidos->setObjectName(QStringLiteral("ckVencidos"));
    ckVencidos->setStyleSheet(QStringLiteral("QCheckBox { color: red; }"));
    ckVencidos->setChecked(true);
    ckAbertos = new QCheckBox(QStringLiteral("Abertas"), clientArea());
    ckAbertos->setObjectName(QStringLiteral("ckAbertos"));
    ckAbertos->setStyleSheet(QStringLiteral("QCheckBox { color: green; }"));
    ckAbertos->setChecked(true);
    ckBaixados = new QCheckBox(QStringLiteral("Baixadas"), clientArea());
    ckBaixados->setObjectName(QStringLiteral("ckBaixados"));
    // Each category switch re-reads the whole order list with the three ticks as parameters.
    for (QCheckBox *box : {ckVencidos, ckAbertos, ckBaixados}) {
        switches->addWidget(box);
        connect(box, &QCheckBox::toggled, this, ui::guarded([this] { readOrders(); }));
    }
    switches->addStretch();
    clientLayout()->addLayout(switches);
    auto *totals = new QHBoxLayout();
    lblQuantidadeOrdens = valueLabel(clientArea(), QStringLiteral("lblQuantidadeOrdens"));
    lblAtrasoMedio = valueLabel(clientArea(), QStringLiteral("lblAtrasoMedio"));
    lblValorTotalGeral = valueLabel(clientArea(), QStringLiteral("lblValorTotalGeral"));
    lblValorPendenteGeral = valueLabel(clientArea(), QStringLiteral("lblValorPendenteGeral"));
    lblValorTotalGeral->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblValorPendenteGeral->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (const auto &[caption, label] :
         QList<QPair<QString, QLabel *>>{{"Ordens de Compras =>", lblQuantidadeOrdens},
                                         {"Média Atraso =>", lblAtrasoMedio},
                                         {"Valor Total =>", lblValorTotalGeral},
                                         {"Valor Pendente =>", lblValorPendenteGeral}}) {
        totals->addWidget(new QLabel(caption, clientArea()));
        totals->addWidget(label);
    }
    totals->addStretch();
    clientLayout()->addLayout(totals);

    // the orders
    cxStyleRepository1 = new QObject(this);
    cxStyleRepository1->setObjectName(QStringLiteral("cxStyleRepository1"));
    // The light yellow background shared by the order columns and the received-quantity item
    // column that take cxStyle1's colour.
    cxStyle1 = new ui::Style(QStringLiteral("cxStyle1"), QColor(255, 255, 206), QColor(),
                             cxStyleRepository1);
    cxGrid3 = new ui::GridView(clientArea());
    cxGrid3->setObjectName(QStringLiteral("cxGrid3"));
    cxGrid3->setDataSource(DSQ_Fornecedor);
    const QColor yellow = cxStyle1->color;
    // The tick column is editable even for a read-only session, so ticks can always be set.
    ui::GridColumn sel("cxGrid3DBTableView1Sel", "SEL", "");
    sel.checkBox = true;
    sel.editable = true;
    ui::GridColumn integration("cxGrid3DBTableView1OCIntegracao", "ID_INTEGRACAO", "OC Integração");
    integration.background = yellow;
    ui::GridColumn forecast("cxGrid3DBTableView1PrevEntrega", "PREVISAO_ENTREGA", "Prev. Entrega");
    forecast.editable = !m_readOnly;
    // A changed forecast is posted as soon as the cell is left, and so written through
    // Upd_Fornecedor at once.
    forecast.postImmediately = true;
    forecast.editor = ui::GridColumn::Editor::Date;
    // the query window's style: it exists while that window does
    if (m_opener) {
        forecast.background = m_opener->cxStyle18->color;
        forecast.foreground = m_opener->cxStyle18->textColor;
    }
    ui::GridColumn late("cxGrid3DBTableView1Atraso", "ATRASO", "Atraso");
    late.background = yellow;
    ui::GridColumn pending("cxGrid3DBTableView1ValorPendente", "VALOR_PENDENTE", "Valor Pendente");
    pending.background = yellow;
    // Not shown: the received quantity is read only by customDraw to tell open orders from
    // complete ones.
    ui::GridColumn hidden("cxGrid3DBTableView1QuantidadeRecebidaSolicitada",
                          "QUANTIDADE_RECEBIDA_SOLICITADA", "");
    hidden.visible = false;
    ui::GridColumn note("cxGrid3DBTableView1ObservacaoFollowUP", "OBSERVACAO_FOLLOWUP",
                        "Observação");
    note.editable = !m_readOnly;
    note.postImmediately = true;
    note.editor = ui::GridColumn::Editor::Memo;
    cxGrid3->setColumns(
        {sel,
         {"cxGrid3DBTableView1Empresa", "CODIGO_EMPRESA", "Empresa"},
         {"cxGrid3DBTableView1OrdemCompra", "ORDEM_COMPRA", "O.Compra"},
         {"cxGrid3DBTableView1Documento", "DOCUMENTO", "Documento"},
         {"cxGrid3DBTableViewSITUACAO_REDESPACHO", "SITUACAO_REDESPACHO", "Situação Redespacho"},
         {"cxGrid3DBTableView1DataEmissao", "DATA_EMISSAO", "Emissão"},
         {"cxGrid3DBTableView1ProcessoCompra", "PROCESSO_COMPRA", "Processo Compra"},
         integration,
         {"cxGrid3DBTableView1PrevEntregaOriginal", "PREVISAO_ENTREGA_ORIGINAL",
          "Prev. Entrega Original"},
         forecast,
         late,
         {"cxGrid3DBTableView1ValorTotal", "VALOR_TOTAL", "Valor Total"},
         pending,
         {"cxGrid3DBTableView1DescricaoIndice", "DESCRICAO_INDICE", "Índice"},
         {"cxGrid3DBTableView1ValorIndice", "VALOR_INDICE", "Valor no Índice"},
         {"cxGrid3DBTableView1DataBaixa", "DATA_BAIXA", "Data de Baixa"},
         {"cxGrid3DBTableView1UsuarioBaixa", "USUARIO_BAIXA", "Usuário Baixa"},
         {"cxGrid3DBTableView1JustificativaBaixa", "JUSTIFICATIVA_BAIXA", "Justificativa da Baixa"},
         {"cxGrid3DBTableView1QuantidadeRecebida", "QUANTIDADE_RECEBIDA", "Quantidade Recebida"},
         {"cxGrid3DBTableView1QuantidadePendente", "QUANTIDADE_PENDENTE", "Quantidade Pendente"},
         hidden,
         note});
    cxGrid3->setViewName(QStringLiteral("cxGrid3DBTableView1"));
    // Column 0 is the tick column.
    cxGrid3->setColumnWidth(0, 28);
    // overdue orders red, open ones green; the selected row white on dark blue
    cxGrid3->setSelectionStyle(QColor(10, 36, 106), Qt::white, false);
    // The row colour is taken from the query, not from the cells. An order is open when it has no
    // write-off date and its received quantity is below its pending quantity; an open order is red
    // when ATRASO is above zero, green otherwise (unparsable text counts as 0). Example: no
    // write-off, 5 received of 10, ATRASO 3 gives red; ATRASO 0 gives green; a written-off order
    // keeps the default colour. A selected row keeps the selection style.
    cxGrid3->queryModel()->customDraw = [this](int row, int, bool selected, ui::CellStyle &s) {
        if (selected)
            return;
        db::Query &q = *Q_Fornecedor;
        const int late = q.fieldByName(QStringLiteral("ATRASO")).index();
        const int writeOff = q.fieldByName(QStringLiteral("DATA_BAIXA")).index();
        const int received =
            q.fieldByName(QStringLiteral("QUANTIDADE_RECEBIDA_SOLICITADA")).index();
        const int ordered = q.fieldByName(QStringLiteral("QUANTIDADE_PENDENTE")).index();
        const double a = format::parseNumber(q.displayTextAt(row, late)).value_or(0.0);
        const bool open = q.displayTextAt(row, writeOff).isEmpty() &&
                          q.valueAt(row, received).toDouble() < q.valueAt(row, ordered).toDouble();
        if (open)
            s.foreground = a > 0 ? QColor(Qt::red) : QColor(0, 128, 0);
    };

    // the items and, under each, its future deliveries
    auto *items = new QGroupBox(QStringLiteral("Itens de Compra"), clientArea());
    auto *itemsLayout = new QHBoxLayout(items);
    // The items are the master, keyed on ID_ITEM_COMPRA; the future deliveries hang under each
    // item through the same column.
    cxGrid2 = new ui::MasterDetailView(items);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    ui::GridColumn received("cxGrid2DBTableView1Recebido", "QUANTIDADE_RECEBIDA", "Recebido");
    received.background = yellow;
    cxGrid2->setMaster(DSQ_Materiais,
                       {{"cxGrid2DBTableView1Codigo", "CODIGO_MATERIAL", "Código"},
                        {"cxGrid2DBTableView1Material", "NOME", "Material"},
                        {"cxGrid2DBTableView1Quantidade", "QUANTIDADE", "Quantidade"},
                        {"cxGrid2DBTableView1Und", "CODIGO_UNIDADE_MEDIDA", "Und."},
                        received,
                        {"cxGrid2DBTableView1Unitario", "VALOR_UNITARIO", "Unitário"},
                        {"cxGrid2DBTableView1ValorIPI", "IPI_VALOR_TOTAL", "Valor IPI"},
                        {"cxGrid2DBTableView1Desc", "DESCONTO_CALCULADO", "Desc."},
                        {"cxGrid2DBTableView1Total", "VALOR_TOTAL", "Total"},
                        {"cxGrid2DBTableView1UnitIndice", "UNITARIO_INDICE", "Unit. Índice"},
                        {"cxGrid2DBTableView1IPIUnitario", "IPI_VALOR_UNITARIO", "Valor IPI"},
                        {"cxGrid2DBTableView1TotalIndice", "TOTAL_INDICE", "Total Índice"}},
                       QStringLiteral("ID_ITEM_COMPRA"));
    ui::GridColumn futureQuantity("cxGrid2DBTableView2Quantidade", "QUANTIDADE", "Quantidade");
    futureQuantity.editable = !m_readOnly;
    ui::GridColumn futureDate("cxGrid2DBTableView2DataEntrega", "DATA_ENTREGA", "Data Entrega");
    futureDate.editable = !m_readOnly;
    futureDate.editor = ui::GridColumn::Editor::Date;
    // Deliveries are typed straight into the detail rows; the placeholder row offers the insertion
    // of a new one.
    cxGrid2->setDetail(DSQ_ItemCompraEntregaFutura, {futureQuantity, futureDate},
                       QStringLiteral("ID_ITEM_COMPRA"),
                       QStringLiteral("Clique aqui para incluir um novo registro"));
    cxGrid2->setViewNames(QStringLiteral("cxGrid2DBTableView1"),
                          QStringLiteral("cxGrid2DBTableView2"));
    // Left and Right collapse and expand the item row that last took the focus
    cxGrid2->onKeyDown = [this](QKeyEvent *event) {
        if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right)
            return false;
        if (RecordMaterial >= 0)
            cxGrid2->setMasterExpanded(RecordMaterial, event->key() == Qt::Key_Right);
        return true; // any failure (no row stored yet) is ignored
    };
    itemsLayout->addWidget(cxGrid2, 1);
    auto *side = new QVBoxLayout();
    SpeedButton3 = new QToolButton(items);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setText(QStringLiteral("+"));
    SpeedButton3->setToolTip(QStringLiteral("Incluir Entrega Futura"));
    SpeedButton4 = new QToolButton(items);
    SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
    SpeedButton4->setText(QStringLiteral("−"));
    SpeedButton4->setToolTip(QStringLiteral("Excluir Entrega Futura"));
    // a user who may only read plans, writes off and sends nothing
    for (QToolButton *write : {SpeedButton2, SpeedButton3, SpeedButton4})
        write->setEnabled(!m_readOnly);
    side->addWidget(SpeedButton3);
    side->addWidget(SpeedButton4);
    side->addStretch();
    itemsLayout->addLayout(side);
    // the reminders the focused order was sent (korva-remind), above its items
    auto *lower = new QWidget(clientArea());
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lblLembretes = new QLabel(lower);
    lblLembretes->setObjectName(QStringLiteral("lblLembretes"));
    lblLembretes->setWordWrap(true);
    lowerLayout->addWidget(lblLembretes);
    lowerLayout->addWidget(items, 1);
    auto *split = new QSplitter(Qt::Vertical, clientArea());
    split->addWidget(cxGrid3);
    split->addWidget(lower);
    clientLayout()->addWidget(split, 1);

    // A new focused order reloads its items, deliveries, reminders and write-off button.
    connect(cxGrid3, &ui::GridView::focusedRecordChanged, this,
            ui::guarded([this] { cxGrid3DBTableView1FocusedRecordChanged(); }));
    // A double-click opens the order only on columns not editable in this session, so a
    // double-click meant to edit a cell does not open it.
    connect(cxGrid3, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (!cxGrid3->queryModel()->columns().value(index.column()).editable)
            ui::runGuarded([this] { B_PedidoClick(); });
    });
    connect(cxGrid2, &ui::MasterDetailView::masterRowFocused, this,
            [this](int row) { RecordMaterial = row; });
    connect(SpeedButton1, &QToolButton::clicked, this,
            ui::guarded([this] { SpeedButton1Click(); }));
    connect(B_HistoricoPrevisao, &QToolButton::clicked, this,
            ui::guarded([this] { B_HistoricoPrevisaoClick(); }));
    connect(SpeedButton2, &QToolButton::clicked, this,
            ui::guarded([this] { SpeedButton2Click(); }));
    connect(SpeedButton3, &QToolButton::clicked, this,
            ui::guarded([this] { SpeedButton3Click(); }));
    connect(SpeedButton4, &QToolButton::clicked, this,
            ui::guarded([this] { SpeedButton4Click(); }));
    connect(B_Pedido, &QToolButton::clicked, this, ui::guarded([this] { B_PedidoClick(); }));
    // On closing, updateTotals finds no active list and blanks the four totals.
    connect(Q_Fornecedor, &db::Query::closed, this, [this] { updateTotals(); });
    // Each opening of the list recomputes the OTIF score for the supplier and company just bound.
    connect(Q_Fornecedor, &db::Query::opened, this, ui::guarded([this] { showOtif(); }));
    connect(B_Otif, &QToolButton::clicked, this, ui::guarded([this] { B_OtifClick(); }));
    // m_supplier is assigned only inside the opener branch above, so the opener is there whenever
    // this branch runs.
    if (m_supplier != 0) {
        lblCodigoFornecedor->setText(
            m_opener->Q_Principal->fieldByName(QStringLiteral("CODIGO_FORNECEDOR")).displayText());
        lblNomeFornecedor->setText(
            m_opener->Q_Principal->fieldByName(QStringLiteral("RAZAO_SOCIAL")).asString());
    }
    resize(1100, 700);
    // no order focused yet: no planned deliveries
    Q_ItemCompraEntregaFutura->paramByName(QStringLiteral("ano_compra")).setAsFloat(0);
    Q_ItemCompraEntregaFutura->paramByName(QStringLiteral("ordem_compra")).setAsFloat(0);
    Q_ItemCompraEntregaFutura->open();
    FormCreate();
}

TF_Follow_Up *TF_Detalhe_Follow_up::opener() const
{
    return m_opener;
}

// Called before every change of list (re-read, new focused order, write-off). An untouched new row
// is dropped quietly; otherwise the row is posted, which runs the quantity check, and a refused
// row is cancelled after its reason is shown, so the typed values are lost rather than left
// pending.
void TF_Detalhe_Follow_up::postTypedDelivery()
{
    cxGrid2->finishEditing(); // what an open cell editor holds is part of the row
    db::Query &future = *Q_ItemCompraEntregaFutura;
    // Nothing to do when the list is closed or the row is only being browsed.
    if (!future.isActive() ||
        (future.state() != db::DataSetState::Insert && future.state() != db::DataSetState::Edit))
        return;
    if (future.state() == db::DataSetState::Insert &&
        future.fieldByName(QStringLiteral("QUANTIDADE")).isNull() &&
        future.fieldByName(QStringLiteral("DATA_ENTREGA")).isNull()) {
        future.cancel(); // a new row with nothing typed
        return;
    }
    // the lists move on whatever happens (the grid has already moved): a refused row is told
    // (its reason), then dropped
    bool posted = false;
    ui::runGuarded([&] {
        future.post();
        posted = true;
    });
    if (!posted)
        future.cancel();
}

// Re-reads the order list for the supplier, company, material and ticked categories; each check
// box is passed as 1 or 0. Without a supplier both lists stay closed and the totals blank. Unlike
// the focus change, a material text that is not a number is passed as 0 here instead of being
// refused.
void TF_Detalhe_Follow_up::readOrders()
{
    postTypedDelivery();
    db::Query &q = *Q_Fornecedor;
    q.close();
    Q_Materiais->close();
    if (m_supplier == 0)
        return;
    q.paramByName(QStringLiteral("fornecedor")).setAsFloat(m_supplier);
    q.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(m_company);
    q.paramByName(QStringLiteral("codigo_material"))
        .setAsFloat(format::parseNumber(m_material).value_or(0.0));
    q.paramByName(QStringLiteral("vencido")).setAsFloat(ckVencidos->isChecked() ? 1 : 0);
    q.paramByName(QStringLiteral("Aberto")).setAsFloat(ckAbertos->isChecked() ? 1 : 0);
    q.paramByName(QStringLiteral("Baixados")).setAsFloat(ckBaixados->isChecked() ? 1 : 0);
    q.open();
    // Items of the first order are opened only when the list has rows and nothing during the
    // list's opening, such as the focus change handler, has opened them already.
    if (!q.isEmpty() && !Q_Materiais->isActive()) {
        Q_Materiais->paramByName(QStringLiteral("ordem_compra"))
            .setAsFloat(q.fieldByName(QStringLiteral("numero_ordem_compra")).asFloat());
        Q_Materiais->paramByName(QStringLiteral("ano_compra"))
            .setAsFloat(q.fieldByName(QStringLiteral("ano_ordem_compra")).asFloat());
        Q_Materiais->open();
    }
}

// Copies the totals from the current row into the labels, in the display formats set on opening; a
// closed or empty list blanks all four.
void TF_Detalhe_Follow_up::updateTotals()
{
    db::Query &q = *Q_Fornecedor;
    const bool any = q.isActive() && !q.isEmpty();
    lblQuantidadeOrdens->setText(
        any ? q.fieldByName(QStringLiteral("QUANTIDADE_ORDENS")).displayText() : QString());
    lblAtrasoMedio->setText(any ? q.fieldByName(QStringLiteral("ATRASO_MEDIO")).displayText()
                                : QString());
    lblValorTotalGeral->setText(
        any ? q.fieldByName(QStringLiteral("VALOR_TOTAL_GERAL")).displayText() : QString());
    lblValorPendenteGeral->setText(
        any ? q.fieldByName(QStringLiteral("VALOR_PENDENTE_GERAL")).displayText() : QString());
}

// Builds the reminder line for the focused order from LEMBRETE_ENVIO, one phrase per row in level
// order. Channel N reads as a notification and any other as an e-mail; situation F adds the
// failure reason, P marks it interrupted, any other situation adds nothing. Example: a level 1
// e-mail that failed with reason x reads "nível 1 em <date> por e-mail (falhou: x)". No list or no
// rows gives the "nenhum enviado" text.
void TF_Detalhe_Follow_up::showReminders()
{
    db::Query &orders = *Q_Fornecedor;
    QStringList sent;
    if (orders.isActive() && !orders.isEmpty()) {
        db::Query q;
        q.setSql(QStringLiteral(
            "SELECT /*PRG# 1590*/ NIVEL, DATA_ENVIO, CANAL, SITUACAO, MOTIVO FROM "
            "KORVA_MAT.LEMBRETE_ENVIO WHERE ANO_ORDEM_COMPRA = :ano AND NUMERO_ORDEM_COMPRA = "
            ":numero ORDER BY NIVEL"));
        q.declareField(QStringLiteral("DATA_ENVIO"), db::FieldType::Date);
        q.paramByName(QStringLiteral("ano"))
            .setAsFloat(orders.fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat());
        q.paramByName(QStringLiteral("numero"))
            .setAsFloat(orders.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat());
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            const QString situation = q.fieldByName(QStringLiteral("SITUACAO")).asString();
            sent << QStringLiteral("nível %1 em %2 por %3%4")
                        .arg(q.fieldByName(QStringLiteral("NIVEL")).asInteger())
                        .arg(q.fieldByName(QStringLiteral("DATA_ENVIO")).displayText(),
                             q.fieldByName(QStringLiteral("CANAL")).asString() ==
                                     QStringLiteral("N")
                                 ? QStringLiteral("notificação")
                                 : QStringLiteral("e-mail"),
                             situation == QStringLiteral("F")
                                 ? QStringLiteral(" (falhou: %1)")
                                       .arg(q.fieldByName(QStringLiteral("MOTIVO")).asString())
                             : situation == QStringLiteral("P") ? QStringLiteral(" (interrompido)")
                                                                : QString());
        }
    }
    lblLembretes->setText(sent.isEmpty() ? QStringLiteral("Lembretes de atraso: nenhum enviado.")
                                         : QStringLiteral("Lembretes de atraso: ") +
                                               sent.join(QStringLiteral("; ")) + u'.');
}

// Runs on each change of focused order. The items are closed and the reminders refreshed before
// the empty-list check, so an empty list still shows no items and "nenhum enviado".
void TF_Detalhe_Follow_up::cxGrid3DBTableView1FocusedRecordChanged()
{
    postTypedDelivery();
    db::Query &orders = *Q_Fornecedor;
    Q_Materiais->close();
    showReminders();
    if (!orders.isActive() || orders.isEmpty())
        return;
    Q_Materiais->paramByName(QStringLiteral("ordem_compra"))
        .setAsFloat(orders.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat());
    Q_Materiais->paramByName(QStringLiteral("ano_compra"))
        .setAsFloat(orders.fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat());
    Q_Materiais->paramByName(QStringLiteral("valor_conversao"))
        .setAsFloat(orders.fieldByName(QStringLiteral("VALOR_CONVERSAO")).asFloat());
    // an emptied material field means every material
    const QString &material = m_material;
    const auto code = format::parseNumber(material);
    if (!material.isEmpty() && !code)
        throw db::Error(QStringLiteral("'%1' não é um código de material válido").arg(material));
    Q_Materiais->paramByName(QStringLiteral("codigo_material")).setAsFloat(code.value_or(0.0));
    Q_Materiais->open();
    // No write-off date: the button offers the write-off and is enabled only when some item still
    // has more ordered than received and the session may write; with no items its enabled state is
    // left as it was.
    if (orders.fieldByName(QStringLiteral("DATA_BAIXA")).isNull()) {
        SpeedButton1->setText(QStringLiteral("&Baixar Ordem de Compra"));
        if (!Q_Materiais->isEmpty()) {
            bool pending = false;
            // Example: items with 10 ordered and 10 received, and 5 ordered and 3 received; the
            // second makes pending true, so the write-off is offered.
            for (int row = 0; row < Q_Materiais->recordCount(); ++row)
                pending =
                    pending ||
                    Q_Materiais
                            ->valueAt(
                                row, Q_Materiais->fieldByName(QStringLiteral("quantidade")).index())
                            .toDouble() >
                        Q_Materiais
                            ->valueAt(
                                row, Q_Materiais->fieldByName(QStringLiteral("quantidade_recebida"))
                                         .index())
                            .toDouble();
            SpeedButton1->setEnabled(pending && !m_readOnly);
        }
    } else {
        // Written off: the same button offers the cancellation, whatever the items hold.
        SpeedButton1->setText(QStringLiteral("Cancelar &Baixa"));
        SpeedButton1->setEnabled(!m_readOnly);
    }
    Q_ItemCompraEntregaFutura->close();
    // The deliveries take the same year and order as the items just opened, so both lists show the
    // same order.
    for (const char *key : {"ano_compra", "ordem_compra"})
        Q_ItemCompraEntregaFutura->paramByName(QString::fromLatin1(key))
            .setAsFloat(Q_Materiais->paramByName(QString::fromLatin1(key)).value().toDouble());
    Q_ItemCompraEntregaFutura->open();
}

// The action is chosen by the button's caption, as set by the last focus change: any caption but
// the cancellation opens the justification dialog.
void TF_Detalhe_Follow_up::SpeedButton1Click()
{
    postTypedDelivery();
    if (!Q_Fornecedor->isActive() || Q_Fornecedor->isEmpty()) {
        ui::messageBox(QStringLiteral("Não há ordem de compra na lista."), ui::Icon::Information);
        return;
    }
    if (SpeedButton1->text() != QStringLiteral("Cancelar &Baixa")) {
        TF_Justificativa_Baixa_Ordem dialog(this);
        dialog.exec();
        return;
    }
    // The order and its write-off are taken as the list read them; when undoWriteOff returns a
    // stored write-off, a warning built from it is shown after the list is re-read.
    const followup::OrderKey order = followup::orderOf(*Q_Fornecedor);
    const followup::WriteOff read = followup::writeOffOf(*Q_Fornecedor);
    std::optional<followup::WriteOff> stored;
    try {
        stored = followup::undoWriteOff(order, read);
    } catch (...) {
        readOrders(); // the list is read again also after a failure
        throw;
    }
    readOrders();
    if (stored)
        ui::messageBox(followup::staleWriteOffText(order, *stored), ui::Icon::Warning);
}

// Runs inside the write's transaction. The item line is locked first with the connection's
// row-locking suffix, so a second buyer writing a delivery for the same item waits until this one
// ends and then sums the deliveries including this one.
void TF_Detalhe_Follow_up::entregaFuturaBeforePost()
{
    db::Query &row = *Q_ItemCompraEntregaFutura;
    const double item = row.fieldByName(QStringLiteral("ID_ITEM_COMPRA")).asFloat();
    db::Query lock;
    lock.setSql(QStringLiteral("SELECT /*PRG# 1590*/ QUANTIDADE FROM KORVA_MAT.ITEM_COMPRA WHERE "
                               "ID_ITEM_COMPRA = :ID_ITEM_COMPRA") +
                db::Connection::byName(row.databaseName()).forUpdate());
    lock.paramByName(QStringLiteral("ID_ITEM_COMPRA")).setAsFloat(item);
    lock.open();
    db::Query sum;
    sum.setSql(
        {QStringLiteral(
             "SELECT /*PRG# 1590*/ SUM(QUANTIDADE) FROM KORVA_MAT.ITEM_COMPRA_ENTREGA_FUTURA"),
         QStringLiteral(" WHERE ID_ITEM_COMPRA = :ID_ITEM_COMPRA")});
    sum.paramByName(QStringLiteral("ID_ITEM_COMPRA")).setAsFloat(item);
    sum.open();
    // The sum holds every stored delivery of the item, this row's stored quantity included when it
    // is being edited.
    const double stored = sum.field(0).asFloat(); // a null sum reads 0
    const double fresh = row.fieldByName(QStringLiteral("QUANTIDADE")).asFloat();
    const double before = row.fieldByName(QStringLiteral("QUANTIDADE")).oldValue().toDouble();
    // the line's quantity as held now, not as the list read it: another buyer may have
    // lowered it since
    const double ordered = lock.isEmpty() ? 0.0 : lock.field(0).asFloat();
    const bool inserting = row.state() == db::DataSetState::Insert;
    // Insert: stored plus new must not pass the ordered quantity; ordered 100, stored 70, new 40
    // gives 110 and is refused. Edit: this row's old quantity is taken out first; ordered 100,
    // stored 70 of which this row 30, new 65 gives 105 and is refused, new 50 gives 90 and passes.
    // An edit that keeps the quantity, such as a date change, is not checked. A missing item line
    // counts as 0 ordered, so any positive quantity is refused.
    const bool tooMuch = inserting ? stored + fresh > ordered
                                   : (fresh != before && stored - before + fresh > ordered);
    if (tooMuch) {
        // The focus leaves the delivery grid before the refusal is thrown.
        cxGrid3->setFocus();
        throw db::Refused(QStringLiteral(
            "A soma das quantidades não pode ultrapassar a quantidade de itens de Compra!"));
    }
}

// The new row gets its ID and item from afterInsert.
void TF_Detalhe_Follow_up::SpeedButton3Click()
{
    cxGrid2->setFocus();
    cxGrid2->insertDetail();
}

// Deletes the focused delivery after confirmation; the deletion is written at once through
// Upd_ItemCompraEntregaFutura.
void TF_Detalhe_Follow_up::SpeedButton4Click()
{
    cxGrid2->setFocus();
    // only a focused future delivery can be deleted; an item row holds none
    const int row = cxGrid2->focusedDetailRow();
    if (row < 0)
        return;
    if (ui::messageBox(QStringLiteral("Deseja excluir registro?"), ui::Icon::Question,
                       ui::Button::Yes | ui::Button::No) != ui::Button::Yes)
        return;
    // on a delivery still being typed in, the deletion drops it without writing anything
    Q_ItemCompraEntregaFutura->moveTo(row);
    Q_ItemCompraEntregaFutura->deleteRecord();
}

// Opens the focused order in the direct purchase window with its controls not editable.
void TF_Detalhe_Follow_up::B_PedidoClick()
{
    if (!Q_Fornecedor->isActive() || Q_Fornecedor->isEmpty())
        return;
    {
        // released when done, also after a failure
        std::unique_ptr<TF_Compra_Direta_Altera> window(new TF_Compra_Direta_Altera(this));
        F_Compra_Direta_Altera = window.get();
        // Declared after the window, so it is destroyed first: the global pointer is cleared
        // before the window is deleted, on a normal exit or after an exception.
        struct Forget
        {
            ~Forget() { F_Compra_Direta_Altera = nullptr; }
        } forget;
        db::Query &header = *window->Q_Ordem_Compra;
        header.close();
        header.paramByName(QStringLiteral("numero_ordem"))
            .setAsFloat(Q_Fornecedor->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat());
        header.paramByName(QStringLiteral("ano_ordem"))
            .setAsFloat(Q_Fornecedor->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat());
        header.open();
        SetControlsEditable(window.get(), false);
        window->Tag = 1;
        // Sair is re-enabled after the controls are made not editable, so the window can still be
        // left.
        window->B_Sair->setEnabled(true);
        window->AlteraRegistro(header);
    }
    // All three lists are read again with the parameters they already hold; the order list keeps
    // the buyer's ticks through afterOpen.
    for (db::Query *q : {Q_Fornecedor, Q_Materiais, Q_ItemCompraEntregaFutura}) {
        q->close();
        q->open();
    }
}

// Shows the forecast history of the focused order; nothing happens with no order in the list.
void TF_Detalhe_Follow_up::B_HistoricoPrevisaoClick()
{
    db::Query &orders = *Q_Fornecedor;
    if (!orders.isActive() || orders.isEmpty())
        return;
    TF_Historico_Previsao history(
        int(orders.fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asInteger()),
        int(orders.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asInteger()), this);
    history.exec();
}

// The supplier bound at the last read, not the one taken from the opener, truncated to int.
int TF_Detalhe_Follow_up::supplierShown()
{
    return int(Q_Fornecedor->paramByName(QStringLiteral("fornecedor")).boundValue().toDouble());
}

int TF_Detalhe_Follow_up::companyShown()
{
    return int(Q_Fornecedor->paramByName(QStringLiteral("CODIGO_EMPRESA")).boundValue().toDouble());
}

namespace {

// The period of the follow-up window the detail was opened from, the company its list was read
// for.
std::pair<followup::otif::Period, followup::otif::Scope> otifScope(const TF_Follow_Up *opener,
                                                                   int supplier, int company)
{
    followup::otif::Scope scope;
    scope.supplier = supplier;
    scope.company = company;
    if (!opener)
        return {followup::otif::lastTwelveMonths(GetServerDateTime().date()), scope};
    return {opener->otifPeriod(), scope};
}

} // namespace

// Whenever the list is read (a category ticked, an order written off or back): the score
// follows what the window did.
void TF_Detalhe_Follow_up::showOtif()
{
    // Stored so the explanation opens for the supplier whose score the label shows.
    const int supplier = supplierShown();
    m_otifSupplier = supplier;
    const auto [period, scope] = otifScope(m_opener, supplier, companyShown());
    const followup::otif::Score score = followup::otif::score(period, scope);
    lblOtif->setText(
        QStringLiteral("OTIF Original %1 · Atual %2")
            .arg(followup::otif::text(score.original), followup::otif::text(score.current)));
    lblOtif->setToolTip(QStringLiteral("Entregas no prazo e completas, previsões de %1 a %2")
                            .arg(format::dateText(period.from), format::dateText(period.to)));
}

// Does nothing while m_otifSupplier is negative; the company is taken again from the bound
// parameters.
void TF_Detalhe_Follow_up::B_OtifClick()
{
    if (m_otifSupplier < 0)
        return;
    const auto [period, scope] = otifScope(m_opener, m_otifSupplier, companyShown());
    TF_Otif_Fornecedor explain(period, scope, lblNomeFornecedor->text(), this);
    explain.exec();
}

// An open forecast or note editor is flushed and the order row posted before the window closes; if
// that post throws, the base close is not reached and the window stays open.
void TF_Detalhe_Follow_up::B_SairClick()
{
    cxGrid3->finishEditing();
    if (Q_Fornecedor->state() == db::DataSetState::Edit)
        Q_Fornecedor->post();
    TF_Single_Form::B_SairClick();
}

// A pending delivery must be written or dropped before the window closes: Yes posts it (a refusal
// keeps the window open with the row still pending), No cancels it.
void TF_Detalhe_Follow_up::closeEvent(QCloseEvent *event)
{
    // what an open cell editor holds is part of the row
    cxGrid3->finishEditing();
    cxGrid2->finishEditing();
    db::Query &future = *Q_ItemCompraEntregaFutura;
    if (future.state() == db::DataSetState::Edit || future.state() == db::DataSetState::Insert) {
        const ui::Button answer = ui::messageBox(
            QStringLiteral("Existem alterações pendentes nos Itens de Compra! Deseja gravar? "),
            ui::Icon::Question, ui::Button::Yes | ui::Button::No);
        bool posted = true;
        if (answer == ui::Button::Yes) {
            posted = false;
            ui::runGuarded([&] {
                future.post();
                posted = true;
            });
        } else {
            future.cancel();
        }
        if (!posted) {
            event->ignore(); // the delivery that did not pass its check stays on screen
            return;
        }
    }
    TF_Single_Form::closeEvent(event);
}

} // namespace korva
