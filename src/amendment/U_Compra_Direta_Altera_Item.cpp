#include "U_Compra_Direta_Altera_Item.h"

#include "LineValue.h"
#include "U_Compra_Direta_Altera.h"

#include "framework/C_PesquisaGlobal2.h"
#include "module/CommonRoutines.h"
#include "module/ModuleGlobals.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>

namespace korva {

namespace {

double number(const db::Field &f)
{
    return f.isNull() ? 0.0 : f.asFloat();
}

} // namespace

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
    PageControl1->tabBar()->setVisible(false);
    auto *grid = new QGridLayout(page);
    int row = 0;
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
    auto percent = [&] { return new QLabel(QStringLiteral("%"), page); };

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
    grid->setRowStretch(row, 1);
    clientLayout()->addWidget(PageControl1, 1);

    Q_TotalDistrib = new db::Query(this);
    Q_TotalDistrib->setObjectName(QStringLiteral("Q_TotalDistrib"));
    Q_TotalDistrib->setSql(QStringLiteral(R"(SELECT /*PRG #1507*/
       SUM(A_DISTRIBUIR - DISTRIBUIDO) VALOR_A_DISTRIBUIR, SUM(DISTRIBUIDO) VALOR_DISTRIBUIDO
  FROM (SELECT 0 A_DISTRIBUIR, COALESCE(VALOR, 0) DISTRIBUIDO
          FROM KORVA_MAT.ITEM_COMPRA_CUSTO WHERE ID_ITEM_COMPRA = :ID_ITEM_COMPRA
        UNION ALL
        SELECT COALESCE(VALOR_TOTAL, 0), 0
          FROM KORVA_MAT.ITEM_COMPRA WHERE ID_ITEM_COMPRA = :ID_ITEM_COMPRA) T)"));
    Q_TotalDistrib->afterOpen = [](db::Query &q) {
        for (int i = 0; i < q.fieldCount(); ++i)
            q.field(i).setDisplayFormat(QStringLiteral("###,###,##0.00"));
    };
    DS_TotalDistrib = new ui::DataSource(Q_TotalDistrib, this);

    for (ui::DBEdit *e : {DBEdit2, DBEdit3, DBEdit4, DBEdit5, DBEdit6, DBEdit7, DBEdit8})
        e->OnExit = [this] { Calcula_Valor_Total(); };
    DBEdit1->OnExit = [this] { DBEdit1Exit(); };
    connect(b_material, &QToolButton::clicked, this, ui::guarded([this] { b_materialClick(); }));
    auto *f3 = new QAction(DBEdit1);
    f3->setShortcut(QKeySequence(Qt::Key_F3));
    f3->setShortcutContext(Qt::WidgetShortcut);
    DBEdit1->addAction(f3);
    connect(f3, &QAction::triggered, this, ui::guarded([this] { b_materialClick(); }));
    connect(rgAplicacao, &ui::DBRadioGroup::itemClicked, this,
            ui::guarded([this] { Verifica_Aplicacao_Material(); }));
    resize(460, 387);
}

db::Query &TF_Compra_Direta_Altera_Item::line() const
{
    return *m_order->Q_Item_Compra;
}

void TF_Compra_Direta_Altera_Item::Calcula_Valor_Total()
{
    db::Query &q = line();
    if (q.state() != db::DataSetState::Edit && q.state() != db::DataSetState::Insert)
        return;
    LineTerms t;
    t.quantity = number(q.fieldByName(QStringLiteral("QUANTIDADE")));
    t.unitPrice = number(q.fieldByName(QStringLiteral("VALOR_UNITARIO")));
    t.discount = number(q.fieldByName(QStringLiteral("DESCONTO_PERCENTUAL")));
    t.promotional = number(q.fieldByName(QStringLiteral("DESCONTO_PROMOCIONAL")));
    t.otherDiscount = number(q.fieldByName(QStringLiteral("DESCONTO_OUTROS")));
    t.ipi = number(q.fieldByName(QStringLiteral("PERCENTUAL_IPI")));
    t.increase = number(q.fieldByName(QStringLiteral("ACRESCIMO_PERCENTUAL")));
    q.fieldByName(QStringLiteral("VALOR_TOTAL")).setValue(lineValue(t));
}

void TF_Compra_Direta_Altera_Item::b_materialClick()
{
    if (!b_material->isEnabled())
        return;
    DBEdit1->setFocus();
    QString sql = QStringLiteral(
        "SELECT /*PRG #1507*/ SUBSTR(M.NOME, 1, 40) \"Nome\", M.CODIGO_MATERIAL \"Código\", "
        "MA.DESCRICAO \"Marca\", F.NOME \"Família\", G.NOME \"Grupo\" "
        "FROM KORVA_MAT.MATERIAL M "
        "JOIN KORVA_MAT.MATERIAL_FORNECEDOR MF ON MF.CODIGO_MATERIAL = M.CODIGO_MATERIAL "
        "LEFT JOIN KORVA_MAT.MARCA MA ON MA.CODIGO_MARCA = M.CODIGO_MARCA "
        "JOIN KORVA_MAT.GRUPO G ON G.CODIGO_FAMILIA = M.CODIGO_FAMILIA AND G.CODIGO_GRUPO = "
        "M.CODIGO_GRUPO "
        "JOIN KORVA_MAT.FAMILIA F ON F.CODIGO_FAMILIA = M.CODIGO_FAMILIA "
        "WHERE M.FORMA_COMPRA = 'DI' AND MF.CODIGO_FORNECEDOR = %1");
    sql = sql.arg(
        m_order->Q_Ordem_Compra->fieldByName(QStringLiteral("CODIGO_FORNECEDOR")).asInteger());
    if (rgAplicacao->value().toString() == QStringLiteral("E"))
        sql += QStringLiteral(" AND COALESCE(M.APLICACAO_DIRETA, 0) = 0");
    const QVariant code = F_PesquisaGlobal2->Open(sql, 2, 1, 1, pgWordSearch);
    if (code.isNull() || !code.isValid())
        return;
    line().fieldByName(QStringLiteral("CODIGO_MATERIAL")).setValue(code);
    DBEdit1Exit();
}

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
                db::abort();
            }
        } else {
            for (const char *f : {"NOME_MATERIAL", "CODIGO_UNIDADE_MEDIDA", "LOTE_VALIDADE_COMPRA"})
                q.fieldByName(QString::fromLatin1(f))
                    .setValue(m.fieldByName(QString::fromLatin1(f)).value());
        }
    }
    PageControl1->tabBar()->setVisible(
        q.fieldByName(QStringLiteral("LOTE_VALIDADE_COMPRA")).asInteger() == 1);
    PageControl1->setCurrentIndex(0);
}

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

