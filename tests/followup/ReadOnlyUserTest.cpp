// A user of the read-only role (PostgreSQL): told once that the windows only show, and the
// detail window offers nothing that writes; what it types changes nothing on the server.
#include "FollowUpFixture.h"

#include "module/CommonRoutines.h"
#include "platform/ui/GridView.h"

#include <QApplication>
#include <QSqlQuery>
#include <QTest>

using namespace korva;

namespace {

class ReadOnlyUserTest : public korva::test::FollowUpTest
{
protected:
    test::TestDatabase::Login login() const override { return test::TestDatabase::Login::ReadOnly; }
    void SetUp() override
    {
        if (GetParam() != "postgresql")
            GTEST_SKIP() << "a SQLite file has no roles: whoever opens it may write";
        FollowUpTest::SetUp();
        fixture->supplier(10, "Tecelagem Souza");
        order(2024, 1, 10, todayDate.addDays(-3), {{1000, 10, 0, 1.0}});
    }
};

TEST_P(ReadOnlyUserTest, IsToldOnceAndTheDetailWindowOffersNothingThatWrites)
{
    module::showFollowUp(false);
    TF_Follow_Up *first = F_Follow_Up;
    module::showFollowUp(false);
    ASSERT_EQ(boxes.size(), 1) << "told once per session";
    EXPECT_EQ(boxes[0].text, "Seu usuário tem acesso somente para consulta: as janelas abrem "
                             "sem permitir alterações.");
    delete first;
    delete F_Follow_Up;
    F_Follow_Up = nullptr;

    TF_Detalhe_Follow_up &d = shownDetailOf(10);
    for (QWidget *button :
         {static_cast<QWidget *>(d.SpeedButton1), static_cast<QWidget *>(d.SpeedButton2),
          static_cast<QWidget *>(d.SpeedButton3), static_cast<QWidget *>(d.SpeedButton4)})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    // the promised date cannot be typed into
    ui::GridView *grid = d.cxGrid3;
    int column = -1;
    for (int c = 0; c < grid->queryModel()->columns().size(); ++c)
        if (grid->queryModel()->columns()[c].fieldName == "PREVISAO_ENTREGA")
            column = c;
    ASSERT_GE(column, 0);
    const QModelIndex cell = grid->model()->index(0, column);
    EXPECT_FALSE(grid->model()->flags(cell) & Qt::ItemIsEditable);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    QTest::keyClicks(QApplication::focusWidget(), "01012030");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(fixture->scalar("SELECT previsao_entrega FROM korva_mat.ordem_compra").toDate(),
              todayDate.addDays(-3));
    // the order windows read no right to write
    EXPECT_FALSE(HasUserRight("update", "F_Compra_Direta_Altera"));
    EXPECT_FALSE(HasUserRight("insert", "F_Compra_Direta_Altera_Item"));
    // and the server refuses what a window would not offer
    QSqlQuery q(sessionDb());
    EXPECT_FALSE(q.exec("UPDATE korva_mat.ordem_compra SET observacao_followup = 'x'"));
}

KORVA_DB_TEST_SUITE(ReadOnlyUserTest);

} // namespace
