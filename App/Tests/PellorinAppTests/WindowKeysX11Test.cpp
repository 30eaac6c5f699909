#include "AppDelegate.h"
#include "Composition/AppShell.h"
#include "Support/AppSettings.h"
#include "FakeAppEnvironment.h"
#include "Composition/MenuBarMenu.h"
#include "Settings/SettingsSection.h"
#include "Settings/ShortcutRecorder.h"
#include "VelmorSettingsUI/SettingsNavigation.h"
#include "Platform/Fake/Pasteboard/FakePasteboard.h"
#include "Platform/Fake/Workspace/FakeWorkspace.h"
#include "Windows/WindowManager.h"

#include "VelmorChangelog/WhatsNew.h"

#include "TestSupport/TestHelpers.h"
#include "TestSupport/X11Peers.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Pellorin;
using PellorinTest::waitUntil;

namespace {

// Real key presses, sent by xdotool through the X server to whichever window has the focus, as a user's
// would be: the windows must take them without a dialog's built-in key handling.
class WindowKeysX11Test : public testing::Test {
protected:
    void SetUp() override
    {
        AppModel::Environment environment = PellorinTest::fakeAppEnvironment(platform);
        environment.settingsFile = dir.path() + QStringLiteral("/config/Pellorin.conf");
        environment.dataDirectory = dir.path() + QStringLiteral("/data/Pellorin");
        environment.pasteboard = std::make_shared<Platform::FakePasteboard>();
        environment.workspace = std::make_shared<Platform::FakeWorkspace>();
        environment.alert = [](const QString&, const QString&) {};
        environment.toast = [](const QString&, const QString&, bool) {};
        environment.beep = [] {};
        delegate =
            std::make_unique<AppDelegate>(PellorinTest::fakeProgramParts(platform, std::move(environment)));
        delegate->model().settings().setHasCompletedOnboarding(true);
    }

    void TearDown() override
    {
        if (QWidget* notes = Velmor::WhatsNew::window())
            notes->close();
        delegate.reset();
        QCoreApplication::processEvents();
    }

    // Waits until the window has the keyboard, then presses the keys.
    static void press(QWidget* window, const QString& keys)
    {
        ASSERT_TRUE(X11Peers::activateUntilActive(quint32(window->winId())));
        ASSERT_TRUE(waitUntil([window] { return QApplication::activeWindow() == window; }, 10000));
        ASSERT_TRUE(X11Peers::xdotool({QStringLiteral("key"), keys}));
    }

    // A window closed by its keys may be deleted while the wait lets events run.
    static bool closes(QWidget* window)
    {
        return waitUntil([window = QPointer(window)] { return !window || !window->isVisible(); }, 10000);
    }

    QAction* menuItem(const QString& title)
    {
        for (QAction* action : delegate->menu().menu().actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }

    PellorinTest::FakePlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

TEST_F(WindowKeysX11Test, WhatsNewFromTheMenuClosesOnReturnEscapeAndCtrlW)
{
    for (const char* keys : {"Return", "KP_Enter", "Escape", "ctrl+w"}) {
        SCOPED_TRACE(keys);
        QAction* item = menuItem(QStringLiteral("What's New…"));
        ASSERT_NE(item, nullptr);
        item->trigger();
        QWidget* window = Velmor::WhatsNew::window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(waitUntil([window] { return window->isVisible(); }));
        // The history as shipped fits the window's first size: nothing to scroll.
        auto* releases = window->findChild<QScrollArea*>(QStringLiteral("releases"));
        ASSERT_NE(releases, nullptr);
        EXPECT_TRUE(waitUntil([releases] { return releases->verticalScrollBar()->maximum() == 0; }))
            << releases->verticalScrollBar()->maximum();
        press(window, QString::fromLatin1(keys));
        EXPECT_TRUE(closes(window));
    }
}

TEST_F(WindowKeysX11Test, CtrlWAndEscapeCloseTheSettingsAndTheTourCtrlWTheEditor)
{
    WindowManager& windows = delegate->shell().windows();
    for (const char* keys : {"ctrl+w", "Escape"}) {
        SCOPED_TRACE(keys);
        windows.showSettings();
        QWidget* settings = windows.settingsWindow();
        ASSERT_NE(settings, nullptr);
        press(settings, QString::fromLatin1(keys));
        EXPECT_TRUE(closes(settings));
        EXPECT_TRUE(waitUntil([&windows] { return windows.settingsWindow() == nullptr; }));

        windows.showOnboarding(false, true);
        QWidget* tour = windows.onboardingWindow();
        ASSERT_NE(tour, nullptr);
        press(tour, QString::fromLatin1(keys));
        EXPECT_TRUE(closes(tour));
        EXPECT_TRUE(waitUntil([&windows] { return windows.onboardingWindow() == nullptr; }));
    }

    windows.showTextEditor(std::nullopt, std::nullopt, true);
    QWidget* editor = windows.editorWindow();
    ASSERT_NE(editor, nullptr);
    // The text area has the focus and still lets Ctrl+W through to the window.
    press(editor, QStringLiteral("ctrl+w"));
    EXPECT_TRUE(waitUntil([&windows] { return windows.editorWindow() == nullptr; }, 10000));
}

// Escape while a shortcut is being recorded cancels the recording and leaves the window open; the next one
// closes it.
TEST_F(WindowKeysX11Test, EscapeWhileRecordingAShortcutCancelsTheRecordingOnly)
{
    WindowManager& windows = delegate->shell().windows();
    windows.settingsNavigation().go(SettingsSections::rawValue(SettingsSection::shortcuts));
    windows.showSettings();
    QWidget* settings = windows.settingsWindow();
    ASSERT_NE(settings, nullptr);
    ShortcutRecorder* recorder = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (recorder = settings->findChild<ShortcutRecorder*>()) != nullptr; }));
    ASSERT_TRUE(X11Peers::activateUntilActive(quint32(settings->winId())));
    ASSERT_TRUE(waitUntil([settings] { return QApplication::activeWindow() == settings; }, 10000));
    recorder->setFocus();
    recorder->startRecording();
    ASSERT_TRUE(recorder->isRecording());
    ASSERT_TRUE(X11Peers::xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(waitUntil([recorder] { return !recorder->isRecording(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(settings->isVisible());
    press(settings, QStringLiteral("Escape"));
    EXPECT_TRUE(closes(settings));
}