void TF_Compra_Direta_Altera_Item::Abre_Total_Distribuido()
{
    Q_TotalDistrib->close();
    Q_TotalDistrib->paramByName(QStringLiteral("ID_ITEM_COMPRA"))
        .setAsFloat(number(line().fieldByName(QStringLiteral("ID_ITEM_COMPRA"))));
    Q_TotalDistrib->open();
}

void TF_Compra_Direta_Altera_Item::FormShow()
{
    db::Query &q = line();
    const bool inserting = q.state() == db::DataSetState::Insert;
    DBEdit1->setEnabled(inserting);
    DBEdit1->setStyleSheet(inserting ? QString() : QStringLiteral("background: palette(window);"));
    b_material->setEnabled(inserting);
    if (inserting) {
        FirstTabField = rgAplicacao;
        PageControl1->tabBar()->setVisible(false);
    } else {
        if (q.fieldByName(QStringLiteral("CODIGO_UNIDADE_MEDIDA")).isNull())
            DBEdit1Exit();
        FirstTabField = DBEdit2;
        PageControl1->tabBar()->setVisible(
            q.fieldByName(QStringLiteral("LOTE_VALIDADE_COMPRA")).asInteger() == 1);
    }
    PageControl1->setCurrentIndex(0);
    TF_DetailGrid2::FormShow();
}

} // namespace korva
