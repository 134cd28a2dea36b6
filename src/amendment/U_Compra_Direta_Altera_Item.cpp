/*
 * Edits one item line of the order shown by the amendment window, with the line's financial
 * distribution and, for materials bought by lot, its lots. The line itself is the order window's
 * Q_Item_Compra, reached through m_order, so the fields here write straight into that dataset, and
 * leaving any amount field recomputes VALOR_TOTAL. Distribution rows go through F_Distrib on the
 * cached Q_Distrib, and each post is checked against the remainder that Q_TotalDistrib reads from
 * the stored line. Lot rows are written and committed as soon as they are posted or deleted.
 * Saving, leaving and closing compare the distribution with the line total and the lots with the
 * quantity, and the distribution and lot buttons store the line first so that its id and total are
 * in the database.
 */
#include "U_Compra_Direta_Altera_Item.h"

#include "AmendmentCommon.h"
#include "U_Compra_Direta_Altera.h"
#include "U_DistribuicaoUtilizacao.h"

#include "framework/C_PesquisaGlobal2.h"
#include "module/CommonRoutines.h"
#include "module/ModuleGlobals.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/format/Format.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/GridView.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>

namespace korva {

namespace {

// A null field reads as 0, so an unstored line's id or an empty amount takes part in queries and
// sums as zero instead of failing.
double number(const db::Field &f)
{
    return f.isNull() ? 0.0 : f.asFloat();
}

} // namespace

// Builds the "Compra" tab with every field bound to the order window's item data source, so this
// window has no copy of the line. buildLots later adds the "Lotes" tab behind it.
TF_Compra_Direta_Altera_Item::TF_Compra_Direta_Altera_Item(TF_Compra_Direta_Altera *order)
    : TF_DetailGrid2(order), m_order(order)
{
    setObjectName(QStringLiteral("F_Compra_Direta_Altera_Item"));
    setWindowTitle(QStringLiteral("Detalhes Item"));
    setWindowProgram(this, 1507);
    ui::DataSource *source = order->DS_Item_Compra;

    PageControl1 = new QTabWidget(clientArea());
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto *page = new QWidget(PageControl1);
    page->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(page, QStringLiteral("Compra"));
    // The tab bar stays hidden until the line's material is bought by lot (see DBEdit1Exit and
    // FormShow), so an ordinary line shows a single page.
    PageControl1->tabBar()->setVisible(false);
    auto *grid = new QGridLayout(page);
    int row = 0;
    // Each call puts the caption in column 0 and the widgets, ended by a stretch, in column 1 of
    // the current row, then moves to the next row.
    auto add = [&](const QString &caption, std::initializer_list<QWidget *> widgets) {
        grid->addWidget(new QLabel(caption, page), row, 0);
        auto *box = new QHBoxLayout;
        for (QWidget *w : widgets)
            box->addWidget(w);
        box->addStretch();
        grid->addLayout(box, row++, 1);
    };
    auto edit = [&](const QString &name, const QString &field) {
        auto *e = new ui::DBEdit(page);
        e->setObjectName(name);
        e->setDataSource(source, field);
        e->setMaximumWidth(140);
        return e;
    };
    // Returns a new label on every call, because one widget cannot sit in two of the rows.
    auto percent = [&] { return new QLabel(QStringLiteral("%"), page); };

    // The stored TIPO_APLICACAO is "E" for stock and "A" for direct application. "A" is the value
    // that shows the distribution group and requires a balanced distribution.
    rgAplicacao = new ui::DBRadioGroup(QStringLiteral("Aplicação"), page);
    rgAplicacao->setObjectName(QStringLiteral("rgAplicacao"));
    rgAplicacao->setColumns(2);
    rgAplicacao->addItem(QStringLiteral("Estoque"), QStringLiteral("E"));
    rgAplicacao->addItem(QStringLiteral("Aplicação Direta"), QStringLiteral("A"));
    rgAplicacao->setDataSource(source, QStringLiteral("TIPO_APLICACAO"));
    grid->addWidget(rgAplicacao, row++, 0, 1, 2);
    DBEdit1 = edit(QStringLiteral("DBEdit1"), QStringLiteral("CODIGO_MATERIAL"));
    b_material = new QToolButton(page);
    b_material->setObjectName(QStringLiteral("b_material"));
    b_material->setText(QStringLiteral("..."));
    b_material->setFocusPolicy(Qt::NoFocus);
    lblNomeMaterial = new ui::DBText(page);
    lblNomeMaterial->setDataSource(source, QStringLiteral("NOME_MATERIAL"));
    lblUnidade = new ui::DBText(page);
    lblUnidade->setDataSource(source, QStringLiteral("CODIGO_UNIDADE_MEDIDA"));
    add(QStringLiteral("Material"), {DBEdit1, b_material, lblNomeMaterial, lblUnidade});
    DBEdit2 = edit(QStringLiteral("DBEdit2"), QStringLiteral("QUANTIDADE"));
    add(QStringLiteral("Quantidade"), {DBEdit2});
    DBEdit3 = edit(QStringLiteral("DBEdit3"), QStringLiteral("VALOR_UNITARIO"));
    add(QStringLiteral("Valor Unitário"), {DBEdit3});
    DBEdit4 = edit(QStringLiteral("DBEdit4"), QStringLiteral("DESCONTO_PERCENTUAL"));
    add(QStringLiteral("Desconto"), {DBEdit4, percent()});
    DBEdit5 = edit(QStringLiteral("DBEdit5"), QStringLiteral("DESCONTO_PROMOCIONAL"));
    add(QStringLiteral("Desconto Promocional"), {DBEdit5, percent()});
    DBEdit6 = edit(QStringLiteral("DBEdit6"), QStringLiteral("DESCONTO_OUTROS"));
    add(QStringLiteral("Outros Descontos"), {DBEdit6, percent()});
    DBEdit8 = edit(QStringLiteral("DBEdit8"), QStringLiteral("ACRESCIMO_PERCENTUAL"));
    add(QStringLiteral("Acréscimos"), {DBEdit8, percent()});
    DBEdit7 = edit(QStringLiteral("DBEdit7"), QStringLiteral("PERCENTUAL_IPI"));
    add(QStringLiteral("IPI"), {DBEdit7, percent()});
    lblValorTotal = new ui::DBText(page);
    lblValorTotal->setObjectName(QStringLiteral("lblValorTotal"));
    lblValorTotal->setDataSource(source, QStringLiteral("VALOR_TOTAL"));
    QFont bold = lblValorTotal->font();
    bold.setBold(true);
    lblValorTotal->setFont(bold);
    add(QStringLiteral("Valor Total"), {lblValorTotal});
    gbDistribUtilizacao = new QGroupBox(QStringLiteral("Distribuição Financeira"), page);
    gbDistribUtilizacao->setObjectName(QStringLiteral("gbDistribUtilizacao"));
    grid->addWidget(gbDistribUtilizacao, row++, 0, 1, 2);
    // The stretch after the last row keeps the fields packed at the top when the window is made
    // taller for the distribution.
    grid->setRowStretch(row, 1);
    clientLayout()->addWidget(PageControl1, 1);

    // The union gives one row for the stored line (its total, nothing distributed) and one row for
    // each distribution row (nothing to distribute, its value). For example, a total of 100.00
    // with rows of 60 and 30.50 gives 9.50 to distribute and 90.50 distributed. Because it reads
    // stored data, it must be reopened after the line or the rows change.
    Q_TotalDistrib = new db::Query(this);
    Q_TotalDistrib->setObjectName(QStringLiteral("Q_TotalDistrib"));
    // summed as whole millionths, so the sums are exact decimals on both engines (binary
    // fractions would make 100 - 100.005 something other than -0.005)
    Q_TotalDistrib->setSql(QStringLiteral(R"(SELECT /*PRG #1507*/
       SUM(ROUND(A_DISTRIBUIR * 1000000) - ROUND(DISTRIBUIDO * 1000000)) / 1000000.0
         VALOR_A_DISTRIBUIR,
       SUM(ROUND(DISTRIBUIDO * 1000000)) / 1000000.0 VALOR_DISTRIBUIDO
  FROM (SELECT 0 A_DISTRIBUIR, COALESCE(VALOR, 0) DISTRIBUIDO
          FROM KORVA_MAT.ITEM_COMPRA_CUSTO WHERE ID_ITEM_COMPRA = :ID_ITEM_COMPRA
        UNION ALL
        SELECT COALESCE(VALOR_TOTAL, 0), 0
          FROM KORVA_MAT.ITEM_COMPRA WHERE ID_ITEM_COMPRA = :ID_ITEM_COMPRA) T)"));
    // Gives both sums the same two-decimal display, since the fields' count and order come from
    // the SELECT.
    Q_TotalDistrib->afterOpen = [](db::Query &q) {
        for (int i = 0; i < q.fieldCount(); ++i)
            q.field(i).setDisplayFormat(QStringLiteral("###,###,##0.00"));
    };
    DS_TotalDistrib = new ui::DataSource(Q_TotalDistrib, this);
    // Both builders need PageControl1 and the data sources created above. buildLots appends the
    // second tab, so its index is 1.
    buildDistribution(gbDistribUtilizacao);
    buildLots();

    // Leaving any field that enters the line value recomputes the total, so the total shown and
    // stored follows the last field typed.
    for (ui::DBEdit *e : {DBEdit2, DBEdit3, DBEdit4, DBEdit5, DBEdit6, DBEdit7, DBEdit8})
        e->OnExit = [this] { Calcula_Valor_Total(); };
    DBEdit1->OnExit = [this] { DBEdit1Exit(); };
    connect(b_material, &QToolButton::clicked, this, ui::guarded([this] { b_materialClick(); }));
    f3ClicksButton(DBEdit1, b_material);
    // every change of the application type is checked against the material, whatever made
    // it, while the window shows the line (the list scrolled behind a hidden window is not)
    connect(rgAplicacao, &ui::DBRadioGroup::valueChanged, this, ui::guarded([this] {
                if (isVisible())
                    Verifica_Aplicacao_Material();
            }));
    // Only a user's click shows or hides the distribution group, or offers to delete it. Changes
    // made in code raise valueChanged alone.
    connect(rgAplicacao, &ui::DBRadioGroup::itemClicked, this,
            ui::guarded([this] { rgAplicacaoClick(); }));
    resize(460, 387);
}

// Whichever row the order window's item list is on is the line edited here, and every method reads
// it again through this call.
db::Query &TF_Compra_Direta_Altera_Item::line() const
{
    return *m_order->Q_Item_Compra;
}

// Outside editing or inserting nothing is written, so leaving a field while only browsing does not
// dirty the line.
void TF_Compra_Direta_Altera_Item::Calcula_Valor_Total()
{
    db::Query &q = line();
    if (q.state() != db::DataSetState::Edit && q.state() != db::DataSetState::Insert)
        return;
    q.fieldByName(QStringLiteral("VALOR_TOTAL")).setValue(lineValue(lineTermsOf(q)));
}

// Returns when the button is disabled, which is the case for every line not being inserted, so a
// stored line keeps its material. Only materials with FORMA_COMPRA 'DI' are offered, and a stock
// line also excludes materials flagged for direct application.
void TF_Compra_Direta_Altera_Item::b_materialClick()
{
    if (!b_material->isEnabled())
        return;
    DBEdit1->setFocus();
    QString condition = QStringLiteral("M.FORMA_COMPRA = 'DI'");
    if (rgAplicacao->value().toString() == QStringLiteral("E"))
        condition += QStringLiteral(" AND COALESCE(M.APLICACAO_DIRETA, 0) = 0");
    const QString sql = supplierMaterialsLookup(
        QStringLiteral("/*PRG #1507*/"),
        m_order->Q_Ordem_Compra->fieldByName(QStringLiteral("CODIGO_FORNECEDOR")).asInteger(),
        condition);
    const QVariant code = F_PesquisaGlobal2->Open(sql, 2, 1, 1, pgWordSearch);
    // A null or invalid answer means the search was left without a choice, and the line stays
    // untouched.
    if (code.isNull() || !code.isValid())
        return;
    line().fieldByName(QStringLiteral("CODIGO_MATERIAL")).setValue(code);
    // Runs the same lookup as leaving the field by hand, so the name, unit and lot flag follow the
    // chosen code.
    DBEdit1Exit();
}

// While the line is being edited, copies the material's name, unit and family lot flag onto it,
// using the same filter as the search. An unknown or filtered-out code is reported and aborted
// only when the field can be typed in; otherwise the old values stay. In every state it then
// decides whether the lot tab is shown.
void TF_Compra_Direta_Altera_Item::DBEdit1Exit()
{
    db::Query &q = line();
    if (q.state() == db::DataSetState::Edit || q.state() == db::DataSetState::Insert) {
        QString sql = QStringLiteral(
            "SELECT /*PRG #1507*/ M.NOME NOME_MATERIAL, M.CODIGO_UNIDADE_MEDIDA, "
            "F.LOTE_VALIDADE_COMPRA FROM KORVA_MAT.MATERIAL M JOIN KORVA_MAT.FAMILIA F ON "
            "F.CODIGO_FAMILIA = M.CODIGO_FAMILIA WHERE M.CODIGO_MATERIAL = :codigo_material AND "
            "M.FORMA_COMPRA = 'DI'");
        if (rgAplicacao->value().toString() == QStringLiteral("E"))
            sql += QStringLiteral(" AND COALESCE(M.APLICACAO_DIRETA, 0) = 0");
        db::Query m;
        m.setSql(sql);
        m.paramByName(QStringLiteral("codigo_material"))
            .setAsFloat(number(q.fieldByName(QStringLiteral("CODIGO_MATERIAL"))));
        m.open();
        if (m.isEmpty()) {
            if (DBEdit1->isEnabled() && DBEdit1->isVisible()) {
                ui::messageBox(QStringLiteral("Material inválido ou não cadastrado.Verifique se "
                                              "sua forma de compra é direta !"),
                               ui::Icon::Error);
                DBEdit1->setFocus();
                // Stops the exit or the save that triggered it, with focus back on the code, so an
                // invalid material is never posted from an editable field.
                db::abort();
            }
        } else {
            for (const char *f : {"NOME_MATERIAL", "CODIGO_UNIDADE_MEDIDA", "LOTE_VALIDADE_COMPRA"})
                q.fieldByName(QString::fromLatin1(f))
                    .setValue(m.fieldByName(QString::fromLatin1(f)).value());
        }
    }
    // A lot-bought material reopens its lots for this line and shows the tab bar. Any other
    // material hides it, and the first page is selected either way.
    const bool lots = q.fieldByName(QStringLiteral("LOTE_VALIDADE_COMPRA")).asInteger() == 1;
    if (lots)
        Abre_Lotes();
    PageControl1->tabBar()->setVisible(lots);
    PageControl1->setCurrentIndex(0);
}

// Forces direct application when the material is not of type "S", is flagged APLICACAO_DIRETA = 1,
// and the line says "E". Setting "A" raises valueChanged again, but the second pass finds "A" and
// changes nothing, so it does not loop. An unknown material or a database error leaves the line as
// it is.
void TF_Compra_Direta_Altera_Item::Verifica_Aplicacao_Material()
{
    try {
        db::Query &q = line();
        db::Query m;
        m.setSql(QStringLiteral("SELECT /*PRG #1507*/ COALESCE(APLICACAO_DIRETA, 0) "
                                "APLICACAO_DIRETA, TIPO_MATERIAL FROM KORVA_MAT.MATERIAL WHERE "
                                "CODIGO_MATERIAL = :cod_material"));
        m.paramByName(QStringLiteral("cod_material"))
            .setAsFloat(number(q.fieldByName(QStringLiteral("CODIGO_MATERIAL"))));
        m.open();
        if (m.isEmpty())
            return;
        if (m.fieldByName(QStringLiteral("TIPO_MATERIAL")).asString() != QStringLiteral("S") &&
            m.fieldByName(QStringLiteral("APLICACAO_DIRETA")).asInteger() == 1 &&
            q.fieldByName(QStringLiteral("TIPO_APLICACAO")).asString() == QStringLiteral("E")) {
            // A browsing line must enter edit before its field can be set. This happens when
            // FormShow checks a stored line.
            if (q.state() == db::DataSetState::Browse)
                q.edit();
            q.fieldByName(QStringLiteral("TIPO_APLICACAO")).setValue(QStringLiteral("A"));
            rgAplicacao->setFocus();
            ui::messageBox(
                QStringLiteral("Para o material informado, o tipo de Aplicação deve ser Direta."),
                ui::Icon::Warning);
        }
    } catch (const db::Error &) {
        // a database error here changes nothing
    }
}

// Must run before a distribution row is opened or after one is deleted, because beforePost checks
// the remainder held in this query and nothing else refreshes it.
void TF_Compra_Direta_Altera_Item::Abre_Total_Distribuido()
{
    Q_TotalDistrib->close();
    Q_TotalDistrib->paramByName(QStringLiteral("ID_ITEM_COMPRA"))
        .setAsFloat(number(line().fieldByName(QStringLiteral("ID_ITEM_COMPRA"))));
    Q_TotalDistrib->open();
}

// A new distribution helper is made on every showing, so nothing of a previous line is carried
// over. The group visibility set here from the order's TipoAplicacao is overridden by
// rgAplicacaoClick at the end, which follows the line's own type.
void TF_Compra_Direta_Altera_Item::FormShow()
{
    delete F_Distrib;
    F_Distrib = new TF_DistribuicaoUtilizacao(this);
    const bool direct = m_order->TipoAplicacao == QStringLiteral("I");
    gbDistribUtilizacao->setVisible(direct);
    resize(width(), direct ? 537 : 387);
    Abre_Distribuicao();
    db::Query &q = line();
    // The material can be entered only on a new line. A stored line's code is disabled, greyed,
    // and its search button is off.
    const bool inserting = q.state() == db::DataSetState::Insert;
    DBEdit1->setEnabled(inserting);
    DBEdit1->setStyleSheet(inserting ? QString() : QStringLiteral("background: palette(window);"));
    b_material->setEnabled(inserting);
    if (inserting) {
        FirstTabField = rgAplicacao;
        PageControl1->tabBar()->setVisible(false);
    } else {
        // A stored line without a unit has not had its material looked up yet. DBEdit1Exit fills
        // it when the line is being edited and, in every state, sets the lot tab.
        if (q.fieldByName(QStringLiteral("CODIGO_UNIDADE_MEDIDA")).isNull())
            DBEdit1Exit();
        FirstTabField = DBEdit2;
        // the line's application type as loaded is checked like any change of it
        Verifica_Aplicacao_Material();
        const bool lots = q.fieldByName(QStringLiteral("LOTE_VALIDADE_COMPRA")).asInteger() == 1;
        if (lots)
            Abre_Lotes();
        PageControl1->tabBar()->setVisible(lots);
    }
    PageControl1->setCurrentIndex(0);
    // With the unified chart of accounts set to 1, the table panel is shown and the third grid
    // column, bound to CODIGO_EMPENHO, is captioned as an account in both the column list and the
    // view header.
    plano_contas_unificado = GetConfigValue(QStringLiteral("plano_contas_unificado")).toInt();
    pnlTabela->setVisible(plano_contas_unificado == 1);
    if (ui::GridColumn *c = grdDistribUtilizacao->column(QStringLiteral("grdDistribEmpenho")))
        c->caption = plano_contas_unificado == 1 ? QStringLiteral("Conta Contábil")
                                                 : QStringLiteral("Empenho");
    grdDistribUtilizacao->model()->setHeaderData(
        2, Qt::Horizontal,
        plano_contas_unificado == 1 ? QStringLiteral("Conta Contábil") : QStringLiteral("Empenho"));
    rgAplicacaoClick();
    // The base showing runs last, after the fields, tabs and size are set for this line.
    TF_DetailGrid2::FormShow();
}

// Q_Distrib caches its changes, and the UpdateSql statements write them when they are applied. The
// two description columns come from subqueries and are declared as strings. Each new row takes its
// id from the sequence and the line's ID_ITEM_COMPRA, so the line must be stored before rows are
// added.
void TF_Compra_Direta_Altera_Item::buildDistribution(QWidget *group)
{
    Q_Distrib = new db::Query(this);
    Q_Distrib->setObjectName(QStringLiteral("Q_Distrib"));
    Q_Distrib->setSql(QStringLiteral(R"(SELECT /*PRG #1507*/ IT.*,
       (SELECT O.DESCRICAO FROM KORVA_GER.OBJETO_CUSTO O
         WHERE O.CODIGO_OBJETO_CUSTO = IT.CODIGO_OBJETO_CUSTO) DESCRICAO_OBJ,
       (SELECT E.DESCRICAO FROM KORVA_GER.EMPENHO E
         WHERE E.CODIGO_EMPENHO = IT.CODIGO_EMPENHO) DESCRICAO_EMPENHO
  FROM KORVA_MAT.ITEM_COMPRA_CUSTO IT
 WHERE IT.ID_ITEM_COMPRA = :ID_ITEM_COMPRA)"));
    Q_Distrib->declareField(QStringLiteral("DESCRICAO_OBJ"), db::FieldType::String);
    Q_Distrib->declareField(QStringLiteral("DESCRICAO_EMPENHO"), db::FieldType::String);
    Q_Distrib->setCachedUpdates(true);
    UpdtDistrib = new db::UpdateSql(this);
    UpdtDistrib->setObjectName(QStringLiteral("UpdtDistrib"));
    UpdtDistrib->modifySql = {QStringLiteral(
        "UPDATE /*PRG #1507*/ KORVA_MAT.ITEM_COMPRA_CUSTO SET ID_ITEM_COMPRA_CUSTO = "
        ":ID_ITEM_COMPRA_CUSTO, ID_ITEM_COMPRA = :ID_ITEM_COMPRA, CODIGO_OBJETO_CUSTO = "
        ":CODIGO_OBJETO_CUSTO, CODIGO_EMPENHO = :CODIGO_EMPENHO, VALOR = :VALOR WHERE "
        "ID_ITEM_COMPRA_CUSTO = :OLD_ID_ITEM_COMPRA_CUSTO")};
    UpdtDistrib->insertSql = {QStringLiteral(
        "INSERT /*PRG #1507*/ INTO KORVA_MAT.ITEM_COMPRA_CUSTO (ID_ITEM_COMPRA_CUSTO, "
        "ID_ITEM_COMPRA, CODIGO_OBJETO_CUSTO, CODIGO_EMPENHO, VALOR) VALUES "
        "(:ID_ITEM_COMPRA_CUSTO, :ID_ITEM_COMPRA, :CODIGO_OBJETO_CUSTO, :CODIGO_EMPENHO, "
        ":VALOR)")};
    UpdtDistrib->deleteSql = {QStringLiteral(
        "DELETE /*PRG #1507*/ FROM KORVA_MAT.ITEM_COMPRA_CUSTO WHERE ID_ITEM_COMPRA_CUSTO = "
        ":OLD_ID_ITEM_COMPRA_CUSTO")};
    Q_Distrib->setUpdateObject(UpdtDistrib);
    DS_Distrib = new ui::DataSource(Q_Distrib, this);
    Q_Distrib->afterOpen = [](db::Query &q) {
        q.fieldByName(QStringLiteral("VALOR")).setDisplayFormat(QStringLiteral("###,###,##0.00"));
    };
    Q_Distrib->afterInsert = [this](db::Query &q) {
        q.fieldByName(QStringLiteral("ID_ITEM_COMPRA_CUSTO"))
            .setValue(NextSequenceValue(QStringLiteral("KORVA_MAT.SQ_ITEM_COMPRA_CUSTO")));
        q.fieldByName(QStringLiteral("ID_ITEM_COMPRA"))
            .setValue(line().fieldByName(QStringLiteral("ID_ITEM_COMPRA")).value());
        q.fieldByName(QStringLiteral("VALOR")).setValue(0);
    };
    // The value a row held before this post lets beforePost count only the increase: 0 for a new
    // row, the old value for an edited one.
    Q_Distrib->beforeInsert = [this](db::Query &) { Valor_Antigo_Distrib = 0; };
    Q_Distrib->beforeEdit = [this](db::Query &q) {
        Valor_Antigo_Distrib = number(q.fieldByName(QStringLiteral("VALOR")));
    };
    // Every post of a distribution row passes the value, remainder and account checks, whichever
    // path posts it.
    Q_Distrib->beforePost = [this](db::Query &q) { checkDistributionLine(q); };

    auto *groupLayout = new QVBoxLayout(group);
    pnlTabela = new QWidget(group);
    pnlTabela->setObjectName(QStringLiteral("pnlTabela"));
    auto *table = new QHBoxLayout(pnlTabela);
    table->setContentsMargins(0, 0, 0, 0);
    Edit1 = new QLineEdit(pnlTabela);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaximumWidth(90);
    SpeedButton1 = new QToolButton(pnlTabela);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("..."));
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton2 = new QToolButton(pnlTabela);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("Aplicar"));
    SpeedButton2->setFocusPolicy(Qt::NoFocus);
    Label12 = new QLabel(pnlTabela);
    Label12->setObjectName(QStringLiteral("Label12"));
    table->addWidget(new QLabel(QStringLiteral("Tabela"), pnlTabela));
    table->addWidget(Edit1);
    table->addWidget(SpeedButton1);
    table->addWidget(SpeedButton2);
    table->addWidget(Label12, 1);
    groupLayout->addWidget(pnlTabela);
    connect(SpeedButton1, &QToolButton::clicked, this,
            ui::guarded([this] { SpeedButton1Click(); }));
    connect(SpeedButton2, &QToolButton::clicked, this,
            ui::guarded([this] { SpeedButton2Click(); }));
    connect(Edit1, &QLineEdit::editingFinished, this, ui::guarded([this] { Edit1Exit(); }));
    f3ClicksButton(Edit1, SpeedButton1);
    auto *box = new QHBoxLayout;
    groupLayout->addLayout(box, 1);
    grdDistribUtilizacao = new ui::DBGrid(group);
    grdDistribUtilizacao->setObjectName(QStringLiteral("grdDistribUtilizacao"));
    grdDistribUtilizacao->setDataSource(DS_Distrib);
    grdDistribUtilizacao->setColumns(
        {{"grdDistribObjeto", "CODIGO_OBJETO_CUSTO", "Objeto Custo"},
         {"grdDistribDescricaoObjeto", "DESCRICAO_OBJ", "Descrição"},
         {"grdDistribEmpenho", "CODIGO_EMPENHO", "Empenho"},
         {"grdDistribDescricaoEmpenho", "DESCRICAO_EMPENHO", "Descrição"},
         {"grdDistribValor", "VALOR", "Valor"}});
    box->addWidget(grdDistribUtilizacao, 1);
    const ListButtons distribution =
        addListButtons(group, box, QStringLiteral("b_adicionaDistrib"),
                       QStringLiteral("b_alteraDistrib"), QStringLiteral("b_excluiDistrib"));
    b_adicionaDistrib = distribution.add;
    b_alteraDistrib = distribution.modify;
    b_excluiDistrib = distribution.remove;
    connect(b_adicionaDistrib, &QToolButton::clicked, this,
            ui::guarded([this] { b_adicionaDistribClick(); }));
    connect(b_alteraDistrib, &QToolButton::clicked, this,
            ui::guarded([this] { b_alteraDistribClick(); }));
    connect(b_excluiDistrib, &QToolButton::clicked, this,
            ui::guarded([this] { b_excluiDistribClick(); }));
    // A double click goes through the button's click, so a disabled modify button also blocks the
    // double click.
    connect(grdDistribUtilizacao, &QAbstractItemView::doubleClicked, this,
            [this] { b_alteraDistrib->click(); });
    addListMenu(
        grdDistribUtilizacao, QStringLiteral("PopupMenuDistrib"),
        {{QStringLiteral("Adiciona"), QKeySequence(Qt::Key_Insert), b_adicionaDistrib},
         {QStringLiteral("&Modifica"), QKeySequence(Qt::ALT | Qt::Key_Return), b_alteraDistrib},
         {QStringLiteral("Exclui"), QKeySequence(Qt::CTRL | Qt::Key_Delete), b_excluiDistrib}});
}

// When the line is not stored yet the union has no rows, the sums are null, and both read as 0.
double TF_Compra_Direta_Altera_Item::totalOf(const QString &column) const
{
    // the sum as its decimal text shows it; each check rounds it once, to the cent
    return decimalValue(number(Q_TotalDistrib->fieldByName(column)));
}

// The value must be above zero; the negated comparison also refuses a NaN. Then the increase over
// the row's old value must fit in the remainder, both rounded half-even to cents. For example,
// with 10.00 left, a row changed from 30 to 38 passes (8 ≤ 10), while one changed to 41 aborts (11
// > 10). Account rules apply only under the unified chart of accounts.
void TF_Compra_Direta_Altera_Item::checkDistributionLine(db::Query &q)
{
    const QString title = QStringLiteral(".:: Advertência ::.");
    const double value = number(q.fieldByName(QStringLiteral("VALOR")));
    if (!(value > 0)) {
        ui::messageBox(QStringLiteral("O Valor deve ser maior do que 0 (zero)."), ui::Icon::Error,
                       ui::Button::Ok, title);
        db::abort();
    }
    // only the increase over the line's previous value counts against what is left
    const double remainder = roundHalfEven(totalOf(QStringLiteral("VALOR_A_DISTRIBUIR")), 2);
    const double increase = roundHalfEven(value - Valor_Antigo_Distrib, 2);
    if (!(remainder >= increase)) {
        ui::messageBox(QStringLiteral("Valor a ser distribuído foi ultrapassado !"),
                       ui::Icon::Error, ui::Button::Ok, title);
        db::abort();
    }
    if (F_Distrib && F_Distrib->plano_contas_unificado == 1)
        checkAccount(q);
}

// Reads the account's rules through F_Distrib's Q_ContaContabil. When it requires cost objects,
// the row's object must be active and linked to the account. When it has no cost centre, the
// object is cleared. A non-empty account must be an active financial one in a group of type D or
// I, belong to F_Distrib->Empresa or a company having it as branch, and have
// pkg_conta_contabil_possui_filhos equal to 0. Each failure throws and stops the post.
void TF_Compra_Direta_Altera_Item::checkAccount(db::Query &q)
{
    const QVariant account = q.fieldByName(QStringLiteral("CODIGO_EMPENHO")).value();
    F_Distrib->verifica_conta_contabil(account);
    db::Query &rules = *F_Distrib->Q_ContaContabil;
    // An account with no rules row counts as 0 for both flags, so no object check is made and any
    // cost object is cleared.
    const int objects =
        rules.isEmpty() ? 0
                        : int(rules.fieldByName(QStringLiteral("POSSUI_OBJETO_CUSTO")).asInteger());
    const int costCenter =
        rules.isEmpty() ? 0
                        : int(rules.fieldByName(QStringLiteral("POSSUI_CENTRO_CUSTO")).asInteger());
    if (objects >= 1) {
        db::Query allowed;
        allowed.setSql(QStringLiteral(
            "SELECT /*PRG #1507*/ 1 FROM KORVA_GER.OBJETO_CUSTO O JOIN "
            "KORVA_FIS.CONTA_CONTABIL_OBJETO_CUSTO X ON X.CODIGO_OBJETO_CUSTO = "
            "O.CODIGO_OBJETO_CUSTO WHERE O.ATIVO = 1 AND X.CODIGO_CONTA_CONTABIL = "
            ":codigo_conta_contabil AND O.CODIGO_OBJETO_CUSTO = :codigo_objeto_custo"));
        allowed.paramByName(QStringLiteral("codigo_conta_contabil"))
            .setAsFloat(rules.fieldByName(QStringLiteral("CODIGO_CONTA_CONTABIL")).asFloat());
        allowed.paramByName(QStringLiteral("codigo_objeto_custo"))
            .setAsFloat(number(q.fieldByName(QStringLiteral("CODIGO_OBJETO_CUSTO"))));
        allowed.open();
        if (allowed.isEmpty())
            throw db::Error(QStringLiteral("Objeto de Custo não permitido para esta Conta "
                                           "Contábil! Verificar Tabela de Rateio! "));
    }
    // This runs after the object check, so an object can be validated and still be cleared when
    // the account has no cost centre.
    if (costCenter == 0 && !q.fieldByName(QStringLiteral("CODIGO_OBJETO_CUSTO")).isNull())
        q.fieldByName(QStringLiteral("CODIGO_OBJETO_CUSTO")).clear();
    if (account.toString().isEmpty())
        return;
    db::Query usable;
    usable.setSql(QStringLiteral(
        "SELECT /*PRG #1754*/ 1 FROM KORVA_GER.EMPENHO E JOIN KORVA_GER.GRUPO_EMPENHO G ON "
        "G.CODIGO_GRUPO_EMPENHO = E.CODIGO_GRUPO_EMPENHO JOIN KORVA_FIS.CONTA_CONTABIL CC ON "
        "CC.CONTA = E.CODIGO_EMPENHO AND CC.CODIGO_GRUPO_EMPENHO = G.CODIGO_GRUPO_EMPENHO WHERE "
        "E.CODIGO_EMPENHO = :empenho AND E.ATIVO = 1 AND E.TIPO_EMPENHO_FINANCEIRO = 1 AND G.TIPO "
        "IN ('D', 'I') AND (CC.CODIGO_EMPRESA = :empresa OR CC.CODIGO_EMPRESA IN (SELECT "
        "F.CODIGO_EMPRESA FROM KORVA_FIS.FILIAL F WHERE F.CODIGO_EMPRESA_FILIAL = :empresa)) AND "
        "pkg_conta_contabil_possui_filhos(CC.CODIGO_CONTA_CONTABIL) = 0"));
    usable.paramByName(QStringLiteral("empenho")).setAsString(account.toString());
    usable.paramByName(QStringLiteral("empresa")).setAsInteger(F_Distrib->Empresa);
    usable.open();
    if (usable.isEmpty())
        throw db::Error(QStringLiteral(
            "Conta Contábil inválida, não pertencente á empresa ou não visível no Módulo "
            "Financeiro! É necessário configurá-la no cadastro de Plano de Contas! "));
}

void TF_Compra_Direta_Altera_Item::Abre_Distribuicao()
{
    Q_Distrib->close();
    Q_Distrib->paramByName(QStringLiteral("ID_ITEM_COMPRA"))
        .setAsFloat(number(line().fieldByName(QStringLiteral("ID_ITEM_COMPRA"))));
    Q_Distrib->open();
}

// A line being edited or inserted is stored with Grava, then Altera is called, before any
// distribution or lot work. Rows then refer to a stored ID_ITEM_COMPRA, and Q_TotalDistrib reads
// the current total.
void TF_Compra_Direta_Altera_Item::saveLineFirst()
{
    db::Query &q = line();
    if (q.state() == db::DataSetState::Edit || q.state() == db::DataSetState::Insert) {
        Grava();
        Altera();
    }
}

// Stores the line, then reads the totals, then opens the editor, in that order, so the remainder
// checked on post already includes the total just typed.
void TF_Compra_Direta_Altera_Item::b_adicionaDistribClick()
{
    if (refusedWithout(NO_Insert))
        return;
    saveLineFirst();
    Abre_Total_Distribuido();
    F_Distrib->NovoRegistro(*Q_Distrib);
}

// An empty list does nothing. Otherwise the line is stored and the totals reread for the same
// reason as when adding.
void TF_Compra_Direta_Altera_Item::b_alteraDistribClick()
{
    if (Q_Distrib->isEmpty())
        return;
    saveLineFirst();
    Abre_Total_Distribuido();
    F_Distrib->AlteraRegistro(*Q_Distrib);
}

void TF_Compra_Direta_Altera_Item::b_excluiDistribClick()
{
    if (Q_Distrib->isEmpty() || refusedWithout(NO_Delete))
        return;
    // The totals are reread after deleting, so the freed amount is available to the next row's
    // check.
    F_Distrib->ExcluiRegistro(*Q_Distrib, true);
    Abre_Total_Distribuido();
}

// For direct application the stored distribution (summed and rounded to cents in the database)
// must equal the line total, rounded half away first to 4 and then to 2 places. For example,
// 99.99499 becomes 99.9950 and then 100.00, where a single rounding would give 99.99. Both are
// compared as 15-digit text, and a mismatch is shown and aborts the save.
void TF_Compra_Direta_Altera_Item::Valida_Distribuicao()
{
    if (NO_Update)
        return; // shown for viewing: nothing of the line is stored, nor deleted
    db::Query &item = line();
    const double itemId = number(item.fieldByName(QStringLiteral("ID_ITEM_COMPRA")));
    if (rgAplicacao->value().toString() == QStringLiteral("A")) {
        db::Query q;
        q.setSql(QStringLiteral(
            "SELECT /*PRG #1503*/ to_char(COALESCE(SUM(VALOR), 0), 'FM999G999G990D00', "
            "'NLS_NUMERIC_CHARACTERS=,.') VALOR_FORMATADO, round(COALESCE(SUM(VALOR), 0), 2) "
            "VALOR "
            "FROM KORVA_MAT.ITEM_COMPRA_CUSTO WHERE ID_ITEM_COMPRA = :ID_ITEM_COMPRA"));
        q.paramByName(QStringLiteral("ID_ITEM_COMPRA")).setAsFloat(itemId);
        q.open();
        const double lineTotal = number(item.fieldByName(QStringLiteral("VALOR_TOTAL")));
        const double expected = roundHalfAway(roundHalfAway(lineTotal, 4), 2);
        const QString distributed =
            QString::number(number(q.fieldByName(QStringLiteral("VALOR"))), 'g', 15);
        if (distributed != QString::number(expected, 'g', 15)) {
            ui::messageBox(QStringLiteral("Valor da distribuição divergente!\rValor do Item: ") +
                               format::formatFloat(QStringLiteral("##,###,###,##0.00"), lineTotal) +
                               QStringLiteral(" , Valor distribuido: ") +
                               q.fieldByName(QStringLiteral("VALOR_FORMATADO")).asString() +
                               QStringLiteral("'"),
                           ui::Icon::Warning, ui::Button::Ok, QStringLiteral("Atenção"));
            db::abort();
        }
        return;
    }
    // a stock line keeps no distribution: each row goes at once, with its own commit
    if (!Q_Distrib->isActive())
        return;
    db::Connection &connection = db::Connection::byName(Q_Distrib->databaseName());
    // Each row is deleted by a separate query while Q_Distrib stays open, so the row count and ids
    // read by index stay fixed until Abre_Distribuicao reloads the empty list.
    for (int r = 0; r < Q_Distrib->recordCount(); ++r) {
        db::Transaction transaction(connection);
        db::Query d;
        d.setSql(QStringLiteral("DELETE /*PRG #1507*/ FROM KORVA_MAT.ITEM_COMPRA_CUSTO WHERE "
                                "ID_ITEM_COMPRA_CUSTO = :ID_ITEM_COMPRA_CUSTO"));
        d.paramByName(QStringLiteral("ID_ITEM_COMPRA_CUSTO"))
            .setAsFloat(
                Q_Distrib
                    ->valueAt(
                        r, Q_Distrib->fieldByName(QStringLiteral("ID_ITEM_COMPRA_CUSTO")).index())
                    .toDouble());
        d.exec();
        transaction.commit();
    }
    Abre_Distribuicao();
}

// Switching to stock with distribution rows asks first. On Yes, every row of the line is deleted
// in one committed transaction and the group is hidden with the short height. On No, or when only
// viewing, the line is put back to "A", and the valueChanged check that follows finds nothing to
// change.
void TF_Compra_Direta_Altera_Item::Exclui_Distribuicao()
{
    db::Query &item = line();
    // shown for viewing, the distribution stays: as if the buyer had answered No
    if (!NO_Update &&
        ui::messageBox(QStringLiteral("Esta alteração irá excluir a distribuição financeira! "
                                      "Deseja continuar?"),
                       ui::Icon::Question, ui::Button::Yes | ui::Button::No) == ui::Button::Yes) {
        db::Transaction transaction(db::Connection::byName(Q_Distrib->databaseName()));
        db::Query d;
        d.setSql(QStringLiteral("DELETE /*PRG #1507*/ FROM KORVA_MAT.ITEM_COMPRA_CUSTO WHERE "
                                "ID_ITEM_COMPRA = :ID_ITEM_COMPRA"));
        d.paramByName(QStringLiteral("ID_ITEM_COMPRA"))
            .setAsFloat(number(item.fieldByName(QStringLiteral("ID_ITEM_COMPRA"))));
        d.exec();
        transaction.commit();
        Abre_Distribuicao();
        gbDistribUtilizacao->setVisible(false);
        resize(width(), 387);
        return;
    }
    if (item.state() == db::DataSetState::Browse)
        item.edit();
    item.fieldByName(QStringLiteral("TIPO_APLICACAO")).setValue(QStringLiteral("A"));
}

// The heights match FormShow: 537 with the distribution group, 387 without. Moving to stock with
// stored rows goes through Exclui_Distribuicao, which decides the group's visibility itself.
void TF_Compra_Direta_Altera_Item::rgAplicacaoClick()
{
    if (rgAplicacao->value().toString() == QStringLiteral("A")) {
        gbDistribUtilizacao->setVisible(true);
        resize(width(), 537);
        return;
    }
    if (Q_Distrib->isActive() && !Q_Distrib->isEmpty()) {
        Exclui_Distribuicao();
        return;
    }
    gbDistribUtilizacao->setVisible(false);
    resize(width(), 387);
}

// The field being typed is posted (its total follows) before the distribution is compared
// with the line's total: a line is never stored unbalanced.
void TF_Compra_Direta_Altera_Item::B_GravaClick()
{
    ExecutaOnExit();
    Valida_Distribuicao();
    TF_DetailGrid2::B_GravaClick();
}

void TF_Compra_Direta_Altera_Item::B_SairClick()
{
    // The same posting and check as saving, so leaving with an unbalanced direct-application line
    // aborts before close is reached.
    ExecutaOnExit();
    Valida_Distribuicao();
    close();
}

void TF_Compra_Direta_Altera_Item::beforeSaveOnClose()
{
    // The same pair of steps as saving and leaving, run when the line is saved on closing: the
    // pending field first, so its total is the one compared.
    ExecutaOnExit();
    Valida_Distribuicao();
}

// Compares the stored figures, and only when something has been distributed, so a line with no
// rows may close. The remainder is rounded half away to cents. For example, distributing 100.01 on
// a 100.00 line gives -0.01, which is refused as an overrun, while 99.99 leaves 0.01 still to
// distribute. A refusal puts a browsing line back in edit so the user can correct it.
bool TF_Compra_Direta_Altera_Item::FormCloseQuery()
{
    if (NO_Update)
        return true; // a line shown for viewing is left as stored, balanced or not
    Abre_Total_Distribuido();
    const double distributed = totalOf(QStringLiteral("VALOR_DISTRIBUIDO"));
    const double remainder = totalOf(QStringLiteral("VALOR_A_DISTRIBUIR"));
    bool balanced = true;
    if (distributed > 0) {
        const double r = roundHalfAway(remainder, 2);
        const QString title = QStringLiteral(".:: Advertência ::.");
        if (r < 0) {
            ui::messageBox(
                QStringLiteral("Valor a ser distribuído foi ultrapassado...\rDistribuído  =>") +
                    format::floatToText(distributed) + QStringLiteral("\r") +
                    QStringLiteral("Valor passado =>") +
                    format::formatFloat(QStringLiteral("0,00"), -remainder),
                ui::Icon::Error, ui::Button::Ok, title);
            balanced = false;
        } else if (r > 0) {
            ui::messageBox(
                QStringLiteral("Ainda existe valor a ser distribuído ...\rDistribuído  =>") +
                    format::floatToText(distributed) + QStringLiteral("\r") +
                    QStringLiteral("A Distribuir =>") + format::floatToText(remainder),
                ui::Icon::Error, ui::Button::Ok, title);
            balanced = false;
        }
    }
    // The totals query is closed either way, and the next check reopens it for whatever line is
    // current then.
    Q_TotalDistrib->close();
    if (!balanced) {
        db::Query &item = line();
        if (item.state() == db::DataSetState::Browse && !item.isEmpty())
            item.edit();
    }
    return balanced;
}

// ---- lots ---------------------------------------------------------------------------------

void TF_Compra_Direta_Altera_Item::buildLots()
{
    // Lots of the line with their product's code, description and unit. Like the distribution, it
    // caches changes, but here each post and delete applies and commits at once.
    Q_LoteValidade = new db::Query(this);
    Q_LoteValidade->setObjectName(QStringLiteral("Q_LoteValidade"));
    Q_LoteValidade->setSql(QStringLiteral(
        "SELECT /*PRG #1507*/ L.*, P.CODIGO_PRODUTO, P.DESCRICAO DESCRICAO_PRODUTO, "
        "P.CODIGO_UNIDADE_MEDIDA FROM KORVA_MAT.LOTE_VALIDADE L JOIN KORVA_VEN.PRODUTO P ON "
        "P.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO WHERE L.ID_ITEM_COMPRA = "
        ":id_item_compra"));
    Q_LoteValidade->setCachedUpdates(true);
    Upd_LoteValidade = new db::UpdateSql(this);
    Upd_LoteValidade->setObjectName(QStringLiteral("Upd_LoteValidade"));
    Upd_LoteValidade->modifySql = {QStringLiteral(
        "UPDATE /*PRG #1507*/ KORVA_MAT.LOTE_VALIDADE SET SEQUENCIAL_PRODUTO = "
        ":SEQUENCIAL_PRODUTO, QUANTIDADE = :QUANTIDADE, DOCUMENTO = :DOCUMENTO, REFERENCIA = "
        ":REFERENCIA WHERE ID_LOTE_VALIDADE = :OLD_ID_LOTE_VALIDADE")};
    Upd_LoteValidade->insertSql = {QStringLiteral(
        "INSERT /*PRG #1507*/ INTO KORVA_MAT.LOTE_VALIDADE (ID_LOTE_VALIDADE, "
        "SEQUENCIAL_PRODUTO, QUANTIDADE, DOCUMENTO, REFERENCIA, ID_ITEM_COMPRA) VALUES "
        "(:ID_LOTE_VALIDADE, :SEQUENCIAL_PRODUTO, :QUANTIDADE, :DOCUMENTO, :REFERENCIA, "
        ":ID_ITEM_COMPRA)")};
    Upd_LoteValidade->deleteSql = {
        QStringLiteral("DELETE /*PRG #1507*/ FROM KORVA_MAT.LOTE_VALIDADE WHERE ID_LOTE_VALIDADE = "
                       ":OLD_ID_LOTE_VALIDADE")};
    Q_LoteValidade->setUpdateObject(Upd_LoteValidade);
    DS_LoteValidade = new ui::DataSource(Q_LoteValidade, this);
    Q_LoteValidade->afterOpen = [](db::Query &q) {
        q.fieldByName(QStringLiteral("QUANTIDADE"))
            .setDisplayFormat(QStringLiteral("###,###,##0.000"));
    };
    // Turns the typed product code into SEQUENCIAL_PRODUTO before writing. `stored` is taken now
    // because the state changes once the post is given up. The timer's context is this window, so
    // the delayed removal is dropped if the window is gone.
    Q_LoteValidade->beforePost = [this](db::Query &q) {
        const QVariant product =
            LookupValue(QStringLiteral("KORVA_VEN.PRODUTO"), QStringLiteral("SEQUENCIAL_PRODUTO"),
                        QStringLiteral("CODIGO_PRODUTO"), QString(),
                        q.fieldByName(QStringLiteral("CODIGO_PRODUTO")).value());
        if (product.isNull() || !product.isValid()) {
            // no such product: the lot line goes instead of being written, once this post
            // has been given up
            const bool stored = q.state() == db::DataSetState::Edit;
            QTimer::singleShot(0, this, ui::guarded([&q, stored] {
                                   if (q.state() == db::DataSetState::Edit ||
                                       q.state() == db::DataSetState::Insert)
                                       q.cancel(); // a line being inserted is gone with that
                                   if (stored && !q.isEmpty())
                                       q.deleteRecord();
                               }));
            db::abort();
        }
        q.fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")).setValue(product);
    };
    // the lots are written at once, outside the line's own save
    Q_LoteValidade->afterPost = [this](db::Query &q) {
        // Apply, then commit the cache, then reread the total, so the lot total label always shows
        // what the database holds after each change.
        q.applyUpdates();
        q.commitUpdates();
        Q_TotalLote->close();
        Q_TotalLote->open();
    };
    Q_LoteValidade->afterDelete = [this](db::Query &q) {
        q.applyUpdates();
        q.commitUpdates();
        Q_TotalLote->close();
        Q_TotalLote->open();
    };

    Q_TotalLote = new db::Query(this);
    Q_TotalLote->setObjectName(QStringLiteral("Q_TotalLote"));
    Q_TotalLote->setSql(QStringLiteral(
        "SELECT /*PRG #1507*/ SUM(pkg_conta_corrente_produto_quantidade_convertida("
        "SEQUENCIAL_PRODUTO, QUANTIDADE)) QUANTIDADE FROM KORVA_MAT.LOTE_VALIDADE WHERE "
        "ID_ITEM_COMPRA = :ID_ITEM_COMPRA"));
    Q_TotalLote->afterOpen = [](db::Query &q) {
        q.fieldByName(QStringLiteral("QUANTIDADE"))
            .setDisplayFormat(QStringLiteral("###,###,##0.000"));
    };
    DS_TotalLote = new ui::DataSource(Q_TotalLote, this);

    auto *page = new QWidget(PageControl1);
    page->setObjectName(QStringLiteral("TabSheet2"));
    auto *outer = new QVBoxLayout(page);
    auto *box = new QHBoxLayout;
    DBGrid1 = new ui::DBGrid(page);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(DS_LoteValidade);
    QList<ui::GridColumn> columns{{"DBGrid1Produto", "CODIGO_PRODUTO", "Produto"},
                                  {"DBGrid1Descricao", "DESCRICAO_PRODUTO", "Descrição"},
                                  {"DBGrid1Und", "CODIGO_UNIDADE_MEDIDA", "Und"},
                                  {"DBGrid1Qtde", "QUANTIDADE", "Qtde"},
                                  {"DBGrid1Documento", "DOCUMENTO", "Documento"},
                                  {"DBGrid1Referencia", "REFERENCIA", "Referência"}};
    // Only quantity, document and reference (columns 3 to 5) can be typed. The product columns
    // come from the search in b_AdicionaClick.
    for (int i = 3; i < columns.size(); ++i)
        columns[i].editable = true;
    DBGrid1->setColumns(columns);
    DBGrid1->setReadOnly(false);
    box->addWidget(DBGrid1, 1);
    const ListButtons lots =
        addListButtons(page, box, QStringLiteral("b_Adiciona"), QStringLiteral("b_Modifica"),
                       QStringLiteral("b_Exclui"));
    b_Adiciona = lots.add;
    b_Modifica = lots.modify;
    b_Exclui = lots.remove;
    outer->addLayout(box, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Total do Lote"), page));
    lblTotalLote = new ui::DBText(page);
    lblTotalLote->setObjectName(QStringLiteral("lblTotalLote"));
    lblTotalLote->setDataSource(DS_TotalLote, QStringLiteral("QUANTIDADE"));
    bottom->addWidget(lblTotalLote);
    bottom->addStretch();
    outer->addLayout(bottom);
    PageControl1->addTab(page, QStringLiteral("Lotes"));

    connect(b_Adiciona, &QToolButton::clicked, this, ui::guarded([this] { b_AdicionaClick(); }));
    connect(b_Modifica, &QToolButton::clicked, this, ui::guarded([this] { b_ModificaClick(); }));
    connect(b_Exclui, &QToolButton::clicked, this, ui::guarded([this] { b_ExcluiClick(); }));
    // the menu's "&Modifica" is hidden: only adding and deleting
    addListMenu(DBGrid1, QStringLiteral("PopupMenuLotes"),
                {{QStringLiteral("&Adiciona"), QKeySequence(Qt::Key_Insert), b_Adiciona},
                 {QStringLiteral("&Exclui"), QKeySequence(Qt::CTRL | Qt::Key_Delete), b_Exclui}});
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        // Index 1 is the "Lotes" tab added above.
        if (index == 1)
            DBGrid1->setSelectedIndex(0);
    });
    // leaving the last column: a line without a product goes, another is posted
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentColumnChanged, this,
            ui::guarded([this](const QModelIndex &current, const QModelIndex &previous) {
                // Column 5 is the last one, the reference. Only leaving it for another column
                // acts; moving within it or between other columns does not.
                if (!previous.isValid() || previous.column() != 5 || current.column() == 5)
                    return;
                db::Query &q = *Q_LoteValidade;
                if (q.fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString().isEmpty()) {
                    // a line being inserted was never stored: dropping it is its deletion;
                    // cancelling first and deleting then would take the stored line beside it
                    if (q.state() == db::DataSetState::Insert) {
                        q.cancel();
                    } else {
                        if (q.state() == db::DataSetState::Edit)
                            q.cancel();
                        if (!q.isEmpty())
                            q.deleteRecord();
                    }
                    // The cursor goes back to the cell it left, so the user stays on the line
                    // after the empty one is dropped.
                    DBGrid1->setCurrentIndex(previous);
                    return;
                }
                // A lot with a product has its pending edit posted, which runs the product check
                // and the immediate write.
                if (q.state() == db::DataSetState::Edit || q.state() == db::DataSetState::Insert)
                    q.post();
            }));
}

