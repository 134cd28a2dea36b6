/*
 * Builds the order window's datasets for a purchase line's size grid and the window that edits
 * that grid: each grade row splits a quantity over size columns T1 to T15 for one or more
 * destination warehouses, beside the stock and recent sales of the material's sized products. The
 * order window owns the queries, and the grid window reaches them through m_order. The datasets'
 * handlers reach the window through the global F_Compra_Direta_Altera_Item_Grade and skip their
 * window work while it is null. Each posted or deleted grade row is written at once, and the
 * window keeps quantidade_total as the running grade quantity it pushes into the line's
 * QUANTIDADE.
 */
#include "U_Compra_Direta_Altera_Item_Grade.h"

#include "AmendmentCommon.h"
#include "U_Compra_Direta_Altera.h"

#include "framework/C_PesquisaGlobal2.h"
#include "module/CommonRoutines.h"
#include "module/ModuleGlobals.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/GridView.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScopedValueRollback>

namespace korva {

// Set by the grid window's constructor and cleared by its destructor; the order window's dataset
// handlers test it before touching the window.
TF_Compra_Direta_Altera_Item_Grade *F_Compra_Direta_Altera_Item_Grade = nullptr;

namespace {

// The number of size columns T1..T15 in ITEM_COMPRA_GRADE and of product parameters P1..P15 in the
// stock statement; every loop over sizes uses it.
constexpr int sizeCount = 15;

// A null field counts as 0, so sums over partly filled size columns stay numeric.
double number(const db::Field &f)
{
    return f.isNull() ? 0.0 : f.asFloat();
}

// T1 + ... + T15 of a row, nulls counting as 0
QString sizeSum(const QString &alias)
{
    // With alias "G." the first term is "COALESCE(G.T1, 0)"; with an empty alias the columns are
    // left unqualified, as Panel2Enter needs.
    QStringList terms;
    for (int k = 1; k <= sizeCount; ++k)
        terms << QStringLiteral("COALESCE(%1T%2, 0)").arg(alias).arg(k);
    return terms.join(QStringLiteral(" + "));
}

QString sizeColumn(int k)
{
    return QStringLiteral("T%1").arg(k);
}

// True while the dataset holds an unposted change, whether to an existing row or to a new one.
bool editing(const db::Query &q)
{
    return q.state() == db::DataSetState::Edit || q.state() == db::DataSetState::Insert;
}

// The stock and sales of the size columns' products, one row per company and kind.
QStringList stockStatement()
{
    // For each k, stock sums ESTOQUE_ATUAL over the company's warehouses at data_final and is 0
    // when P k is 0. Sales sums the quantities of movements with operation 'S' and classification
    // 'V' for product P k of the material between the two dates.
    QStringList stock, sales, quantities, nonZero;
    for (int k = 1; k <= sizeCount; ++k) {
        stock << QStringLiteral(
                     "CASE WHEN :P%1 = 0 THEN 0 ELSE (SELECT COALESCE(SUM("
                     "ESTOQUE_ATUAL(:P%1, A.CODIGO_ALMOXARIFADO, :data_final)), 0) "
                     "FROM KORVA_MAT.ALMOXARIFADO A WHERE A.CODIGO_EMPRESA = E.CODIGO_EMPRESA) "
                     "END QUANTIDADE%1")
                     .arg(k);
        sales
            << QStringLiteral(
                   "(SELECT COALESCE(SUM(C.QUANTIDADE), 0) FROM KORVA_VEN.CONTA_CORRENTE_PRODUTO C "
                   "JOIN KORVA_MAT.TIPO_MOVIMENTACAO T ON T.CODIGO_TIPO_MOVIMENTACAO = "
                   "C.CODIGO_TIPO_MOVIMENTACAO JOIN KORVA_MAT.ALMOXARIFADO A ON "
                   "A.CODIGO_ALMOXARIFADO = C.CODIGO_ALMOXARIFADO JOIN KORVA_VEN.PRODUTO P ON "
                   "P.SEQUENCIAL_PRODUTO = C.SEQUENCIAL_PRODUTO WHERE C.SEQUENCIAL_PRODUTO = :P%1 "
                   "AND P.CODIGO_MATERIAL = :codigo_material AND C.OPERACAO = 'S' AND "
                   "T.CLASSIFICACAO = 'V' AND A.CODIGO_EMPRESA = E.CODIGO_EMPRESA AND "
                   "C.DATA_SALDO BETWEEN :data_inicial AND :data_final) QUANTIDADE%1")
                   .arg(k);
        quantities << QStringLiteral("X.QUANTIDADE%1").arg(k);
        nonZero << QStringLiteral("X.QUANTIDADE%1 <> 0").arg(k);
    }
    // The same fifteen columns added together give each row's QUANTIDADE_TOTAL.
    const QString sum = quantities.join(QStringLiteral(" + "));
    // Stock rows and sales rows come from one UNION ALL per permitted company; a row is dropped
    // only when all fifteen quantities are zero.
    return {QStringLiteral("SELECT /*PRG #1506*/ X.CODIGO_EMPRESA, X.DESCRICAO, ") +
                quantities.join(QStringLiteral(", ")) + QStringLiteral(", ") + sum +
                QStringLiteral(" QUANTIDADE_TOTAL"),
            QStringLiteral("  FROM (SELECT E.CODIGO_EMPRESA, 'Estoque' DESCRICAO, ") +
                stock.join(QStringLiteral(", ")),
            QStringLiteral("          FROM KORVA_FIS.EMPRESA E WHERE "
                           "PERMISSAO_EMPRESA(E.CODIGO_EMPRESA) = 1"),
            QStringLiteral("        UNION ALL"),
            QStringLiteral("        SELECT E.CODIGO_EMPRESA, 'Venda' DESCRICAO, ") +
                sales.join(QStringLiteral(", ")),
            QStringLiteral("          FROM KORVA_FIS.EMPRESA E WHERE "
                           "PERMISSAO_EMPRESA(E.CODIGO_EMPRESA) = 1) X"),
            QStringLiteral(" WHERE ") + nonZero.join(QStringLiteral(" OR ")),
            QStringLiteral(" ORDER BY X.CODIGO_EMPRESA, X.DESCRICAO")};
}

} // namespace

// ---- the order window's grade datasets -----------------------------------------------------

void TF_Compra_Direta_Altera::buildGradeDatasets()
{
    // Grade rows are read with their size sum as QUANTIDADE and QUANTIDADE_TOTAL as that sum times
    // CONTA_CARACTER of DESTINO. QUANTIDADE_TOTAL_GERAL, the window total over all of the line's
    // rows, repeats on every row. Only TIPO 2 rows are listed.
    Q_Item_Compra_Grade = new db::Query(this);
    Q_Item_Compra_Grade->setObjectName(QStringLiteral("Q_Item_Compra_Grade"));
    const QString sum = sizeSum(QStringLiteral("G."));
    Q_Item_Compra_Grade->setSql(QStringList{
        QStringLiteral("SELECT /*PRG #1506*/ X.*, SUM(X.QUANTIDADE_TOTAL) OVER () "
                       "QUANTIDADE_TOTAL_GERAL"),
        QStringLiteral("  FROM (SELECT G.*, ") + sum + QStringLiteral(" QUANTIDADE, (") + sum +
            QStringLiteral(") * CONTA_CARACTER(G.DESTINO, ',') QUANTIDADE_TOTAL"),
        QStringLiteral("          FROM KORVA_MAT.ITEM_COMPRA_GRADE G"),
        QStringLiteral("         WHERE G.ID_ITEM_COMPRA = :ID_ITEM_COMPRA AND G.TIPO = 2) X"),
        QStringLiteral(" ORDER BY X.ID_ITEM_COMPRA_GRADE")});
    // Cached updates hold each change until writeNow applies and commits it, right after the post
    // or delete.
    Q_Item_Compra_Grade->setCachedUpdates(true);
    Upd_Item_Compra_Grade = new db::UpdateSql(this);
    Upd_Item_Compra_Grade->setObjectName(QStringLiteral("Upd_Item_Compra_Grade"));
    QStringList sets, columns, values;
    // The SET list, the INSERT column list and its parameter list are built in the same T1..T15
    // order, so column k and parameter k always match.
    for (int k = 1; k <= sizeCount; ++k) {
        sets << QStringLiteral("T%1 = :T%1").arg(k);
        columns << sizeColumn(k);
        values << QStringLiteral(":T%1").arg(k);
    }
    Upd_Item_Compra_Grade->modifySql = QStringList{
        QStringLiteral("UPDATE /*PRG #1506*/ KORVA_MAT.ITEM_COMPRA_GRADE SET ") +
            sets.join(QStringLiteral(", ")),
        QStringLiteral("  , DESTINO = :DESTINO, TIPO = :TIPO, COMPLEMENTO = :COMPLEMENTO, "
                       "VALOR_UNITARIO = COALESCE(:VALOR_UNITARIO, 0)"),
        QStringLiteral(" WHERE ID_ITEM_COMPRA_GRADE = :OLD_ID_ITEM_COMPRA_GRADE")};
    Upd_Item_Compra_Grade->insertSql = QStringList{
        QStringLiteral("INSERT /*PRG #1506*/ INTO KORVA_MAT.ITEM_COMPRA_GRADE "
                       "(ID_ITEM_COMPRA_GRADE, ID_ITEM_COMPRA, ") +
            columns.join(QStringLiteral(", ")) +
            QStringLiteral(", DESTINO, TIPO, COMPLEMENTO, VALOR_UNITARIO)"),
        QStringLiteral("VALUES (:ID_ITEM_COMPRA_GRADE, :ID_ITEM_COMPRA, ") +
            values.join(QStringLiteral(", ")) +
            QStringLiteral(", :DESTINO, :TIPO, :COMPLEMENTO, COALESCE(:VALOR_UNITARIO, 0))")};
    Upd_Item_Compra_Grade->deleteSql = QStringList{QStringLiteral(
        "DELETE /*PRG #1506*/ FROM KORVA_MAT.ITEM_COMPRA_GRADE WHERE ID_ITEM_COMPRA_GRADE = "
        ":OLD_ID_ITEM_COMPRA_GRADE")};
    Q_Item_Compra_Grade->setUpdateObject(Upd_Item_Compra_Grade);
    Q_Item_Compra_Grade->afterOpen = [](db::Query &q) {
        for (const char *f : {"QUANTIDADE_TOTAL_GERAL", "VALOR_UNITARIO"})
            q.fieldByName(QString::fromLatin1(f)).setDisplayFormat(QStringLiteral(",0.00"));
    };

    // the first grade row of a new line stores the line first, so the row has a line to
    // belong to; the line's material cannot change afterwards
    Q_Item_Compra_Grade->beforeInsert = [this](db::Query &) {
        // Runs only for a line that has never been stored; rows of a stored line need no earlier
        // save.
        TF_Compra_Direta_Altera_Item_Grade *g = F_Compra_Direta_Altera_Item_Grade;
        if (!g || Q_Item_Compra->state() != db::DataSetState::Insert)
            return;
        db::Field &price = Q_Item_Compra->fieldByName(QStringLiteral("VALOR_UNITARIO"));
        // A zero or null unit price is set to 0.01 before the save.
        if (number(price) == 0)
            price.setValue(0.01);
        Q_Item_Compra->fieldByName(QStringLiteral("TIPO_MATERIAL")).setValue(QStringLiteral("P"));
        g->saveRecord();
        // saveRecord leaves the line stored, and edit reopens it so the window can keep pushing
        // the grade quantity into it.
        Q_Item_Compra->edit();
        g->DBEdit1->setEnabled(false);
        g->DBEdit1->setStyleSheet(QStringLiteral("background: palette(window);"));
        g->b_material->setEnabled(false);
    };
    Q_Item_Compra_Grade->afterInsert = [this](db::Query &q) {
        // Each new row takes its key from the sequence and its line key from the current line, so
        // it belongs to that line when written.
        q.fieldByName(QStringLiteral("ID_ITEM_COMPRA_GRADE"))
            .setValue(NextSequenceValue(QStringLiteral("korva_mat.sq_item_compra_grade")));
        q.fieldByName(QStringLiteral("ID_ITEM_COMPRA"))
            .setValue(Q_Item_Compra->fieldByName(QStringLiteral("ID_ITEM_COMPRA")).value());
        // Sizes, quantities and price all start at 0 and TIPO at 2, the values untouchedNewLine
        // checks to find a row that was opened but never typed into.
        for (int k = 1; k <= sizeCount; ++k)
            q.fieldByName(sizeColumn(k)).setValue(0);
        for (const char *f :
             {"QUANTIDADE", "QUANTIDADE_TOTAL", "QUANTIDADE_TOTAL_GERAL", "VALOR_UNITARIO"})
            q.fieldByName(QString::fromLatin1(f)).setValue(0);
        q.fieldByName(QStringLiteral("TIPO")).setValue(2);
    };
    Q_Item_Compra_Grade->beforePost = [this](db::Query &q) {
        TF_Compra_Direta_Altera_Item_Grade *g = F_Compra_Direta_Altera_Item_Grade;
        // Shows the message, returns focus to the grid and throws db::Abort, so none of the later
        // checks or totals run for a refused row.
        auto refuse = [g](const QString &text, ui::Icon icon) {
            ui::messageBox(text, icon);
            if (g)
                g->DBGrid1->setFocus();
            throw db::Abort();
        };
        db::Field &price = q.fieldByName(QStringLiteral("VALOR_UNITARIO"));
        if (price.isNull())
            price.setValue(0);
        const QString destination = q.fieldByName(QStringLiteral("DESTINO")).asString();
        const QString trimmed = destination.trimmed();
        if (trimmed.isEmpty())
            refuse(QStringLiteral("Informe um destino válido !"), ui::Icon::Error);
        // blanks around the list do not hide a loose comma: "1, " names one warehouse, not two
        if (trimmed.startsWith(u','))
            refuse(QStringLiteral("O campo destino não poderá inicializar-se com o caracter "
                                  "\",\" !"),
                   ui::Icon::Error);
        if (trimmed.endsWith(u','))
            refuse(QStringLiteral("O campo destino não poderá finalizar-se com o caracter \",\" !"),
                   ui::Icon::Error);
        // Each comma-separated entry must be an integer naming a row of V_ALMOXARIFADO. "1,,3" is
        // refused, because its empty middle entry fails the number test.
        const QStringList entries = trimmed.split(u',');
        for (int i = 0; i < entries.size(); ++i) {
            const QString &entry = entries[i];
            if (entry.isEmpty() && i == entries.size() - 1)
                continue;
            // a code that is no number names no warehouse
            bool numeric = false;
            const qlonglong code = entry.trimmed().toLongLong(&numeric);
            bool found = false;
            if (numeric) {
                // The warehouse query is reopened once per entry with that entry's code.
                Q_Almoxarifado->close();
                Q_Almoxarifado->paramByName(QStringLiteral("almoxarifado")).setAsInteger(code);
                Q_Almoxarifado->open();
                found = !Q_Almoxarifado->isEmpty();
            }
            if (!found)
                refuse(QStringLiteral("Destino ") + entry + QStringLiteral(" não é válido."),
                       ui::Icon::Information);
        }
        // Worked example: DESTINO "2,5" gives 2 destinations; with sizes 4 and 6 QUANTIDADE is 10
        // and QUANTIDADE_TOTAL is 20. A TIPO 1 row always gets a total of 0.
        const int destinations = int(trimmed.count(u',')) + 1;
        double quantity = 0;
        for (int k = 1; k <= sizeCount; ++k)
            quantity += number(q.fieldByName(sizeColumn(k)));
        q.fieldByName(QStringLiteral("QUANTIDADE")).setValue(quantity);
        db::Field &total = q.fieldByName(QStringLiteral("QUANTIDADE_TOTAL"));
        // An edited row contributes only the change from its stored total. Raising a row from 20
        // to 30 adds 10 to quantidade_total, while a new row counts its whole total.
        const double before =
            q.state() == db::DataSetState::Insert ? 0.0 : total.oldValue().toDouble();
        const double after =
            q.fieldByName(QStringLiteral("TIPO")).asInteger() == 1 ? 0.0 : quantity * destinations;
        total.setValue(after);
        if (g) {
            // The running total reaches the line only while the line is being edited or inserted;
            // otherwise only the window's figure changes.
            g->quantidade_total = g->quantidade_total - before + after;
            if (editing(*Q_Item_Compra))
                Q_Item_Compra->fieldByName(QStringLiteral("QUANTIDADE"))
                    .setValue(g->quantidade_total);
        }
    };
    // each grade row is written as soon as it is posted or deleted; the database gives its line
    // the quantity and value of all its rows in the same transaction (another buyer's rows
    // included), which the line then shows as read
    auto writeNow = [this](db::Query &q) {
        // Applying and then committing clears the cached change, so each row is stored at the
        // moment it is posted or deleted.
        q.applyUpdates();
        q.commitUpdates();
        if (TF_Compra_Direta_Altera_Item_Grade *g = F_Compra_Direta_Altera_Item_Grade)
            g->takeStoredLine();
    };
    Q_Item_Compra_Grade->afterPost = writeNow;
    Q_Item_Compra_Grade->afterDelete = writeNow;
    DS_Item_Compra_Grade = new ui::DataSource(Q_Item_Compra_Grade, this);
    DS_Item_Compra_Grade->setObjectName(QStringLiteral("DS_Item_Compra_Grade"));

    Q_Estoque_Produto = new db::Query(this);
    Q_Estoque_Produto->setObjectName(QStringLiteral("Q_Estoque_Produto"));
    // The product parameters start at 0 and are bound by Nomear_Nome_Coluna_Grid, which also opens
    // this query.
    Q_Estoque_Produto->setSql(stockStatement());
    Q_Estoque_Produto->afterOpen = [](db::Query &q) {
        for (int k = 1; k <= sizeCount; ++k)
            q.fieldByName(QStringLiteral("QUANTIDADE%1").arg(k))
                .setDisplayFormat(QStringLiteral("#,###,##0"));
        q.fieldByName(QStringLiteral("QUANTIDADE_TOTAL"))
            .setDisplayFormat(QStringLiteral("#,###,##0"));
    };
    DS_Estoque_Produto = new ui::DataSource(Q_Estoque_Produto, this);
    DS_Estoque_Produto->setObjectName(QStringLiteral("DS_Estoque_Produto"));

    // Used only by the grade row check, which reopens it for each destination code.
    Q_Almoxarifado = new db::Query(this);
    Q_Almoxarifado->setObjectName(QStringLiteral("Q_Almoxarifado"));
    Q_Almoxarifado->setSql(
        QStringLiteral("SELECT /*PRG #1506*/ CODIGO_ALMOXARIFADO FROM KORVA_MAT.V_ALMOXARIFADO "
                       "WHERE CODIGO_ALMOXARIFADO = :almoxarifado"));
}

void TF_Compra_Direta_Altera::Nomear_Nome_Coluna_Grid()
{
    // May be null when the order window calls this without the grid window open; the date edits
    // and column titles are then left alone.
    TF_Compra_Direta_Altera_Item_Grade *g = F_Compra_Direta_Altera_Item_Grade;
    const QVariant lineId = Q_Item_Compra->fieldByName(QStringLiteral("ID_ITEM_COMPRA")).value();
    Q_Item_Compra_Grade->close();
    Q_Item_Compra_Grade->paramByName(QStringLiteral("ID_ITEM_COMPRA"))
        .setAsFloat(lineId.toDouble());
    Q_Item_Compra_Grade->open();

    const double material = number(Q_Item_Compra->fieldByName(QStringLiteral("CODIGO_MATERIAL")));
    Q_Estoque_Produto->close();
    Q_Estoque_Produto->paramByName(QStringLiteral("codigo_material")).setAsFloat(material);
    // Every product parameter goes back to 0 first, so a material with four sizes shows zero stock
    // in columns 5 to 15 instead of figures left from the previous material.
    for (int k = 1; k <= sizeCount; ++k)
        Q_Estoque_Produto->paramByName(QStringLiteral("P%1").arg(k)).setAsInteger(0);
    // The period runs from thirty days before the server's date up to that date, and the grid
    // window's date edits get the same two dates.
    const QDate today = GetServerDateTime().date();
    Q_Estoque_Produto->paramByName(QStringLiteral("data_inicial")).setAsDate(today.addDays(-30));
    Q_Estoque_Produto->paramByName(QStringLiteral("data_final")).setAsDate(today);
    if (g) {
        g->AdrockDateTimeEdit1->setDate(today.addDays(-30));
        g->AdrockDateTimeEdit2->setDate(today);
    }

    // at most fifteen sizes, in product code order
    db::Query products;
    products.setSql(QStringLiteral(
        "SELECT /*PRG #1506*/ P.SEQUENCIAL_PRODUTO, P.CODIGO_PRODUTO, T.SIGLA FROM "
        "KORVA_VEN.PRODUTO P JOIN KORVA_VEN.TAMANHO T ON T.ID_TAMANHO = P.ID_TAMANHO WHERE "
        "P.CODIGO_MATERIAL = :codigo_material ORDER BY P.CODIGO_PRODUTO LIMIT 15"));
    products.paramByName(QStringLiteral("codigo_material")).setAsFloat(material);
    products.open();
    QStringList titles;
    if (!products.isEmpty()) {
        // the header row is written only where the order may be changed: viewing writes nothing
        const bool header =
            NO_Update || Tag == 1 ||
            LookupValue(QStringLiteral("KORVA_MAT.ITEM_COMPRA_GRADE"), QStringLiteral("count(1)"),
                        QStringLiteral("ID_ITEM_COMPRA"), QStringLiteral("tipo = 1"), lineId)
                    .toInt() > 0;
        // When the header row is written, it is a TIPO 1 row whose size column k holds the
        // sequence number of the material's k-th product.
        if (!header) {
            Q_Item_Compra_Grade->insert();
            Q_Item_Compra_Grade->fieldByName(QStringLiteral("TIPO")).setValue(1);
            Q_Item_Compra_Grade->fieldByName(QStringLiteral("DESTINO"))
                .setValue(QStringLiteral("1"));
        }
        int k = 1;
        // Product k fills stock parameter P k, header column T k and title k, so grid column k,
        // stock column k and product k always match.
        for (products.first(); !products.eof(); products.next(), ++k) {
            titles << products.fieldByName(QStringLiteral("SIGLA")).asString();
            const qlonglong product =
                products.fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")).asInteger();
            Q_Estoque_Produto->paramByName(QStringLiteral("P%1").arg(k)).setAsInteger(product);
            if (!header)
                Q_Item_Compra_Grade->fieldByName(sizeColumn(k)).setValue(product);
        }
        if (!header)
            Q_Item_Compra_Grade->post();
    }
    // A material with no products gives an empty title list, so only the Total, Destino,
    // Complemento and price columns remain.
    if (g)
        g->setSizeColumns(titles);
    Q_Estoque_Produto->open();
}

// ---- the grade window ----------------------------------------------------------------------

TF_Compra_Direta_Altera_Item_Grade::TF_Compra_Direta_Altera_Item_Grade(
    TF_Compra_Direta_Altera *order)
    : TF_DetailGrid2(order), m_order(order)
{
    setObjectName(QStringLiteral("F_Compra_Direta_Altera_Item_Grade"));
    setWindowTitle(QStringLiteral("Detalhes Item Compra"));
    setWindowProgram(this, 1507);
    // Registers this window for the order window's dataset handlers; the destructor clears the
    // pointer.
    F_Compra_Direta_Altera_Item_Grade = this;
    // Material, prices and totals are bound to the order window's current line through its data
    // source, so edits here change that record directly.
    ui::DataSource *item = order->DS_Item_Compra;

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Material"), clientArea()));
    DBEdit1 = new ui::DBEdit(clientArea());
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    DBEdit1->setDataSource(item, QStringLiteral("CODIGO_MATERIAL"));
    DBEdit1->setMaximumWidth(90);
    b_material = new QToolButton(clientArea());
    b_material->setObjectName(QStringLiteral("b_material"));
    b_material->setText(QStringLiteral("..."));
    b_material->setFocusPolicy(Qt::NoFocus);
    lblNomeMaterial = new ui::DBText(clientArea());
    lblNomeMaterial->setObjectName(QStringLiteral("lblNomeMaterial"));
    lblNomeMaterial->setDataSource(item, QStringLiteral("NOME_MATERIAL"));
    top->addWidget(DBEdit1);
    top->addWidget(b_material);
    top->addWidget(lblNomeMaterial, 1);
    clientLayout()->addLayout(top);

    GroupBox1 = new QGroupBox(QStringLiteral("Co&mpra"), clientArea());
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *purchase = new QVBoxLayout(GroupBox1);
    auto *gradeRow = new QHBoxLayout;
    DBGrid1 = new ui::DBGrid(GroupBox1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(order->DS_Item_Compra_Grade);
    DBGrid1->setReadOnly(false);
    gradeRow->addWidget(DBGrid1, 1);
    b_exclui = new QToolButton(GroupBox1);
    b_exclui->setObjectName(QStringLiteral("b_exclui"));
    b_exclui->setText(QStringLiteral("&Exclui"));
    b_exclui->setToolTip(QStringLiteral("Exclui o registro corrente"));
    auto *side = new QVBoxLayout;
    side->addWidget(b_exclui);
    side->addStretch();
    gradeRow->addLayout(side);
    purchase->addLayout(gradeRow, 1);
    addListMenu(DBGrid1, QStringLiteral("PopupMenu3"),
                {{QStringLiteral("&Exclui"), QKeySequence(Qt::CTRL | Qt::Key_Delete), b_exclui}});

    Panel2 = new QWidget(GroupBox1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *prices = new QGridLayout(Panel2);
    prices->setContentsMargins(0, 0, 0, 0);
    int column = 0;
    auto place = [&](const QString &caption, QWidget *w) {
        auto *label = new QLabel(caption, Panel2);
        // Without the buddy, Alt and the marked letter of a caption would not move focus to the
        // field beside it.
        label->setBuddy(w); // Alt and the marked letter go to the field
        prices->addWidget(label, 0, column);
        prices->addWidget(w, 1, column++);
    };
    auto edit = [&](const QString &name, const QString &field) {
        auto *e = new ui::DBEdit(Panel2);
        e->setObjectName(name);
        e->setDataSource(item, field);
        e->setMaximumWidth(100);
        return e;
    };
    lblQuantidade = new ui::DBText(Panel2);
    lblQuantidade->setObjectName(QStringLiteral("lblQuantidade"));
    lblQuantidade->setDataSource(item, QStringLiteral("QUANTIDADE"));
    place(QStringLiteral("Quantidade"), lblQuantidade);
    DBEdit11 = edit(QStringLiteral("DBEdit11"), QStringLiteral("VALOR_UNITARIO"));
    place(QStringLiteral("&Valor Unitário"), DBEdit11);
    DBEdit2 = edit(QStringLiteral("DBEdit2"), QStringLiteral("DESCONTO_PERCENTUAL"));
    place(QStringLiteral("&Desconto %"), DBEdit2);
    DBEdit3 = edit(QStringLiteral("DBEdit3"), QStringLiteral("DESCONTO_PROMOCIONAL"));
    place(QStringLiteral("De&sc. Promocional %"), DBEdit3);
    DBEdit4 = edit(QStringLiteral("DBEdit4"), QStringLiteral("DESCONTO_OUTROS"));
    place(QStringLiteral("O&utros Descontos %"), DBEdit4);
    DBEdit5 = edit(QStringLiteral("DBEdit5"), QStringLiteral("PERCENTUAL_IPI"));
    place(QStringLiteral("&IPI %"), DBEdit5);
    lblValorTotal = new ui::DBText(Panel2);
    lblValorTotal->setObjectName(QStringLiteral("lblValorTotal"));
    lblValorTotal->setDataSource(item, QStringLiteral("VALOR_TOTAL"));
    place(QStringLiteral("Valor Total"), lblValorTotal);
    purchase->addWidget(Panel2);
    clientLayout()->addWidget(GroupBox1, 3);

    GroupBox2 = new QGroupBox(QStringLiteral("Es&toque"), clientArea());
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto *stock = new QVBoxLayout(GroupBox2);
    auto *period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("Período"), GroupBox2));
    // Both period date edits get the same format and calendar popup.
    for (QDateEdit **date : {&AdrockDateTimeEdit1, &AdrockDateTimeEdit2}) {
        *date = new QDateEdit(GroupBox2);
        (*date)->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        (*date)->setCalendarPopup(true);
        period->addWidget(*date);
    }
    AdrockDateTimeEdit1->setObjectName(QStringLiteral("AdrockDateTimeEdit1"));
    AdrockDateTimeEdit2->setObjectName(QStringLiteral("AdrockDateTimeEdit2"));
    b_executa_produto = new QToolButton(GroupBox2);
    b_executa_produto->setObjectName(QStringLiteral("b_executa_produto"));
    b_executa_produto->setText(QStringLiteral("Executa"));
    b_executa_produto->setToolTip(QStringLiteral("F9 Executa Pesquisa"));
    period->addWidget(b_executa_produto);
    period->addStretch();
    stock->addLayout(period);
    DBGrid2 = new ui::DBGrid(GroupBox2);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setDataSource(order->DS_Estoque_Produto);
    DBGrid2->setReadOnly(true);
    stock->addWidget(DBGrid2, 1);
    clientLayout()->addWidget(GroupBox2, 2);
    // F9 in either date edit or in the stock grid clicks Executa.
    for (QWidget *w :
         std::initializer_list<QWidget *>{AdrockDateTimeEdit1, AdrockDateTimeEdit2, DBGrid2})
        keyClicksButton(w, b_executa_produto, QKeySequence(Qt::Key_F9));

    // Until a material names its sizes, the grade grid shows only its fixed columns.
    setSizeColumns({});
    DBEdit1->OnExit = [this] { DBEdit1Exit(); };
    // Leaving any price or discount field recomputes the line total from the new figure.
    for (ui::DBEdit *e : {DBEdit11, DBEdit2, DBEdit3, DBEdit4, DBEdit5})
        e->OnExit = [this] { Calcula_Valor_Total(); };
    connect(b_material, &QToolButton::clicked, this, ui::guarded([this] { b_materialClick(); }));
    f3ClicksButton(DBEdit1, b_material);
    connect(b_exclui, &QToolButton::clicked, this, ui::guarded([this] { b_excluiClick(); }));
    connect(b_executa_produto, &QToolButton::clicked, this,
            ui::guarded([this] { b_executa_produtoClick(); }));
    // Moving to another cell of the grade grid refreshes the row's size sum in the Total column.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentColumnChanged, this,
            ui::guarded([this] { sumSizes(); }));
    // Panel2Enter runs only when focus comes from outside the panel, not on each move between its
    // fields.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *from, QWidget *to) {
        // entering the price panel from outside it
        if (to && Panel2->isAncestorOf(to) && !(from && Panel2->isAncestorOf(from)))
            ui::runGuarded([this] { Panel2Enter(); });
    });
    resize(860, 560);
}

