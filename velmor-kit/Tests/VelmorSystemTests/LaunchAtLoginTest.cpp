/*
 * Exercises the start-at-login switch against a fake login items service, whose state and call
 * counters the cases set and read, and then against a real autostart entry on disk. The rule
 * throughout is that setEnabled answers the state the service ends up in, not whether the call
 * went through, so a pending approval or a failed registration reads as off. The fixture empties
 * the autostart folder before its case, because an entry on disk outlives the process that wrote
 * it.
 */
#include "FakePlatform.h"

#include "VelmorSystem/LaunchAtLogin.h"

#include "Platform/Linux/LoginItems/XdgAutostartLoginItems.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace Velmor;
using Status = Platform::LoginItems::Status;

namespace {
// Keeps only the messages with the login prefix, so other log lines cannot disturb a comparison.
QStringList warnings(const FakePlatform& platform)
{
    QStringList result;
    for (const auto& entry : platform.log->entries())
        if (entry.message.startsWith(QStringLiteral("Автозапуск: ")))
            result.append(entry.message);
    return result;
}
} // namespace

TEST(LaunchAtLoginTest, NoCallWhenTheStateAlreadyMatches)
{
    FakePlatform platform;
    platform.loginItems->current = Status::enabled;
    EXPECT_TRUE(LaunchAtLogin::setEnabled(*platform.loginItems, true));
    platform.loginItems->current = Status::notRegistered;
    EXPECT_FALSE(LaunchAtLogin::setEnabled(*platform.loginItems, false));
    // An entry the service cannot find already counts as off, so there is nothing to unregister.
    platform.loginItems->current = Status::notFound;
    EXPECT_FALSE(LaunchAtLogin::setEnabled(*platform.loginItems, false));
    EXPECT_EQ(platform.loginItems->registerCalls + platform.loginItems->unregisterCalls, 0);
}

TEST(LaunchAtLoginTest, SwitchesAndAnswersTheResultingState)
{
    FakePlatform platform;
    EXPECT_TRUE(LaunchAtLogin::setEnabled(*platform.loginItems, true));
    EXPECT_TRUE(LaunchAtLogin::isEnabled(*platform.loginItems));
    EXPECT_FALSE(LaunchAtLogin::setEnabled(*platform.loginItems, false));
    EXPECT_EQ(platform.loginItems->registerCalls, 1);
    EXPECT_EQ(platform.loginItems->unregisterCalls, 1);
    EXPECT_TRUE(warnings(platform).isEmpty());
}

TEST(LaunchAtLoginTest, RegistrationAwaitingApprovalAnswersOff)
{
    FakePlatform platform;
    // Registration goes through here but leaves the entry waiting for approval, and the switch
    // must not claim to be on before that.
    platform.loginItems->afterRegister = Status::requiresApproval;
    EXPECT_FALSE(LaunchAtLogin::setEnabled(*platform.loginItems, true));
    EXPECT_TRUE(LaunchAtLogin::needsApproval(*platform.loginItems));
}

TEST(LaunchAtLoginTest, FailureLogsOneWarningAndAnswersTheRealState)
{
    FakePlatform platform;
    platform.loginItems->registerError = QStringLiteral("denied");
    EXPECT_FALSE(LaunchAtLogin::setEnabled(*platform.loginItems, true));
    EXPECT_EQ(warnings(platform), QStringList{QStringLiteral("Автозапуск: denied")});
    // The whole log is counted, not just the prefixed lines, so the same failure logged again in
    // other words would show up.
    EXPECT_EQ(platform.log->entries().size(), 1u);
}

TEST(LaunchAtLoginTest, DefaultIsAppliedOncePerKey)
{
    FakePlatform platform;
    EXPECT_TRUE(
        LaunchAtLogin::applyDefaultOnce(*platform.loginItems, true, QStringLiteral("launchDefaultApplied")));
    EXPECT_EQ(platform.loginItems->registerCalls, 1);
    // Stands for the user switching it off after the default was applied. The same key must not
    // switch it on again, so the register count stays at 1.
    LaunchAtLogin::setEnabled(*platform.loginItems, false);
    EXPECT_FALSE(
        LaunchAtLogin::applyDefaultOnce(*platform.loginItems, true, QStringLiteral("launchDefaultApplied")));
    EXPECT_EQ(platform.loginItems->registerCalls, 1);

    // A default of off registers nothing but still uses up its key, which is why the next call
    // with true changes nothing.
    EXPECT_FALSE(LaunchAtLogin::applyDefaultOnce(*platform.loginItems, false, QStringLiteral("otherKey")));
    EXPECT_EQ(platform.loginItems->registerCalls, 1);
    EXPECT_FALSE(LaunchAtLogin::applyDefaultOnce(*platform.loginItems, true, QStringLiteral("otherKey")));
    EXPECT_EQ(platform.loginItems->registerCalls, 1);
}

// The autostart entry as the application hands it in, in the test's own configuration folder.
class LaunchAtLoginAutostartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(autostartFolder()).removeRecursively();
        // removeRecursively leaves a plain file at that path alone, so a file in the folder's
        // place has to go separately.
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
};

TEST_F(LaunchAtLoginAutostartTest, LaunchAtLoginThroughTheDefaultServiceWritesAndRemovesTheEntry)
{
    // What the application hands in: the autostart entry of its own binary.
    Platform::XdgAutostartLoginItems items(QStringLiteral("pellorin"), QStringLiteral("Pellorin"),
                                           QCoreApplication::applicationFilePath());
    const QString path = autostartFolder() + QStringLiteral("/pellorin.desktop");

    EXPECT_FALSE(LaunchAtLogin::isEnabled(items));
    EXPECT_TRUE(LaunchAtLogin::setEnabled(items, true));
    const QByteArray contents = read(path);
    const QString binary = QCoreApplication::applicationFilePath();
    ASSERT_TRUE(QFileInfo(binary).isAbsolute());
    // The newlines on both sides pin the whole line: a TryExec key or an extra argument after the
    // binary would not match.
    EXPECT_TRUE(contents.contains(
        "\nExec=" + Platform::XdgAutostartLoginItems::quotedExecArgument(binary).toUtf8() + "\n"))
        << contents.constData();
    EXPECT_TRUE(LaunchAtLogin::isEnabled(items));
    EXPECT_FALSE(LaunchAtLogin::needsApproval(items));

    EXPECT_FALSE(LaunchAtLogin::setEnabled(items, false));
    // Switching off deletes the entry instead of leaving a disabled one behind.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(LaunchAtLogin::isEnabled(items));
}