bool TF_Compra_Direta_Altera_Item::usesLots() const
{
    return line().fieldByName(QStringLiteral("LOTE_VALIDADE_COMPRA")).asInteger() == 1;
}

// Opens the lot list and its converted total for the same line id, so the grid and the total label
// always match.
void TF_Compra_Direta_Altera_Item::Abre_Lotes()
{
    const double id = number(line().fieldByName(QStringLiteral("ID_ITEM_COMPRA")));
    Q_LoteValidade->close();
    Q_LoteValidade->paramByName(QStringLiteral("id_item_compra")).setAsFloat(id);
    Q_LoteValidade->open();
    Q_TotalLote->close();
    Q_TotalLote->paramByName(QStringLiteral("ID_ITEM_COMPRA")).setAsFloat(id);
    Q_TotalLote->open();
}

// The line is stored first so the lot can carry its ID_ITEM_COMPRA. The search lists only products
// of the line's material. The chosen product is reread with a new lot id from the sequence,
// appended with quantity 0 and posted at once, which writes it through afterPost.
void TF_Compra_Direta_Altera_Item::b_AdicionaClick()
{
    if (refusedWithout(NO_Insert))
        return;
    saveLineFirst();
    DBGrid1->setFocus();
    const QVariant key = F_PesquisaGlobal2->Open(
        QStringLiteral("SELECT /*PRG #1507*/ Codigo_Produto \"Código\", Descricao \"Descrição\", "
                       "codigo_unidade_medida \"Unidade Medida\", sequencial_produto \"Chave\" "
                       "FROM KORVA_VEN.PRODUTO WHERE CODIGO_MATERIAL = %1")
            .arg(line().fieldByName(QStringLiteral("CODIGO_MATERIAL")).asInteger()),
        4, 1, 1, pgWordSearch);
    if (key.isNull() || !key.isValid())
        return;
    db::Query p;
    p.setSql(QStringLiteral(
        "SELECT /*PRG #1507*/ SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, "
        "CODIGO_UNIDADE_MEDIDA, nextval('korva_mat.sq_lote_validade') ID_LOTE_VALIDADE FROM "
        "KORVA_VEN.PRODUTO WHERE SEQUENCIAL_PRODUTO = :sequencial"));
    p.paramByName(QStringLiteral("sequencial")).setAsFloat(key.toDouble());
    p.open();
    // A key that no longer matches a product adds nothing.
    if (p.isEmpty())
        return;
    db::Query &q = *Q_LoteValidade;
    if (!q.isActive())
        Abre_Lotes();
    q.append();
    q.fieldByName(QStringLiteral("ID_ITEM_COMPRA"))
        .setValue(line().fieldByName(QStringLiteral("ID_ITEM_COMPRA")).value());
    for (const char *f :
         {"ID_LOTE_VALIDADE", "SEQUENCIAL_PRODUTO", "CODIGO_PRODUTO", "CODIGO_UNIDADE_MEDIDA"})
        q.fieldByName(QString::fromLatin1(f))
            .setValue(p.fieldByName(QString::fromLatin1(f)).value());
    q.fieldByName(QStringLiteral("DESCRICAO_PRODUTO"))
        .setValue(p.fieldByName(QStringLiteral("DESCRICAO")).value());
    q.fieldByName(QStringLiteral("QUANTIDADE")).setValue(0);
    q.post();
}

