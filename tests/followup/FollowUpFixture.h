#pragma once

// The follow-up windows on a small fixture: two companies the user may see, a money index, a
// family with a group and two materials; orders are built per test.
#include "module/ModuleTest.h"

#include "followup/U_Detalhe_Follow_Up.h"
#include "followup/U_Follow_Up.h"
#include "framework/NumEdit.h"
#include "platform/db/Query.h"
#include "platform/ui/DataControls.h"

#include <QDate>
#include <QTest>
#include <memory>

namespace korva::test {

class FollowUpTest : public ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        synchronise();
        user = sessionUser();
        if (!withFixtureRows())
            return;
        fixture->company(1, "Korva Têxtil");
        fixture->company(2, "Korva Confecções");
        fixture->user(user, {1, 2});
        fixture->index(1, "REAL", true);
        fixture->family(1);
        fixture->group(1, 1);
        fixture->material(1000, "Botão");
        fixture->material(1001, "Zíper");
        today = fixture->scalar("SELECT trunc_date(sysdate()) FROM dual").toString().left(10);
        todayDate = QDate::fromString(today, "yyyy-MM-dd");
        if (!todayDate.isValid())
            todayDate =
                fixture->scalar("SELECT trunc_date(sysdate()) FROM dual").toDateTime().date();
    }
    void TearDown() override
    {
        detail.reset();
        window.reset();
        F_Follow_Up = nullptr;
        ModuleTest::TearDown();
    }

    // the screens of the demo data bring rows of their own
    virtual bool withFixtureRows() const { return true; }

    // an order with one item per (material, quantity, received, price) line
    void order(int year, int number, int supplier, QDate forecast,
               const QList<std::tuple<int, double, double, double>> &items, QVariantMap extra = {})
    {
        extra.insert("previsao_entrega", forecast.isValid() ? QVariant(forecast) : QVariant());
        double total = 0;
        for (const auto &[m, q, r, p] : items)
            total += q * p;
        extra.insert("valor_total", total);
        fixture->order(year, number, extra.value("codigo_empresa", 1).toInt(), supplier, extra);
        for (const auto &[m, q, r, p] : items)
            fixture->item(++itemId, year, number, m, q, r, p);
    }

    void openWindow(double company = 0)
    {
        window = std::make_unique<TF_Follow_Up>();
        F_Follow_Up = window.get();
        window->Q_Empresa->open();
        window->DBLookupComboBox1->setKeyValue(company);
    }
    db::Query &run(const QString &supplier = QString(), const QString &material = QString(),
                   bool matriz = false)
    {
        window->Edit1->setText(supplier);
        window->edtMaterial->setText(material);
        window->CheckBox1->setChecked(matriz);
        window->b_executaClick();
        return *window->Q_Principal;
    }
    // the detail window as "Detalhes" opens it, without its modal loop
    TF_Detalhe_Follow_up &openDetail(int supplier)
    {
        db::Query &q = *window->Q_Principal;
        for (q.first(); !q.eof(); q.next())
            if (q.fieldByName("CODIGO_FORNECEDOR").asInteger() == supplier)
                break;
        detail = std::make_unique<TF_Detalhe_Follow_up>(window.get());
        detail->readOrders();
        return *detail;
    }
    // the follow-up run and the supplier's detail window shown and active, as a buyer has it
    TF_Detalhe_Follow_up &shownDetailOf(int supplier)
    {
        openWindow(0);
        run();
        TF_Detalhe_Follow_up &d = openDetail(supplier);
        d.cxGrid3DBTableView1FocusedRecordChanged();
        d.resize(1200, 700);
        d.show();
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        return d;
    }
    QVariantMap row(db::Query &q, const QString &key, const QVariant &value)
    {
        for (int r = 0; r < q.recordCount(); ++r)
            if (q.valueAt(r, q.fieldByName(key).index()).toString() == value.toString()) {
                QVariantMap m;
                for (int f = 0; f < q.fieldCount(); ++f)
                    m.insert(q.field(f).fieldName().toUpper(), q.valueAt(r, f));
                m.insert("#row", r);
                return m;
            }
        return {};
    }

    QString user;
    QString today;
    QDate todayDate;
    int itemId = 0;
    std::unique_ptr<TF_Follow_Up> window;
    std::unique_ptr<TF_Detalhe_Follow_up> detail;
};

} // namespace korva::test