TF_Compra_Direta_Altera_Item_Grade::~TF_Compra_Direta_Altera_Item_Grade()
{
    // Another instance may have replaced the pointer already; only the window it names clears it.
    if (F_Compra_Direta_Altera_Item_Grade == this)
        F_Compra_Direta_Altera_Item_Grade = nullptr;
}

db::Query &TF_Compra_Direta_Altera_Item_Grade::line() const
{
    return *m_order->Q_Item_Compra;
}

db::Query &TF_Compra_Direta_Altera_Item_Grade::grade() const
{
    return *m_order->Q_Item_Compra_Grade;
}

bool TF_Compra_Direta_Altera_Item_Grade::lineEditing() const
{
    return editing(line());
}

void TF_Compra_Direta_Altera_Item_Grade::setSizeColumns(const QStringList &titles)
{
    // Titles beyond fifteen are ignored, because the table has only fifteen size columns.
    const int n = int(std::min<qsizetype>(titles.size(), sizeCount));
    QList<ui::GridColumn> gradeColumns, stockColumns;
    stockColumns << ui::GridColumn(QStringLiteral("DBGrid2Empresa"),
                                   QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("Empresa"))
                 << ui::GridColumn(QStringLiteral("DBGrid2Tipo"), QStringLiteral("DESCRICAO"),
                                   QStringLiteral("Tipo"));
    for (int k = 1; k <= n; ++k) {
        // Grade size columns are editable and white and show the size titles; the stock grid gets
        // a read-only column with the same title for each size.
        ui::GridColumn size(QStringLiteral("DBGrid1T%1").arg(k), sizeColumn(k), titles[k - 1]);
        size.editable = true;
        size.background = Qt::white;
        size.width = 45;
        gradeColumns << size;
        ui::GridColumn sizeStock(QStringLiteral("DBGrid2Q%1").arg(k),
                                 QStringLiteral("QUANTIDADE%1").arg(k), titles[k - 1]);
        sizeStock.width = 45;
        stockColumns << sizeStock;
    }
    ui::GridColumn total(QStringLiteral("DBGrid1Total"), QStringLiteral("QUANTIDADE"),
                         QStringLiteral("Total"));
    // The Total column is grey and not editable; gradeEnter uses this to skip it when moving
    // right.
    total.background = QColor(0xd4, 0xd0, 0xc8);
    gradeColumns << total;
    for (const auto &[name, field, caption] :
         {std::tuple{"DBGrid1Destino", "DESTINO", "Destino"},
          std::tuple{"DBGrid1Complemento", "COMPLEMENTO", "Complemento"},
          std::tuple{"DBGrid1Valor", "VALOR_UNITARIO", "Vr. Unitário"}}) {
        ui::GridColumn c(QString::fromLatin1(name), QString::fromLatin1(field),
                         QString::fromUtf8(caption));
        c.editable = true;
        gradeColumns << c;
    }
    stockColumns << ui::GridColumn(QStringLiteral("DBGrid2Total"),
                                   QStringLiteral("QUANTIDADE_TOTAL"), QStringLiteral("Total"));
    DBGrid1->setColumns(gradeColumns);
    DBGrid2->setColumns(stockColumns);
}

