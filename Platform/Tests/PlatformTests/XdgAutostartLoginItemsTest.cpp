/*
 * Checks the login item, which is nothing but a desktop entry in the autostart folder: registering
 * writes it, unregistering removes it, and the status is read back from it. The fixture tests work
 * on real files and begin with the folder deleted, so they need a config location that holds
 * nothing worth keeping. The remaining tests feed strings to the quoting and parsing functions, or
 * build an item from awkward names and paths. Where a call returns an optional string, an empty
 * optional means success and a value is the reason for the failure.
 */
#include "Platform/Linux/LoginItems/XdgAutostartLoginItems.h"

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
        // Two removals, because removeRecursively does nothing for a plain file, and the test that
        // puts a file in the folder's place may stop before its own cleanup.
        QDir(autostartFolder()).removeRecursively();
        QFile::remove(autostartFolder());
    }
    static QString autostartFolder()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/autostart");
    }
    // A file that cannot be opened reads as empty, so a missing entry fails the content checks
    // instead of ending the run.
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The space in the path is deliberate: Exec has to quote it, while TryExec takes it as it is.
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
    // The line breaks on both sides pin a whole line. Without the first one, "Exec=" would also be
    // found inside "TryExec=".
    EXPECT_TRUE(contents.contains("\nType=Application\n"));
    EXPECT_TRUE(contents.contains("\nExec=\"/opt/Pellorin 2/bin/pellorin\"\n"));
    // A session skips the entry once the program is removed, instead of failing to start it at every login.
    EXPECT_TRUE(contents.contains("\nTryExec=/opt/Pellorin 2/bin/pellorin\n"));
    EXPECT_EQ(items.unregisterItem(), std::nullopt);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(items.status(), Status::notRegistered);
    EXPECT_EQ(items.unregisterItem(), std::nullopt) << "removing what is not there is no failure";
}

TEST_F(XdgAutostartTest, EntrySwitchedOffByTheDesktopCountsAsOffAndIsRewrittenWhenSwitchedOn)
{
    // Hidden=true is the common key; GNOME's Startup Applications writes its own and keeps the file.
    const QByteArray switchedOff[] = {
        "[Desktop Entry]\nType=Application\nExec=/old/pellorin\nHidden = true\n",
        "[Desktop Entry]\nType=Application\nExec=/old/pellorin\nX-GNOME-Autostart-enabled=false\n",
    };
    for (const QByteArray& entry : switchedOff) {
        // Needed in the first round, as SetUp removed the folder; in the second it exists already
        // and this changes nothing.
        QDir().mkpath(autostartFolder());
        QFile file(items.filePath());
        // Opening for writing truncates, so the second round does not inherit the entry rewritten
        // in the first.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(entry);
        // Closed before the status is asked for, as bytes still in the buffer would be invisible
        // to another reader of the file.
        file.close();
        EXPECT_EQ(items.status(), Status::notRegistered) << entry.constData();
        EXPECT_EQ(items.registerItem(), std::nullopt);
        EXPECT_EQ(items.status(), Status::enabled) << entry.constData();
        const QByteArray rewritten = read(items.filePath());
        // Switching on replaces the file as a whole: the old key is gone rather than set to false,
        // and the old program path does not survive.
        EXPECT_FALSE(rewritten.contains("Hidden")) << rewritten.constData();
        EXPECT_TRUE(rewritten.contains("\nX-GNOME-Autostart-enabled=true\n")) << rewritten.constData();
        EXPECT_FALSE(rewritten.contains("/old/pellorin")) << rewritten.constData();
    }
}

TEST_F(XdgAutostartTest, OversizedEntryReadsAsOffWithoutBeingReadWhole)
{
    QDir().mkpath(autostartFolder());
    QFile file(items.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nExec=/usr/bin/pellorin\n");
    // A mebibyte of '#' is just one long comment line, so the entry stays well formed and only its
    // size can make it read as off.
    file.write(QByteArray(1024 * 1024, '#'));
    file.close();
    EXPECT_EQ(items.status(), Status::notRegistered);
    // The size does not stand in the way of registering, which puts a normal entry in its place.
    EXPECT_EQ(items.registerItem(), std::nullopt);
    EXPECT_EQ(items.status(), Status::enabled);
}

TEST_F(XdgAutostartTest, AutostartFolderThatIsAFileFailsWithAReason)
{
    // Only the parent is made, so that the folder's own name is free for the plain file.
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

TEST(XdgAutostartEntryTest, SwitchedOffKeysOnlyCountInTheDesktopEntryGroup)
{
    using Items = Platform::XdgAutostartLoginItems;
    // Either key is enough, so Hidden=false does not outweigh the GNOME key. The keys count
    // neither in a later group nor behind a '#'. False says only that no key switches the entry
    // off, which is why empty contents give false too.
    const std::pair<const char*, bool> cases[] = {
        {"[Desktop Entry]\nHidden=true\n", true},
        {"[Desktop Entry]\nHidden=false\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", true},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled = false\n", true},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", false},
        {"[Desktop Entry]\nHidden=false\nX-GNOME-Autostart-enabled=false\n", true},
        {"[Desktop Entry]\nName=x\n[Desktop Action y]\nHidden=true\n", false},
        {"[Desktop Entry]\nName=x\n[Other]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\n# Hidden=true\n", false},
        {"", false},
    };
    for (const auto& [contents, off] : cases)
        EXPECT_EQ(Items::isSwitchedOff(contents), off) << contents;
}

TEST(XdgAutostartEntryTest, LineBreaksInThePathCannotAddKeys)
{
    // Both values carry a line break followed by a key that would switch the entry off if it
    // landed on a line of its own.
    Platform::XdgAutostartLoginItems items(
        QStringLiteral("pellorin"), QStringLiteral("Pellorin\nHidden=true"),
        QStringLiteral("/opt/a\nX-GNOME-Autostart-enabled=false/pellorin"));
    const QString contents = items.fileContents();
    EXPECT_FALSE(Platform::XdgAutostartLoginItems::isSwitchedOff(contents.toUtf8()))
        << contents.toStdString();
    // The break is written as a backslash and the letter n, so the rest of the path stays within
    // the TryExec line.
    EXPECT_TRUE(
        contents.contains(QStringLiteral("\nTryExec=/opt/a\\nX-GNOME-Autostart-enabled=false/pellorin\n")))
        << contents.toStdString();
}

TEST(XdgAutostartEntryTest, RelativeExecutableIsRefused)
{
    Platform::XdgAutostartLoginItems items(QStringLiteral("pellorin"), QStringLiteral("Pellorin"),
                                           QStringLiteral("pellorin"));
    EXPECT_TRUE(items.registerItem().has_value());
    // No fixture clears the folder for this test, so it relies on the earlier ones having left no
    // entry behind.
    EXPECT_FALSE(QFile::exists(items.filePath()));
}
