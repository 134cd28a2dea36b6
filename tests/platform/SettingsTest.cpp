#include "platform/db/Settings.h"
#include "platform/db/Error.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korva;

namespace {

// Sets an environment variable for the length of a scope.
struct ScopedEnv
{
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name) { qputenv(name, value); }
    ~ScopedEnv() { qunsetenv(m_name); }
    const char *m_name;
};

} // namespace

TEST(Settings, AnInstallationFileOthersCanReadOrChangeIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("korva.conf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("server=sqlite:/tmp/x\npassword=segredo\n");
    file.close();
    const ScopedEnv config("KORVA_CONFIG", path.toUtf8());
    struct Case
    {
        const char *why;
        QFile::Permissions extra;
    };
    for (const Case &c :
         {Case{"group may read", QFile::ReadGroup}, Case{"group may write", QFile::WriteGroup},
          Case{"others may read", QFile::ReadOther}, Case{"others may write", QFile::WriteOther}}) {
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | c.extra);
        EXPECT_THROW(db::installationSetting("KORVA_TEST_UNSET", "password"), db::Error) << c.why;
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(db::installationSetting("KORVA_TEST_UNSET", "password"), "segredo");
    const ScopedEnv environment("KORVA_TEST_SET", "do ambiente");
    EXPECT_EQ(db::installationSetting("KORVA_TEST_SET", "password"), "do ambiente")
        << "the environment comes first";
}

TEST(Settings, APasswordNeverTravelsInTheCommandLineAddress)
{
    try {
        db::commandLineTarget("postgresql://korva:segredo@127.0.0.1:5432/korva");
        FAIL() << "an address with a password must be refused";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.message().contains("KORVA_DB_PASSWORD")) << "it says where to put it";
        EXPECT_FALSE(e.message().contains("segredo")) << "and never repeats it";
    }
    const ScopedEnv password("KORVA_DB_PASSWORD", "segredo");
    const engines::Target target = db::commandLineTarget("postgresql://korva@127.0.0.1:5432/korva");
    EXPECT_EQ(target.user, "korva");
    EXPECT_EQ(target.password, "segredo");
    EXPECT_EQ(db::commandLineTarget("sqlite:/tmp/demo").location, "/tmp/demo");
}