void TF_Compra_Direta_Altera_Item::b_ModificaClick()
{
    // Puts the current lot in edit. The grid's typed columns then post it when the cursor leaves
    // the reference column.
    DBGrid1->setFocus();
    if (!Q_LoteValidade->isEmpty())
        Q_LoteValidade->edit();
}

void TF_Compra_Direta_Altera_Item::b_ExcluiClick()
{
    if (Q_LoteValidade->isEmpty() || refusedWithout(NO_Delete))
        return;
    // The delete is written and committed at once by afterDelete, so Yes cannot be undone from
    // this window.
    if (ui::messageBox(QStringLiteral("Deseja excluir registro?"), ui::Icon::Question,
                       ui::Button::Yes | ui::Button::No) == ui::Button::Yes)
        Q_LoteValidade->deleteRecord();
}

// Posts any pending lot, rereads the sum of the lots' quantities converted by
// pkg_conta_corrente_produto_quantidade_convertida, and compares it with the line quantity at 4
// decimals. A mismatch is reported, and a browsing line is put back in edit so the quantity or the
// lots can be corrected.
bool TF_Compra_Direta_Altera_Item::lotsMatchQuantity()
{
    db::Query &lots = *Q_LoteValidade;
    if (lots.state() == db::DataSetState::Edit || lots.state() == db::DataSetState::Insert)
        lots.post();
    Q_TotalLote->close();
    Q_TotalLote->paramByName(QStringLiteral("ID_ITEM_COMPRA"))
        .setAsFloat(number(line().fieldByName(QStringLiteral("ID_ITEM_COMPRA"))));
    Q_TotalLote->open();
    const double total = number(Q_TotalLote->field(0));
    // exact at the quantity's scale: 1.1 + 2.2 lots close a line of 3.3
    if (sameAtScale(total, number(line().fieldByName(QStringLiteral("QUANTIDADE"))), 4))
        return true;
    ui::messageBox(QStringLiteral("Quantidade de compra divergente da quantidade do Lote!"),
                   ui::Icon::Error);
    if (line().state() == db::DataSetState::Browse && !line().isEmpty())
        line().edit();
    return false;
}

