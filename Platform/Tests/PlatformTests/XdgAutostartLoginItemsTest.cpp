#include "Platform/LoginItems/XdgAutostartLoginItems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

using Status = Platform::LoginItems::Status;

class XdgAutostartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(autostartFolder()).removeRecursively();
        QFile::remove(autostartFolder());
    }
    static QString autostartFolder()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/autostart");
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    Platform::XdgAutostartLoginItems items{QStringLiteral("pellorin"), QStringLiteral("Pellorin"),
                                           QStringLiteral("/opt/Pellorin 2/bin/pellorin")};
};

TEST_F(XdgAutostartTest, OnWritesTheEntryAndOffRemovesIt)
{
    const QString path = autostartFolder() + QStringLiteral("/pellorin.desktop");
    EXPECT_EQ(items.filePath(), path);
    EXPECT_EQ(items.status(), Status::notRegistered);
    EXPECT_EQ(items.registerItem(), std::nullopt);
    EXPECT_EQ(items.status(), Status::enabled);
    const QByteArray contents = read(path);
    EXPECT_TRUE(contents.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(contents.contains("\nType=Application\n"));
    EXPECT_TRUE(contents.contains("\nExec=\"/opt/Pellorin 2/bin/pellorin\"\n"));
    EXPECT_EQ(items.unregisterItem(), std::nullopt);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(items.status(), Status::notRegistered);
    EXPECT_EQ(items.unregisterItem(), std::nullopt) << "removing what is not there is no failure";
}

TEST_F(XdgAutostartTest, HiddenEntryCountsAsOffAndIsReplacedWhenSwitchedOn)
{
    QDir().mkpath(autostartFolder());
    QFile file(items.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nExec=/old/pellorin\nHidden = true\n");
    file.close();
    EXPECT_EQ(items.status(), Status::notRegistered);
    EXPECT_EQ(items.registerItem(), std::nullopt);
    EXPECT_EQ(items.status(), Status::enabled);
    EXPECT_FALSE(read(items.filePath()).contains("Hidden"));
}

TEST_F(XdgAutostartTest, AutostartFolderThatIsAFileFailsWithAReason)
{
    QDir().mkpath(QFileInfo(autostartFolder()).path());
    QFile blocker(autostartFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::optional<QString> failure = items.registerItem();
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(QStringLiteral("is not a folder"))) << failure->toStdString();
    EXPECT_EQ(items.status(), Status::notRegistered);
    QFile::remove(autostartFolder());
}

TEST(XdgAutostartEntryTest, ExecArgumentQuoting)
{
    using Items = Platform::XdgAutostartLoginItems;
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/pellorin", "\"/usr/bin/pellorin\""},
        {"/opt/my apps/pellorin", "\"/opt/my apps/pellorin\""},
        {"/opt/a\"b/p", "\"/opt/a\\\\\"b/p\""},
        {"/opt/$HOME/`x`/p", "\"/opt/\\\\$HOME/\\\\`x\\\\`/p\""},
        {"/opt/back\\slash/p", "\"/opt/back\\\\\\\\slash/p\""},
        {"/opt/100%/p", "\"/opt/100%%/p\""},
    };
    for (const auto& [argument, expected] : cases)
        EXPECT_EQ(Items::quotedExecArgument(QString::fromUtf8(argument)), QString::fromUtf8(expected))
            << argument;
}

TEST(XdgAutostartEntryTest, HiddenKeyOnlyCountsInTheDesktopEntryGroup)
{
    using Items = Platform::XdgAutostartLoginItems;
    EXPECT_TRUE(Items::isHidden("[Desktop Entry]\nHidden=true\n"));
    EXPECT_FALSE(Items::isHidden("[Desktop Entry]\nHidden=false\n"));
    EXPECT_FALSE(Items::isHidden("[Desktop Entry]\nName=x\n[Desktop Action y]\nHidden=true\n"));
    EXPECT_FALSE(Items::isHidden("[Desktop Entry]\n# Hidden=true\n"));
    EXPECT_FALSE(Items::isHidden(""));
}

TEST(XdgAutostartEntryTest, RelativeExecutableIsRefused)
{
    Platform::XdgAutostartLoginItems items(QStringLiteral("pellorin"), QStringLiteral("Pellorin"),
                                           QStringLiteral("pellorin"));
    EXPECT_TRUE(items.registerItem().has_value());
    EXPECT_FALSE(QFile::exists(items.filePath()));
}