void TF_Compra_Direta_Altera_Item_Grade::takeStoredLine()
{
    db::Query &q = line();
    // Nothing happens without a current record or for a line never stored, since it has no stored
    // row to read.
    if (q.recNo() < 0 || q.state() == db::DataSetState::Insert)
        return;
    db::Query stored;
    // a line whose last grade row went is a plain line: it takes the quantity the window gives
    stored.setSql(QStringLiteral(
        "SELECT /*PRG #1506*/ I.QUANTIDADE, I.VALOR_TOTAL FROM KORVA_MAT.ITEM_COMPRA I WHERE "
        "I.ID_ITEM_COMPRA = :id_item_compra AND EXISTS (SELECT 1 FROM "
        "KORVA_MAT.ITEM_COMPRA_GRADE G WHERE G.ID_ITEM_COMPRA = I.ID_ITEM_COMPRA AND G.TIPO = 2)"));
    stored.paramByName(QStringLiteral("id_item_compra"))
        .setAsFloat(number(q.fieldByName(QStringLiteral("ID_ITEM_COMPRA"))));
    stored.open();
    // An empty result means the line has no TIPO 2 rows left, and the window's own figures stay as
    // they are.
    if (stored.isEmpty())
        return;
    // The running total restarts from the stored quantity, so later posts adjust the figure the
    // database computed.
    quantidade_total = number(stored.field(0));
    for (const char *column : {"QUANTIDADE", "VALOR_TOTAL"}) {
        const QString name = QString::fromLatin1(column);
        q.setReadValue(q.recNo(), q.fieldByName(name).index(), stored.fieldByName(name).value());
    }
}

