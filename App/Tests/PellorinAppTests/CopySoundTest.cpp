/*
 * Checks how the copy sound is listed, titled and played, then how access to the pasteboard is
 * watched and explained. The sound tests build a theme of empty files in a temporary folder and
 * give CopySound a fake player that records path and volume, so nothing is heard. The permission
 * test feeds PasteboardPermission from local variables through lambdas, which lets it change the
 * system's answer between steps. One test reads the installed sound themes instead and is skipped
 * where there are none.
 */
#include "Platform/Fake/Sound/FakeSoundPlayer.h"
#include "Support/CopySound.h"
#include "Support/PasteboardPermission.h"
#include "Support/PermissionExplanation.h"

#include "TestSupport/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Pellorin;
using Status = PasteboardAccess::Status;

namespace {

// Empty files are enough: sounds are found by file name, and the fake player records the path
// without reading it.
void touch(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

} // namespace

TEST(CopySoundTest, NamesAreTheThemesShortEventSoundsInTheOrderOfTheirTitles)
{
    QTemporaryDir dir;
    const QString theme = dir.path() + QStringLiteral("/stereo");
    QDir().mkpath(theme);
    // Ten files leave four names. The two bell files become one entry, and the result follows the
    // titles Attention, Bell, Message, Pop rather than the file names, which would put
    // window-attention last.
    for (const char* name : {"message.oga", "bell.oga", "Zed.ogg", "complete.disabled.oga", ".hidden.oga",
                             "bell.wav", "message-new-instant.oga", "phone-incoming-call.oga",
                             "audio-channel-front-left.oga", "window-attention.oga"})
        touch(theme + u'/' + QLatin1String(name));
    auto player = std::make_shared<Platform::FakeSoundPlayer>();
    // The folder that does not exist comes first, so the search has to go on past it to reach the
    // theme.
    CopySound sound(player, {dir.path() + QStringLiteral("/missing"), theme});
    // Stored under the theme's names, "Pop" for the instant-message sound; ring tones and speaker tests
    // are no copy sounds; one entry per sound whatever formats the theme ships it in.
    EXPECT_EQ(sound.names(), (QStringList{QStringLiteral("window-attention"), QStringLiteral("bell"),
                                          QStringLiteral("message"), CopySound::defaultName}));

    // Even with no theme at all the default name is offered, so the list is not empty.
    CopySound empty(player, {dir.path() + QStringLiteral("/missing")});
    EXPECT_EQ(empty.names(), QStringList{CopySound::defaultName});
}

TEST(CopySoundTest, TitlesAreReadableNamesAlsoForNamesStoredBefore)
{
    // The "window-" prefix is dropped, but "phone-incoming-call" keeps all its words. A name with
    // no words in it, such as "-", comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"Pop", "Pop"},
        {"camera-shutter", "Camera Shutter"},
        {"window-attention", "Attention"},
        {"phone-incoming-call", "Phone Incoming Call"},
        {"bell", "Bell"},
        {"-", "-"},
        {"", ""},
    };
    for (const auto& [name, title] : cases)
        EXPECT_EQ(CopySound::title(QString::fromUtf8(name)), QString::fromUtf8(title)) << name;
}

TEST(CopySoundTest, PlaysByNameAtTheCopyVolumeAndPopIsTheThemesInstantMessage)
{
    QTemporaryDir dir;
    touch(dir.path() + QStringLiteral("/message-new-instant.oga"));
    touch(dir.path() + QStringLiteral("/bell.oga"));
    auto player = std::make_shared<Platform::FakeSoundPlayer>();
    CopySound sound(player, {dir.path()});

    sound.play(QStringLiteral("bell"));
    sound.play(QStringLiteral("bell"));
    sound.play(CopySound::defaultName);
    // An unknown name and an empty one play nothing, so the five calls leave three records.
    sound.play(QStringLiteral("no-such-sound"));
    sound.play(QString());
    const QList<std::pair<QString, double>> expected{
        {dir.path() + QStringLiteral("/bell.oga"), 0.4},
        {dir.path() + QStringLiteral("/bell.oga"), 0.4},
        {dir.path() + QStringLiteral("/message-new-instant.oga"), 0.4},
    };
    EXPECT_EQ(player->played, expected);

    // A sound that appears later is found then: a miss is not remembered.
    touch(dir.path() + QStringLiteral("/no-such-sound.oga"));
    // Uses the same CopySound as the failed attempt, so a remembered miss would keep the count at
    // 3 instead of 4.
    sound.play(QStringLiteral("no-such-sound"));
    EXPECT_EQ(player->played.size(), 4);
}

