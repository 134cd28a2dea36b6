// Loads the built module exactly as the host does and calls its three exports.
#include "support/ErpFixture.h"

#include "ErpDatabase.h"

#include <QLibrary>

using namespace korva;

namespace {

// The parameter names the database TestDatabase opens.
class ExportsTest : public ::testing::TestWithParam<std::string>
{
};

TEST_P(ExportsTest, HostLoadsSynchronisesShowsAndUnloadsTheModule)
{
    test::TestDatabase database(GetParam());
    test::ErpFixture fixture(database.db());
    erpdb::handOverSession(database.db(), 1, 2);
    // The host's own session row, which must outlive DBSync.
    fixture.insert("korva.korva_session", {{"name", "HOST"}, {"c_value", "x"}, {"n_value", 3}});

    QLibrary module(KORVA_MODULE_PATH);
    ASSERT_TRUE(module.load()) << module.errorString().toStdString();
    using DBSyncFn = void (*)(void *, void *, void *);
    using FollowUpFn = void (*)(void *, unsigned char);
    using LibExitFn = void (*)();
    // A symbol that is missing fails the assert below before any call is made.
    auto dbSync = reinterpret_cast<DBSyncFn>(module.resolve("DBSync"));
    auto followUp = reinterpret_cast<FollowUpFn>(module.resolve("executa_consulta_follow_up"));
    auto libExit = reinterpret_cast<LibExitFn>(module.resolve("LibExit"));
    ASSERT_TRUE(dbSync && followUp && libExit);

    // The host's connection goes in as the second argument; the other two are null.
    dbSync(nullptr, &database.db(), nullptr);
    EXPECT_EQ(fixture.scalar("SELECT count(*) FROM korva.korva_session").toInt(), 1)
        << "the module's rows are read and gone; the host's stay";
    followUp(nullptr, 0);
    // LibExit runs before the unload, after which the host's connection must still be open and its
    // row still there.
    libExit();
    EXPECT_TRUE(module.unload());
    EXPECT_TRUE(database.db().isOpen()) << "the host's connection is never closed";
    EXPECT_EQ(fixture.scalar("SELECT count(*) FROM korva.korva_session").toInt(), 1);
}

KORVA_DB_TEST_SUITE(ExportsTest);

} // namespace