void TF_Compra_Direta_Altera_Item_Grade::Calcula_Valor_Total()
{
    db::Query &q = line();
    // Recomputes only while the line is being edited, so merely viewing a line never puts it into
    // edit.
    if (!editing(q))
        return;
    q.fieldByName(QStringLiteral("VALOR_TOTAL")).setValue(gradeLineValue(lineTermsOf(q)));
}

void TF_Compra_Direta_Altera_Item_Grade::b_materialClick()
{
    // Returns early while the button is disabled, which happens once the first grade row has
    // stored the line.
    if (!b_material->isEnabled())
        return;
    DBEdit1->setFocus();
    // The lookup offers only the order supplier's materials that have at least one product, since
    // only those have sizes.
    const QString sql = supplierMaterialsLookup(
        QStringLiteral("/*PRG #1506*/"),
        m_order->Q_Ordem_Compra->fieldByName(QStringLiteral("CODIGO_FORNECEDOR")).asInteger(),
        QStringLiteral("EXISTS (SELECT 1 FROM KORVA_VEN.PRODUTO P WHERE P.CODIGO_MATERIAL = "
                       "M.CODIGO_MATERIAL)"));
    const QVariant code = F_PesquisaGlobal2->Open(sql, 2, 1, 1, pgWordSearch);
    // A cancelled lookup leaves the line untouched.
    if (code.isNull() || !code.isValid())
        return;
    db::Query &q = line();
    if (q.state() == db::DataSetState::Browse)
        q.edit();
    q.fieldByName(QStringLiteral("CODIGO_MATERIAL")).setValue(code);
    q.fieldByName(QStringLiteral("NOME_MATERIAL"))
        .setValue(LookupValue(QStringLiteral("KORVA_MAT.MATERIAL"), QStringLiteral("NOME"),
                              QStringLiteral("CODIGO_MATERIAL"), QString(), code));
}