TEST(CopySoundTest, TheInstalledThemeOffersReadableShortSoundsWithTheDefaultAmongThem)
{
    const QStringList folders = CopySound::themeFolders();
    if (folders.isEmpty())
        GTEST_SKIP() << "no freedesktop sound theme installed";
    CopySound sound(std::make_shared<Platform::FakeSoundPlayer>());
    EXPECT_TRUE(sound.names().contains(CopySound::defaultName));
    EXPECT_LE(sound.names().size(), 20) << "a menu that fits a 1280x800 screen";
    for (const QString& name : sound.names())
        EXPECT_FALSE(CopySound::title(name).contains(u'-')) << name.toStdString();
}

TEST(PasteboardPermissionTest, TheWatchEndsWhenAccessIsAllowedOrAfterItsChecks)
{
    // The lambdas below hold references to these variables, so they are declared before the
    // permission object and outlive it.
    Status system = Status::notDetermined;
    int openedPages = 0;
    // The last argument is the time between two checks, kept at 2 ms so that a full watch ends
    // quickly.
    PasteboardPermission permission([&] { return system; }, [&] { ++openedPages; }, nullptr,
                                    std::chrono::milliseconds(2));
    int changes = 0;
    QObject::connect(&permission, &PasteboardPermission::statusChanged, [&] { ++changes; });
    EXPECT_EQ(permission.status(), Status::notDetermined);

    // Asked each time: that is no answer yet, so the watch runs all its checks.
    system = Status::askEachTime;
    permission.openSettings();
    EXPECT_EQ(openedPages, 1);
    EXPECT_TRUE(PellorinTest::waitUntil([&] { return !permission.isPolling(); }, 20000));
    EXPECT_EQ(permission.checks(), PasteboardPermission::pollChecks);
    EXPECT_EQ(permission.status(), Status::askEachTime);
    // Many checks saw the same status, but the signal came once, for the step from notDetermined
    // to askEachTime.
    EXPECT_EQ(changes, 1);

    // Opened twice: one watch, counted from the second call; it ends at the first check that finds access.
    permission.openSettings();
    permission.openSettings();
    EXPECT_EQ(openedPages, 3);
    system = Status::allowed;
    EXPECT_TRUE(PellorinTest::waitUntil([&] { return !permission.isPolling(); }, 20000));
    EXPECT_EQ(permission.status(), Status::allowed);
    // The checks of the watch that ran out earlier must not be counted here.
    EXPECT_LE(permission.checks(), 2);
    EXPECT_EQ(changes, 2);

    system = Status::denied;
    permission.refresh();
    // The second refresh finds the same status and must stay silent, so the count goes from 2 to 3
    // and no further.
    permission.refresh();
    EXPECT_EQ(permission.status(), Status::denied);
    EXPECT_EQ(changes, 3);

    // Coming back to the application reads the setting again; other state changes don't.
    system = Status::allowed;
    // Emits the application's signal directly, so no window has to gain or lose focus. The system
    // already answers allowed at this point, so a status still denied shows that going inactive
    // did not read it.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(permission.status(), Status::denied);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(permission.status(), Status::allowed);
}

TEST(PasteboardPermissionTest, ExplanationsNameTheLinuxPasteKey)
{
    EXPECT_EQ(
        permissionExplanation(Velmor::SystemPermission::postEvents),
        QStringLiteral("To paste into other apps. Without it, items are only copied and you press Ctrl+V "
                       "yourself."));
    EXPECT_EQ(permissionExplanation(Velmor::SystemPermission::inputMonitoring),
              QStringLiteral("Optional. Paste Stack notices each Ctrl+V and gets the next item ready."));
    EXPECT_TRUE(permissionExplanation(Velmor::SystemPermission::accessibility).isEmpty());
}