void TF_Compra_Direta_Altera_Item::B_NovoClick()
{
    if (refusedWithout(NO_Insert))
        return;
    // the quantity being typed is the one the lots are compared with
    ExecutaOnExit();
    // A lot-bought line must have matching lots before a new line starts. Lots still at quantity
    // 0, as added by b_AdicionaClick and never filled in, are then deleted from the database.
    if (usesLots()) {
        if (!lotsMatchQuantity())
            return;
        db::Query d;
        d.setSql(QStringLiteral("DELETE /*PRG #1507*/ FROM KORVA_MAT.LOTE_VALIDADE WHERE "
                                "ID_ITEM_COMPRA = :ID_ITEM_COMPRA AND QUANTIDADE = 0"));
        d.paramByName(QStringLiteral("ID_ITEM_COMPRA"))
            .setAsFloat(number(line().fieldByName(QStringLiteral("ID_ITEM_COMPRA"))));
        d.exec();
    }
    // Only after the lot checks does the base start the new line.
    TF_DetailGrid2::B_NovoClick();
}

bool TF_Compra_Direta_Altera_Item::FormClose()
{
    if (!TF_DetailGrid2::FormClose())
        return false;
    // the line may already be saved here: only the closing is refused
    if (!NO_Update && usesLots() && Q_LoteValidade->isActive())
        return lotsMatchQuantity();
    return true;
}