void TF_Compra_Direta_Altera_Item_Grade::DBEdit1Exit()
{
    db::Query &q = line();
    // The name is looked up only while the line can take it. The grid is rebuilt in every case, so
    // the size columns follow whatever material the field now holds.
    if (editing(q))
        q.fieldByName(QStringLiteral("NOME_MATERIAL"))
            .setValue(LookupValue(QStringLiteral("KORVA_MAT.MATERIAL"), QStringLiteral("NOME"),
                                  QStringLiteral("CODIGO_MATERIAL"), QString(),
                                  q.fieldByName(QStringLiteral("CODIGO_MATERIAL")).value()));
    Reconstitui_Grid();
}

void TF_Compra_Direta_Altera_Item_Grade::Reconstitui_Grid()
{
    // every size column back before the material's sizes name and remove them
    QStringList all;
    // Using the column names as titles first makes all fifteen columns exist, so
    // Nomear_Nome_Coluna_Grid can rename and trim them for the material.
    for (int k = 1; k <= sizeCount; ++k)
        all << sizeColumn(k);
    setSizeColumns(all);
    m_order->Nomear_Nome_Coluna_Grid();
    // Reopening after Nomear_Nome_Coluna_Grid lists only TIPO 2 rows, so a header row it posted
    // never appears in the grid.
    grade().close();
    grade()
        .paramByName(QStringLiteral("ID_ITEM_COMPRA"))
        .setAsFloat(number(line().fieldByName(QStringLiteral("ID_ITEM_COMPRA"))));
    grade().open();
}

