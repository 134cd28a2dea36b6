// Seeded random sequences of the writes the module and other ERP programs make (orders, lines,
// receipts, payments, forms, index values, groups, write-offs, promises; of one row and of many),
// after each of which what the database keeps by itself is what the orders give, on both
// engines. Writes the database refuses (a missing parent, a refused key) are part of the game.
// A failing seed is shrunk to the shortest sequence that still fails, printed with its
// statements. KORVA_KEPT_SEEDS=1,2,3 runs other seeds (a soak).
#include "ErpTest.h"

#include <QRandomGenerator>
#include <QSqlQuery>

using namespace korva;

namespace {

// The writes of one seed, as statements both engines run.
class Writes
{
public:
    // A seeded QRandomGenerator yields the same numbers for the same seed, so a seed always
    // rebuilds the same sequence of statements.
    explicit Writes(quint32 seed) : m_random(seed) {}

    // Picks one of twenty kinds of write with equal chance; every pick value from 19 up falls to
    // the default branch.
    QString next()
    {
        switch (pick(20)) {
        case 0:
            return newOrder();
        case 1:
            return QStringLiteral("UPDATE korva_mat.ordem_compra SET valor_total = %1 WHERE %2")
                .arg(money(), someOrders());
        case 2:
            return QStringLiteral(
                       "UPDATE korva_mat.ordem_compra SET previsao_entrega = %1 WHERE %2")
                .arg(pick(6) == 0 ? QStringLiteral("NULL") : day(), someOrders());
        case 3:
            return QStringLiteral("UPDATE korva_mat.ordem_compra SET data_baixa = %1 WHERE %2")
                .arg(pick(2) ? QStringLiteral("NULL") : day(), someOrders());
        case 4:
            // Flips the sent flag between 0 and 1 on the chosen orders.
            return QStringLiteral(
                       "UPDATE korva_mat.ordem_compra SET enviada = 1 - enviada WHERE %1")
                .arg(someOrders());
        case 5:
            return QStringLiteral("UPDATE korva_mat.ordem_compra SET codigo_fornecedor = %1, "
                                  "codigo_empresa = %2 WHERE %3")
                .arg(10 + pick(3))
                .arg(1 + pick(2))
                .arg(someOrders());
        case 6:
            return QStringLiteral("UPDATE korva_mat.ordem_compra SET codigo_indice = %1, "
                                  "data_emissao = %2, valor_total = valor_total + 1 WHERE %3")
                .arg(1 + pick(2))
                .arg(day(), someOrders());
        case 7:
            return newLines();
        case 8:
            return QStringLiteral("UPDATE korva_mat.item_compra SET quantidade_recebida = %1, "
                                  "aprovado = %2 WHERE %3")
                .arg(pick(12))
                .arg(pick(5) ? 1 : 0)
                .arg(someLines());
        case 9:
            return QStringLiteral("UPDATE korva_mat.item_compra SET codigo_material = %1 WHERE %2")
                .arg(100 + pick(3))
                .arg(someLines());
        case 10:
            // Moves lines under another order number. anOrder draws from every number newOrder has
            // handed out, whether or not its insert was accepted.
            return QStringLiteral("UPDATE korva_mat.item_compra SET numero_ordem_compra = %1 "
                                  "WHERE %2")
                .arg(anOrder())
                .arg(someLines());
        case 11:
            return QStringLiteral("DELETE FROM korva_mat.item_compra WHERE %1").arg(someLines());
        case 12:
            // Receipt ids rise from 101 and never repeat. The line may have been deleted, in which
            // case the database may refuse the insert.
            return QStringLiteral("INSERT INTO korva_mat.item_compra_recebimento "
                                  "(id_item_compra_recebimento, id_item_compra, data, quantidade) "
                                  "VALUES (%1, %2, %3, %4)")
                .arg(++m_receipt)
                .arg(aLine())
                .arg(day())
                .arg(1 + pick(5));
        case 13:
            return payment();
        case 14:
            return QStringLiteral("UPDATE korva_mat.forma_pagamento SET dias = %1 WHERE "
                                  "codigo_forma_pagamento = %2")
                .arg(int(pick(90)) - 20)
                .arg(1 + pick(2));
        case 15:
            return indexValue();
        case 16:
            return QStringLiteral("UPDATE korva_fin.indice SET moeda = 1 - moeda WHERE "
                                  "codigo_indice = 2");
        case 17:
            return QStringLiteral("UPDATE korva_mat.material SET codigo_grupo = %1 WHERE "
                                  "codigo_material = %2")
                .arg(pick(3) == 0 ? QStringLiteral("NULL") : QString::number(1 + pick(2)))
                .arg(100 + pick(3));
        case 18:
            // Inserts or deletes group 2, so repeated inserts and deletes of a missing group are
            // both exercised.
            return pick(2) ? QStringLiteral("INSERT INTO korva_mat.grupo (codigo_familia, "
                                            "codigo_grupo, nome) VALUES (1, 2, 'Outro')")
                           : QStringLiteral("DELETE FROM korva_mat.grupo WHERE codigo_grupo = 2");
        default:
            return QStringLiteral("DELETE FROM korva_mat.pagamento_ordem WHERE %1")
                .arg(someOrders());
        }
    }

private:
    // Returns a value in 0..n-1.
    quint32 pick(quint32 n) { return m_random.bounded(n); }
    QString day()
    {
        // One of 240 days from 2024-01-01, written for to_date. For example, pick 59 gives
        // 29/02/2024.
        return QStringLiteral("to_date('%1', 'DD/MM/YYYY')")
            .arg(QDate(2024, 1, 1).addDays(pick(240)).toString(QStringLiteral("dd/MM/yyyy")));
    }
    // From 0.01 to 500.00 with two decimals; for example, pick 12345 gives 123.46.
    QString money() { return QString::number(pick(50000) / 100.0 + 0.01, 'f', 2); }
    // Always 1..m_orders, so it only names orders newOrder has produced or that the fixture made.
    int anOrder() { return 1 + int(pick(m_orders)); }
    // Any line id ever handed out, including ids of lines already deleted.
    int aLine() { return m_lines[int(pick(quint32(m_lines.size())))]; }
    // one order, or several (of a supplier, or a range)
    QString someOrders()
    {
        // Every branch stays inside year 2099, where all the orders live.
        switch (pick(3)) {
        case 0:
            return QStringLiteral("ano_ordem_compra = 2099 AND codigo_fornecedor = %1")
                .arg(10 + pick(3));
        case 1:
            return QStringLiteral("ano_ordem_compra = 2099 AND numero_ordem_compra BETWEEN %1 AND "
                                  "%2")
                .arg(anOrder())
                .arg(anOrder());
        default:
            return QStringLiteral("ano_ordem_compra = 2099 AND numero_ordem_compra = %1")
                .arg(anOrder());
        }
    }
    QString someLines()
    {
        // One time in three, all lines with that order number are chosen, whatever their year.
        if (pick(3) == 0)
            return QStringLiteral("numero_ordem_compra = %1").arg(anOrder());
        return QStringLiteral("id_item_compra IN (%1, %2)").arg(aLine()).arg(aLine());
    }
    QString newOrder()
    {
        // The counter advances before the insert, and the same number is also written as text into
        // numero_ordem.
        const int number = ++m_orders;
        return QStringLiteral("INSERT INTO korva_mat.ordem_compra (ano_ordem_compra, "
                              "numero_ordem_compra, numero_ordem, codigo_empresa, "
                              "codigo_fornecedor, codigo_indice, enviada, data_emissao, "
                              "previsao_entrega, valor_total) VALUES (2099, %1, '%1', %2, %3, %4, "
                              "%5, %6, %7, %8)")
            .arg(number)
            .arg(1 + pick(2))
            .arg(10 + pick(3))
            .arg(1 + pick(2))
            .arg(pick(4) ? 1 : 0)
            .arg(day(), day(), money());
    }
    // one line, or several into one or two orders (one statement)
    QString newLines()
    {
        QStringList rows;
        // One to three rows, each drawing its own order, material and quantity of 1..10.
        const int count = 1 + int(pick(3));
        for (int i = 0; i < count; ++i) {
            const int id = m_nextLine++;
            m_lines << id;
            const int quantity = 1 + int(pick(10));
            rows << QStringLiteral("(%1, 2099, %2, %3, %4, %5, 10, %6, 1)")
                        .arg(id)
                        .arg(anOrder())
                        .arg(100 + pick(3))
                        .arg(quantity)
                        .arg(pick(3) ? 0 : int(pick(quantity + 1)))
                        .arg(quantity * 10);
        }
        return QStringLiteral("INSERT INTO korva_mat.item_compra (id_item_compra, "
                              "ano_ordem_compra, numero_ordem_compra, codigo_material, "
                              "quantidade, quantidade_recebida, valor_unitario, valor_total, "
                              "aprovado) VALUES ") +
               rows.join(QStringLiteral(", "));
    }
    QString payment()
    {
        // One time in three, the payment dates of an order number are set or cleared; otherwise a
        // new 50% payment is inserted with or without a date.
        if (pick(3) == 0)
            return QStringLiteral("UPDATE korva_mat.pagamento_ordem SET data = %1 WHERE "
                                  "numero_ordem_compra = %2")
                .arg(pick(2) ? day() : QStringLiteral("NULL"))
                .arg(anOrder());
        return QStringLiteral("INSERT INTO korva_mat.pagamento_ordem (ano_ordem_compra, "
                              "numero_ordem_compra, codigo_forma_pagamento, data, "
                              "percentual_pagamento) VALUES (2099, %1, %2, %3, 50)")
            .arg(anOrder())
            .arg(1 + pick(2))
            .arg(pick(2) ? day() : QStringLiteral("NULL"));
    }
    // a value of the dollar: new, changed, moved to another day or removed, one or several
    QString indexValue()
    {
        // Four kinds of change to index 2's values, taken with equal chance.
        switch (pick(4)) {
        case 0:
            return QStringLiteral("INSERT INTO korva_fin.indice_valor (codigo_indice, data, "
                                  "valor) VALUES (2, %1, %2), (2, %3, %4)")
                .arg(day())
                .arg(4.5 + pick(200) / 100.0)
                .arg(day())
                .arg(4.5 + pick(200) / 100.0);
        case 1:
            return QStringLiteral("UPDATE korva_fin.indice_valor SET valor = valor + %1 WHERE "
                                  "codigo_indice = 2 AND data >= %2")
                .arg(pick(100) / 100.0 - 0.5)
                .arg(day());
        case 2:
            // Moves the latest value to a random day, which may land on a day already taken.
            return QStringLiteral("UPDATE korva_fin.indice_valor SET data = %1 WHERE "
                                  "codigo_indice = 2 AND data = (SELECT MAX(data) FROM "
                                  "korva_fin.indice_valor WHERE codigo_indice = 2)")
                .arg(day());
        default:
            // When the first day drawn is later than the second, the range is empty and nothing is
            // deleted.
            return QStringLiteral("DELETE FROM korva_fin.indice_valor WHERE codigo_indice = 2 AND "
                                  "data BETWEEN %1 AND %2")
                .arg(day(), day());
        }
    }