// ---- apportionment table --------------------------------------------------------------------

void TF_Compra_Direta_Altera_Item::SpeedButton1Click()
{
    Edit1->setFocus();
    // The chosen table id fills the field, and Edit1Exit shows its description, just as typing it
    // would.
    const QVariant table = F_PesquisaGlobal2->Open(
        QStringLiteral("SELECT /*PRG #1507*/ t.id_tabela_rateio \"Tabela\", t.descricao "
                       "\"Descrição\" FROM KORVA_GER.TABELA_RATEIO t"),
        1, 1, 1, pgWordSearch);
    if (table.isNull() || !table.isValid())
        return;
    Edit1->setText(format::variantToText(table));
    Edit1Exit();
}

void TF_Compra_Direta_Altera_Item::Edit1Exit()
{
    // Shows the description of the typed table id, or the lookup's empty result when no table
    // matches.
    Label12->setText(LookupValue(QStringLiteral("KORVA_GER.TABELA_RATEIO"),
                                 QStringLiteral("DESCRICAO"), QStringLiteral("ID_TABELA_RATEIO"),
                                 QString(), Edit1->text().trimmed())
                         .toString());
}

void TF_Compra_Direta_Altera_Item::SpeedButton2Click()
{
    // The line is stored even when no table is typed, because the database function reads the
    // stored line. Non-numeric text throws before any question is asked.
    saveLineFirst();
    const QString text = Edit1->text().trimmed();
    if (text.isEmpty())
        return;
    const auto table = format::parseNumber(text);
    if (!table)
        throw db::Error(QStringLiteral("Tabela de rateio inválida: ") + text);
    if (ui::messageBox(QStringLiteral("Deseja incluir a Distribuição Financeira com base na "
                                      "Tabela ") +
                           Label12->text() + QStringLiteral("?"),
                       ui::Icon::Question, ui::Button::Yes | ui::Button::No) != ui::Button::Yes)
        return;
    // the database makes the rows, written at once with their own commit
    db::Transaction transaction(db::Connection::byName(Q_Distrib->databaseName()));
    // The database function builds the distribution rows from the table for this line. Opening the
    // select is what runs it, and the result is not read.
    db::Query p;
    p.setSql(QStringLiteral("SELECT pkg_tabela_rateio_item_incluir_distribuicao_compra("
                            ":p_id_tabela_rateio, :p_id_item_compra) FROM dual"));
    p.paramByName(QStringLiteral("p_id_tabela_rateio")).setAsInteger(qint64(*table));
    p.paramByName(QStringLiteral("p_id_item_compra"))
        .setAsFloat(number(line().fieldByName(QStringLiteral("ID_ITEM_COMPRA"))));
    p.open();
    p.close();
    transaction.commit();
    // Reloads the distribution so the rows made by the database are shown. The line's checks on
    // saving and closing then compare them with its total.
    Abre_Distribuicao();
}

} // namespace korva