void TF_Compra_Direta_Altera_Item_Grade::sumSizes()
{
    db::Query &g = grade();
    // Outside an edit the stored QUANTIDADE already holds the sum, so nothing is written.
    if (!editing(g))
        return;
    double quantity = 0;
    for (int k = 1; k <= sizeCount; ++k)
        quantity += number(g.fieldByName(sizeColumn(k)));
    g.fieldByName(QStringLiteral("QUANTIDADE")).setValue(quantity);
}

void TF_Compra_Direta_Altera_Item_Grade::b_excluiClick()
{
    // Nothing happens when refusedWithout turns the deletion down.
    if (refusedWithout(NO_Delete))
        return;
    db::Query &g = grade();
    if (!g.isActive())
        return;
    // The row's total leaves the running total before it is deleted. With 50 in total and a 20 row
    // removed, the line's quantity becomes 30. An empty list subtracts nothing.
    quantidade_total -=
        g.isEmpty() ? 0.0 : number(g.fieldByName(QStringLiteral("QUANTIDADE_TOTAL")));
    db::Query &q = line();
    if (q.state() == db::DataSetState::Browse)
        q.edit();
    q.fieldByName(QStringLiteral("QUANTIDADE")).setValue(quantidade_total);
    // The delete fires afterDelete, which writes the removal and reloads the stored line.
    if (!g.isEmpty())
        g.deleteRecord();
}

