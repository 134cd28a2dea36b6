#pragma once

// An order of supplier 100 with two materials, opened in the order amendment window the way its
// opener prepares it, on a real database.
#include "module/ModuleTest.h"
#include "support/Modal.h"

#include "amendment/U_Compra_Direta_Altera.h"
#include "amendment/U_Compra_Direta_Altera_Item.h"
#include "module/CommonRoutines.h"
#include "module/ModuleGlobals.h"
#include "platform/db/Query.h"
#include "platform/ui/MessageBox.h"

#include <QTest>
#include <functional>

namespace korva::test {

class OrderAmendmentTest : public ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        synchronise();
        user = sessionUser();
        fixture->company(1, "Korva Têxtil");
        fixture->user(user, {1});
        fixture->index(1, "REAL", true);
        fixture->family(1);
        fixture->group(1, 1);
        fixture->material(1000, "Botão");
        fixture->material(1001, "Zíper");
        fixture->supplier(100, "Aviamentos Souza");
        fixture->insert("korva.programa", {{"programa", 1506}, {"descricao", "Alteração"}});
        fixture->insert("korva.programa", {{"programa", 1507}, {"descricao", "Item"}});
    }
    void TearDown() override
    {
        window.reset();
        F_Compra_Direta_Altera = nullptr;
        ModuleTest::TearDown();
    }

    void order(const QVariantMap &extra = {}) { fixture->order(2026, 1, 1, 100, extra); }
    void item(int id, int material, double quantity, double price, QVariantMap extra = {})
    {
        fixture->item(id, 2026, 1, material, quantity, 0, price, extra);
    }
    void rights(int program, bool noDelete, bool noUpdate = false, bool noInsert = false)
    {
        fixture->insert("korva.usuario_programa", {{"username", user},
                                                   {"programa", program},
                                                   {"no_insert", int(noInsert)},
                                                   {"no_update", int(noUpdate)},
                                                   {"no_delete", int(noDelete)}});
    }
    // the window as its opener prepares it, not yet shown
    TF_Compra_Direta_Altera &open(bool locked = false)
    {
        window = std::make_unique<TF_Compra_Direta_Altera>();
        F_Compra_Direta_Altera = window.get();
        db::Query &h = *window->Q_Ordem_Compra;
        h.paramByName("numero_ordem").setAsFloat(1);
        h.paramByName("ano_ordem").setAsFloat(2026);
        h.open();
        if (locked) {
            SetControlsEditable(window.get(), false);
            window->Tag = 1;
            window->B_Sair->setEnabled(true);
        }
        return *window;
    }
    QVariant header(const QString &column)
    {
        return fixture->scalar(QStringLiteral("SELECT %1 FROM korva_mat.ordem_compra WHERE "
                                              "ano_ordem_compra = 2026 AND numero_ordem_compra = 1")
                                   .arg(column));
    }
    int rows(const QString &table)
    {
        return fixture->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }
    void moveToMaterial(int material)
    {
        db::Query &q = *window->Q_Item_Compra;
        for (q.first(); !q.eof(); q.next())
            if (q.fieldByName("CODIGO_MATERIAL").asInteger() == material)
                return;
    }
    // the item window shown on the material's line, being edited, without its modal loop
    TF_Compra_Direta_Altera_Item &itemWindow(int material)
    {
        TF_Compra_Direta_Altera &w = open();
        w.show();
        moveToMaterial(material);
        w.F_Item->MainTable = w.Q_Item_Compra;
        w.Q_Item_Compra->edit();
        w.F_Item->show();
        return *w.F_Item;
    }
    // The order window opened as the detail window opens it (holding the rights read for it)
    // and its current line's window opened from it by "Modifica"; `inside` runs while that
    // window is up and closes it. The order window is then left with "&Sair" and "Não".
    void throughModifica(const std::function<void(TF_Compra_Direta_Altera &)> &inside)
    {
        TF_Compra_Direta_Altera &w = open();
        whenModal([&](QWidget *) {
            whenModal([&](QWidget *) { inside(w); }, 10000, &w);
            QTest::mouseClick(w.b_modifica, Qt::LeftButton);
            answer = ui::Button::No;
            w.B_Sair->click();
        });
        w.AlteraRegistro(*w.Q_Ordem_Compra);
        window.reset();
        F_Compra_Direta_Altera = nullptr;
    }
    // A row of a child window deleted with and without the delete right, by each way `ways`
    // names (its index goes to `deleteIn`): before each case `table` is emptied, the right set
    // and `put` writes the row; `deleteIn` deletes in the window opened by "Modifica" (answering
    // "Sim") and tells the rows left, checked with the refusal's message.
    void deleteRightCases(const QString &table, const QStringList &ways,
                          const std::function<void()> &put,
                          const std::function<int(TF_Compra_Direta_Altera &, int)> &deleteIn)
    {
        for (const bool mayDelete : {false, true}) {
            for (int way = 0; way < ways.size(); ++way) {
                SCOPED_TRACE(QString("%1, %2")
                                 .arg(mayDelete ? "may delete" : "may not delete", ways[way])
                                 .toStdString());
                QSqlQuery(database->db()).exec("DELETE FROM korva.usuario_programa");
                QSqlQuery(database->db()).exec("DELETE FROM " + table);
                rights(1506, !mayDelete);
                put();
                boxes.clear();
                int left = -1;
                throughModifica([&](TF_Compra_Direta_Altera &w) {
                    answer = ui::Button::Yes;
                    left = deleteIn(w, way);
                });
                EXPECT_EQ(left, mayDelete ? 0 : 1);
                EXPECT_EQ(texts().count("Usuário sem direito para esta operação !"),
                          mayDelete ? 0 : 1)
                    << texts().join("|").toStdString();
            }
        }
    }
    QStringList texts() const
    {
        QStringList out;
        for (const ui::MessageRecord &b : boxes)
            out << b.text;
        return out;
    }

    QString user;
    std::unique_ptr<TF_Compra_Direta_Altera> window;
};

} // namespace korva::test
