// The chart of what is owed on both engines: its bars come from the follow-up query's rows (the
// largest suppliers, the rest as "Outros", the lateness bands), a click on a supplier's bar
// chooses it in the grid, and the chart is saved as a PNG.
#include "FollowUpFixture.h"
#include "support/Modal.h"

#include "followup/U_Grafico_Follow_Up.h"

#include <QBarSet>
#include <QChartView>
#include <QFileDialog>
#include <QFileInfo>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace korva;
using korva::test::whenModal;

namespace {

class OwedChartTest : public korva::test::FollowUpTest
{
protected:
    void SetUp() override
    {
        FollowUpTest::SetUp();
        // suppliers 101..117 owe 10 x 1..17: each its own value, 101 the smallest
        int number = 0;
        for (int s = 1; s <= 17; ++s) {
            fixture->supplier(100 + s, QStringLiteral("Fornecedor %1").arg(s));
            order(2026, ++number, 100 + s, todayDate.addDays(10), {{1000, 10, 0, double(s)}});
        }
        // supplier 117 also owes in every band of lateness, and an order written off counts
        // for none
        order(2026, ++number, 117, todayDate.addDays(-3), {{1000, 1, 0, 1000}});  // 1 to 7
        order(2026, ++number, 117, todayDate.addDays(-8), {{1000, 1, 0, 2000}});  // 8 to 30
        order(2026, ++number, 117, todayDate.addDays(-31), {{1000, 1, 0, 4000}}); // over 30
        order(2026, ++number, 117, QDate(), {{1000, 1, 0, 8}});                   // no date
        order(2026, ++number, 117, todayDate.addDays(-60), {{1000, 1, 0, 9000}},
              {{"data_baixa", todayDate}, {"justificativa_baixa", "cancelado"}});
        order(2026, ++number, 117, todayDate, {{1000, 1, 0, 16}}); // due today: not late
    }
};

TEST_P(OwedChartTest, TheBarsAreTheLargestSuppliersTheRestAndTheLatenessBands)
{
    openWindow(0);
    run();
    const followup::OwedChartData data = followup::owedChartData(*window->Q_Principal);
    ASSERT_EQ(data.suppliers.size(), 16);
    EXPECT_EQ(data.suppliers[0].supplier, 117);
    EXPECT_DOUBLE_EQ(data.suppliers[0].value, 170 + 1000 + 2000 + 4000 + 8 + 16);
    EXPECT_EQ(data.suppliers[1].supplier, 116);
    EXPECT_EQ(data.suppliers[14].supplier, 103);
    EXPECT_EQ(data.suppliers[15].label, "Outros");
    EXPECT_EQ(data.suppliers[15].supplier, 0);
    EXPECT_DOUBLE_EQ(data.suppliers[15].value, 10 + 20) << "suppliers 101 and 102";
    // not yet due: 10 x (1 + ... + 17) + the order without a date + the one due today
    EXPECT_DOUBLE_EQ(data.bands[0], 1530 + 8 + 16);
    EXPECT_DOUBLE_EQ(data.bands[1], 1000);
    EXPECT_DOUBLE_EQ(data.bands[2], 2000);
    EXPECT_DOUBLE_EQ(data.bands[3], 4000);

    // fewer suppliers than bars: no "Outros"
    run("105");
    const followup::OwedChartData one = followup::owedChartData(*window->Q_Principal);
    ASSERT_EQ(one.suppliers.size(), 1);
    EXPECT_EQ(one.suppliers[0].supplier, 105);
}

TEST_P(OwedChartTest, ClickingASuppliersBarChoosesItAndTheChartIsSavedAsPng)
{
    openWindow(0);
    window->show();
    db::Query &q = run();
    ASSERT_TRUE(window->b_grafico->isVisible());
    ASSERT_TRUE(window->b_grafico->isEnabled());
    QTemporaryDir dir;
    QString title;
    whenModal([&](QWidget *w) {
        auto *chart = qobject_cast<TF_Grafico_Follow_Up *>(w);
        ASSERT_TRUE(chart);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chart));
        QChartView *view = chart->chtFornecedores;
        title = view->chart()->title();
        auto *series = qobject_cast<QHorizontalBarSeries *>(view->chart()->series().value(0));
        ASSERT_TRUE(series);
        // the second largest (116) is the second bar from the top; categories count from the
        // bottom, 16 bars in all
        const QPointF inChart = view->chart()->mapToPosition(QPointF(80, 16 - 2), series);
        const QPoint at = view->mapFromScene(view->chart()->mapToScene(inChart));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);

        whenModal(
            [&](QWidget *files) {
                auto *dialog = qobject_cast<QFileDialog *>(files);
                ASSERT_TRUE(dialog);
                dialog->setDirectory(dir.path());
                dialog->findChild<QLineEdit *>("fileNameEdit")->setText("pendencias");
                QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
            },
            10000, chart);
        // a link planted where the picture goes is replaced, what it points to never written
        QFile::link(dir.filePath("alvo.png"), dir.filePath("pendencias.png"));
        QTest::mouseClick(chart->B_SalvarPng, Qt::LeftButton);
        QTest::mouseClick(chart->B_Fechar, Qt::LeftButton);
    });
    QTest::mouseClick(window->b_grafico, Qt::LeftButton);
    EXPECT_EQ(title, "Valor pendente por fornecedor");
    EXPECT_EQ(q.fieldByName("CODIGO_FORNECEDOR").asInteger(), 116)
        << "the grid's row follows the bar clicked";
    QImage saved(dir.filePath("pendencias.png"));
    EXPECT_FALSE(saved.isNull()) << "a PNG with the suffix added";
    EXPECT_GT(saved.width(), 600);
    EXPECT_FALSE(QFileInfo(dir.filePath("pendencias.png")).isSymLink());
    EXPECT_FALSE(QFile::exists(dir.filePath("alvo.png")));
}

KORVA_DB_TEST_SUITE(OwedChartTest);

} // namespace