void TF_Compra_Direta_Altera_Item_Grade::Panel2Enter()
{
    // With no rows there is no average to offer, so the price typed on the line stays.
    if (!grade().isActive() || grade().isEmpty())
        return;
    const QString count = QStringLiteral("CONTA_CARACTER(DESTINO, ',')");
    const QString sum = sizeSum(QString());
    db::Query q;
    // The line price is the average weighted by quantity times CONTA_CARACTER of DESTINO. With a
    // factor of 1, rows of 10 at 5 and 30 at 9 give (50 + 270) / 40 = 8.
    q.setSql(QStringLiteral("SELECT /*PRG #1506*/ SUM(COALESCE(VALOR_UNITARIO, 0) * %1 * (%2)) "
                            "VALOR_TOTAL, SUM((%2) * %1) QUANTIDADE FROM "
                            "KORVA_MAT.ITEM_COMPRA_GRADE WHERE ID_ITEM_COMPRA = :id_item_compra "
                            "AND TIPO = 2")
                 .arg(count, sum));
    q.paramByName(QStringLiteral("id_item_compra"))
        .setAsFloat(number(line().fieldByName(QStringLiteral("ID_ITEM_COMPRA"))));
    q.open();
    if (q.isEmpty())
        return;
    double quantity = number(q.fieldByName(QStringLiteral("QUANTIDADE")));
    // A zero quantity becomes 1 so the division cannot fail; the total is then used as it is.
    if (quantity == 0)
        quantity = 1;
    const double price = number(q.fieldByName(QStringLiteral("VALOR_TOTAL"))) / quantity;
    // A zero or negative average leaves the line's price as it was.
    if (price <= 0)
        return;
    db::Query &l = line();
    if (l.state() == db::DataSetState::Browse)
        l.edit();
    l.fieldByName(QStringLiteral("VALOR_UNITARIO")).setValue(price);
}

void TF_Compra_Direta_Altera_Item_Grade::b_executa_produtoClick()
{
    db::Query &stock = *m_order->Q_Estoque_Produto;
    // Only the dates change here; the material and the product parameters stay as
    // Nomear_Nome_Coluna_Grid bound them.
    stock.close();
    stock.paramByName(QStringLiteral("data_inicial")).setAsDate(AdrockDateTimeEdit1->date());
    stock.paramByName(QStringLiteral("data_final")).setAsDate(AdrockDateTimeEdit2->date());
    stock.open();
}

void TF_Compra_Direta_Altera_Item_Grade::gradeEnter()
{
    db::Query &g = grade();
    // The typed cell value is put into the record before the position is read.
    DBGrid1->finishEditing(); // what is typed in the cell first
    const QModelIndex at = DBGrid1->currentIndex();
    const int columns = DBGrid1->model()->columnCount();
    if (g.isActive() && !g.isEmpty() && at.isValid()) {
        int next = at.column() + 1;
        // Editability is read from row 0's column, which holds for the whole column. Only one
        // non-editable column is skipped: from the last size column, Enter jumps over Total to
        // Destino.
        const ui::GridColumn *c =
            next < columns ? DBGrid1->queryModel()->gridColumn(DBGrid1->model()->index(0, next))
                           : nullptr;
        if (c && !c->editable)
            ++next;
        if (next < columns) {
            DBGrid1->setCurrentIndex(DBGrid1->model()->index(at.row(), next));
            return;
        }
    }
    // past the last column (or in an empty list): the next row, a new one at the end
    if (!g.isActive())
        return;
    // Moving past the last column posts the row first. A refused post throws before the move, so
    // the cursor stays on the row.
    if (editing(g)) {
        sumSizes();
        g.post();
    }
    // On the last row, or in an empty list, a new row is appended; elsewhere the next row is
    // entered. Focus then goes to its first column.
    if (g.isEmpty() || g.recNo() >= g.recordCount() - 1)
        g.append();
    else
        g.next();
    DBGrid1->setCurrentIndex(DBGrid1->model()->index(g.recNo(), 0));
}