    QRandomGenerator m_random;
    int m_orders = 5;
    QList<int> m_lines{11, 21, 31, 41, 51};
    int m_nextLine = 1000;
    int m_receipt = 100;
};

class KeptDataPropertyTest : public test::DbTest
{
protected:
    // The kept data after each write of `writes`, from the fixture: the index of the first write
    // after which it differs (-1: none), and what differs.
    std::pair<int, QString> play(const QStringList &writes)
    {
        // Each play builds a fresh database and fixture, so every replay made by shrink starts
        // from the same state.
        test::TestDatabase db(GetParam());
        test::ErpFixture f(db.db());
        fillFixture(f, db.db());
        for (int i = 0; i < writes.size(); ++i) {
            // The result is ignored on purpose: a refused write still counts as a step, and the
            // kept data is checked after it.
            QSqlQuery(db.db()).exec(writes[i]); // refused or not
            // The check runs after every write, so the index returned is that of the first write
            // after which a difference appears. Only differences with a nonzero count are
            // reported, each with its examples.
            const erpdb::DerivedCheck check = erpdb::checkDerivedData(db.db(), 2);
            if (!check.clean()) {
                QStringList what;
                for (const erpdb::DerivedDifference &d : check.differences)
                    if (d.count > 0)
                        what << d.what + QStringLiteral(": ") +
                                    d.examples.join(QStringLiteral(" | "));
                return {i, what.join(u'\n')};
            }
        }
        return {-1, QString()};
    }
    static void fillFixture(test::ErpFixture &f, QSqlDatabase &db);
    // the shortest sequence found that still fails (removing one write, then any run of them)
    QStringList shrink(QStringList writes)
    {
        // Tries to remove runs of half the list, then a quarter, down to single writes. A removal
        // that still fails is kept, cut after its failing write, and the same position is tried
        // again; otherwise the position moves past the run. For example, with 8 writes it first
        // tries dropping writes 0–3, then 4–7. Every try is a full replay.
        for (int chunk = writes.size() / 2; chunk >= 1; chunk /= 2) {
            for (int at = 0; at + chunk <= writes.size();) {
                QStringList fewer = writes;
                fewer.remove(at, chunk);
                const auto [failed, what] = play(fewer);
                // `failed` indexes into `fewer`, so keeping failed+1 writes drops everything after
                // the first failure.
                if (failed >= 0)
                    writes = fewer.mid(0, failed + 1);
                else
                    at += chunk;
            }
        }
        return writes;
    }
};

void KeptDataPropertyTest::fillFixture(test::ErpFixture &f, QSqlDatabase &db)
{
    f.company(1);
    f.company(2);
    f.index(1, "REAL", true);
    f.index(2, "DOLAR", false);
    f.indexValue(2, QDate(2024, 1, 1), 5.1);
    f.indexValue(2, QDate(2024, 3, 1), 5.3);
    f.family(1);
    f.group(1, 1);
    f.material(100, "Botão");
    f.material(101, "Linha");
    f.insert("korva_mat.material", {{"codigo_material", 102},
                                    {"nome", "Sem grupo"},
                                    {"codigo_familia", 1},
                                    {"codigo_unidade_medida", "UN"}});
    f.insert("korva_mat.forma_pagamento",
             {{"codigo_forma_pagamento", 1}, {"descricao", "30 dias"}, {"dias", 30}});
    f.insert("korva_mat.forma_pagamento",
             {{"codigo_forma_pagamento", 2}, {"descricao", "Antecipado"}, {"dias", -5}});
    for (int s : {10, 11, 12})
        f.supplier(s, QStringLiteral("Fornecedor %1").arg(s));
    for (int n = 1; n <= 5; ++n) {
        f.order(2099, n, 1 + n % 2, 10 + n % 3,
                {{"codigo_indice", 1 + n % 2},
                 {"enviada", 1},
                 {"data_emissao", QDate(2024, 2, n * 3)},
                 {"previsao_entrega", QDate(2024, 5, n * 4)},
                 {"valor_total", n * 37.5}});
        f.item(n * 10 + 1, 2099, n, 100 + n % 3, 10, 0, 10);
    }
    Q_UNUSED(db);
}

TEST_P(KeptDataPropertyTest, AfterEveryWriteOfARandomSequenceTheKeptDataIsWhatTheOrdersGive)
{
    // Four seeds by default. KORVA_KEPT_SEEDS replaces them, and any entry that is not a number
    // becomes seed 0.
    QList<quint32> seeds{1, 2, 3, 4};
    if (const QString more = qEnvironmentVariable("KORVA_KEPT_SEEDS"); !more.isEmpty()) {
        seeds.clear();
        for (const QString &s : more.split(u','))
            seeds << s.toUInt();
    }
    for (const quint32 seed : std::as_const(seeds)) {
        Writes writes(seed);
        QStringList sequence;
        // Sixty writes are generated up front, so the same list can be replayed and shrunk.
        for (int i = 0; i < 60; ++i)
            sequence << writes.next();
        const auto [failed, what] = play(sequence);
        if (failed < 0)
            continue;
        // Only the part up to the failing write is shrunk. The report replays the shortest
        // sequence to print what differs, and ADD_FAILURE lets the remaining seeds still run.
        const QStringList shortest = shrink(sequence.mid(0, failed + 1));
        ADD_FAILURE() << "seed " << seed << ": after these " << shortest.size()
                      << " writes the kept data differs from the orders:\n"
                      << shortest.join(QStringLiteral(";\n")).toStdString() << "\n"
                      << play(shortest).second.toStdString();
    }
}

KORVA_DB_TEST_SUITE(KeptDataPropertyTest);

} // namespace