bool TF_Compra_Direta_Altera_Item_Grade::eventFilter(QObject *watched, QEvent *event)
{
    // the application's events reach this filter from the base's construction on
    if (!DBGrid1 || (!event->isInputEvent() && event->type() != QEvent::FocusOut))
        return TF_DetailGrid2::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    const bool inGrid = widget && (widget == DBGrid1 || DBGrid1->isAncestorOf(widget));
    if (inGrid && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter in the grid or in its cell editor moves on, writing the cell
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier && isActiveWindow()) {
            ui::runGuarded([this] { gradeEnter(); });
            return true;
        }
    }
    // m_leaving is set by postTypedLine and FormClose, so a focus loss they cause does not post
    // the row a second time.
    if (watched == DBGrid1 && event->type() == QEvent::FocusOut && !m_leaving) {
        // leaving the grid for another control of this window (not for its cell editor, nor
        // for another window such as a message box) posts the line being edited
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        QWidget *to = QApplication::focusWidget();
        const bool withinWindow = reason != Qt::ActiveWindowFocusReason &&
                                  reason != Qt::PopupFocusReason && to && to->window() == this;
        // A post refused by the grade row check shows its message and leaves the row in edit.
        if (withinWindow && !DBGrid1->isAncestorOf(to) && editing(grade()))
            ui::runGuarded([this] {
                DBGrid1->finishEditing();
                sumSizes();
                grade().post();
            });
    }
    return TF_DetailGrid2::eventFilter(watched, event);
}

bool TF_Compra_Direta_Altera_Item_Grade::untouchedNewLine() const
{
    db::Query &g = grade();
    if (g.state() != db::DataSetState::Insert)
        return false;
    // All the checks below compare against the values afterInsert gives a new row.
    for (int k = 1; k <= sizeCount; ++k)
        if (number(g.fieldByName(sizeColumn(k))) != 0)
            return false;
    return g.fieldByName(QStringLiteral("DESTINO")).asString().trimmed().isEmpty() &&
           g.fieldByName(QStringLiteral("COMPLEMENTO")).asString().trimmed().isEmpty() &&
           number(g.fieldByName(QStringLiteral("VALOR_UNITARIO"))) == 0;
}

void TF_Compra_Direta_Altera_Item_Grade::postTypedLine()
{
    // The rollback restores m_leaving when the method returns or throws.
    const QScopedValueRollback leaving(m_leaving, true);
    DBGrid1->finishEditing(); // what the open cell editor holds is part of the line
    db::Query &g = grade();
    if (!editing(g))
        return;
    if (untouchedNewLine()) {
        g.cancel(); // a line opened by Enter and never typed into
        return;
    }
    sumSizes();
    g.post(); // a refusal stops the caller, with the line still on screen
}

void TF_Compra_Direta_Altera_Item_Grade::FormShow()
{
    const bool fresh = line().state() == db::DataSetState::Insert;
    // Only a line never stored may choose its material, because beforeInsert disables those
    // controls once a grade row exists.
    if (fresh) {
        DBEdit1->setEnabled(true);
        DBEdit1->setStyleSheet(QString());
        b_material->setEnabled(true);
    }
    FirstTabField = fresh ? static_cast<QWidget *>(DBEdit1) : DBGrid1;
    TF_DetailGrid2::FormShow();
    db::Query &g = grade();
    g.close();
    g.paramByName(QStringLiteral("ID_ITEM_COMPRA"))
        .setAsFloat(number(line().fieldByName(QStringLiteral("ID_ITEM_COMPRA"))));
    g.open();
    // Any row's QUANTIDADE_TOTAL_GERAL is the sum over all rows, so the first row gives the
    // running total.
    quantidade_total =
        g.isEmpty() ? 0.0 : number(g.fieldByName(QStringLiteral("QUANTIDADE_TOTAL_GERAL")));
    // The total is pushed into the line and its value recomputed, so both match the stored grade
    // as soon as the window opens.
    if (lineEditing())
        line().fieldByName(QStringLiteral("QUANTIDADE")).setValue(quantidade_total);
    Calcula_Valor_Total();
}

bool TF_Compra_Direta_Altera_Item_Grade::FormClose()
{
    // a grade line still being typed is asked about before the window goes, so a refused one
    // keeps the window open with what was typed
    const QScopedValueRollback leaving(m_leaving, true);
    DBGrid1->finishEditing();
    // Answering No cancels the typed row, so nothing of it is stored; Yes posts it, and a refused
    // post throws out of FormClose.
    if (editing(grade())) {
        if (ui::messageBox(QStringLiteral("Dados alterados. Deseja gravar o registro?"),
                           ui::Icon::Question,
                           ui::Button::Yes | ui::Button::No) == ui::Button::Yes) {
            sumSizes();
            grade().post();
        } else {
            grade().cancel();
        }
    }
    // the grade rows are stored as they are posted or deleted: the line whose quantity (and
    // totals) they moved is saved with them, with its checks, else the stored line would
    // disagree with its stored grade; a line they left as it was is dropped as before
    db::Query &q = line();
    if (q.state() != db::DataSetState::Edit)
        return true;
    const db::Field &quantity = q.fieldByName(QStringLiteral("QUANTIDADE"));
    // With the quantity unchanged since the line was read, the window closes without saving the
    // line.
    if (number(quantity) == quantity.oldValue().toDouble())
        return true;
    bool saved = false;
    // runGuarded catches a refused save, so saved stays false and the close is stopped.
    ui::runGuarded([&] {
        Grava();
        saved = true;
    });
    return saved; // a refused save keeps the window open, with the check's message told
}

void TF_Compra_Direta_Altera_Item_Grade::B_GravaClick()
{
    // The row being typed is posted or dropped before the base save; a refused post stops the
    // save.
    postTypedLine();
    // Focus leaves the grade grid before the base save runs.
    AdrockDateTimeEdit1->setFocus();
    TF_DetailGrid2::B_GravaClick();
}

void TF_Compra_Direta_Altera_Item_Grade::B_NovoClick()
{
    // Nothing happens when refusedWithout turns the new line down; otherwise the row being typed
    // is handled first, as for saving.
    if (refusedWithout(NO_Insert))
        return;
    postTypedLine();
    AdrockDateTimeEdit1->setFocus();
    TF_DetailGrid2::B_NovoClick();
}

void TF_Compra_Direta_Altera_Item_Grade::B_SairClick()
{
    close(); // the closing asks about a grade line still being typed
}

} // namespace korva
