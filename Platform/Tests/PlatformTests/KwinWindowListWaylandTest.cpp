/*
 * Runs a KWin compositor of its own and checks which application the workspace names as the one in
 * front while real windows open and close on it. The fixture first starts KWin, then connects to
 * its socket, then builds the workspace on that connection. Whether KWin grants its window list
 * decides the outcome: with it the front application follows the activated window, without it none
 * is known.
 */
#include "Platform/Wayland/WaylandConnection.h"
#include "Platform/Wayland/Workspace/WaylandWorkspace.h"
#include "TestSupport/DropTargetWindow.h"
#include "TestSupport/KwinSession.h"
#include "TestSupport/PasteTargetWindow.h"
#include "TestSupport/TestHelpers.h"

#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace PellorinTest;

namespace {

// The application in front on KWin, which offers no wlroots toplevel list: its own window list, which it
// offers only to a program whose desktop file asks for it by the program's path.
class KwinWindowListTest : public testing::Test {
protected:
    // When trusted, KWin is given the resolved path of the running test binary, since that is the
    // program which will ask for the list. The assertions return from this helper alone, so after
    // a failure the pointers may still be null.
    void startKwin(bool trusted)
    {
        ASSERT_TRUE(
            kwin.start(trusted ? QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath() : QString()))
            << kwin.error().toStdString();
        connection = std::make_shared<Platform::WaylandConnection>(kwin.socketPath());
        ASSERT_TRUE(connection->isConnected()) << connection->error().toStdString();
        workspace = std::make_unique<Platform::WaylandWorkspace>(connection, nullptr);
    }

    // Starts a Wayland-native Qt window on KWin rather than on the test process's sway.
    template <typename Start>
    bool onKwin(Start start)
    {
        // The window's process inherits these variables, so they point to KWin just while it
        // starts and then go back to the test's own values.
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        const QByteArray display = qgetenv("WAYLAND_DISPLAY");
        qputenv("QT_QPA_PLATFORM", "wayland");
        qputenv("WAYLAND_DISPLAY", kwin.socketPath().toLocal8Bit());
        const bool started = start();
        qputenv("QT_QPA_PLATFORM", platform);
        qputenv("WAYLAND_DISPLAY", display);
        return started;
    }

    // Two kinds of absence become one: no application in front, and an application without an
    // identifier, both give nullopt.
    std::optional<QString> front()
    {
        const std::optional<Platform::RunningApplication> application = workspace->frontmostApplication();
        return application ? application->bundleIdentifier : std::nullopt;
    }

    // Members are destroyed in reverse order, so the workspace and this fixture's hold on the
    // connection go before the compositor they talk to.
    KwinSession kwin;
    std::shared_ptr<Platform::WaylandConnection> connection;
    std::unique_ptr<Platform::WaylandWorkspace> workspace;
};

} // namespace

TEST_F(KwinWindowListTest, TheActivatedWindowsApplicationIdFollowsKwinsWindowList)
{
    startKwin(true);
    ASSERT_TRUE(connection->tracksToplevels());
    // No window has been opened yet, so the list is available but names nobody.
    EXPECT_EQ(front(), std::nullopt);

    PasteTargetWindow paste;
    ASSERT_TRUE(onKwin([&] { return paste.start(); })) << kwin.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return front() == QStringLiteral("pellorin-paste-target"); }))
        << front().value_or(QStringLiteral("(none)")).toStdString();

    {
        // Lives in this block alone, so that leaving it closes the front window while the paste
        // window stays open.
        DropTargetWindow drop;
        ASSERT_TRUE(onKwin([&] { return drop.start(QRect(100, 100, 200, 150)); }));
        ASSERT_TRUE(waitUntil([&] { return front() == QStringLiteral("pellorin-drop-target"); }))
            << front().value_or(QStringLiteral("(none)")).toStdString();
    }
    // The window in front closed: it is never named again, whichever KWin activates next.
    ASSERT_TRUE(waitUntil([&] { return front() != QStringLiteral("pellorin-drop-target"); }));
    EXPECT_TRUE(waitUntil([&] { return front() == QStringLiteral("pellorin-paste-target"); }))
        << front().value_or(QStringLiteral("(none)")).toStdString();
}

TEST_F(KwinWindowListTest, AProgramKwinDoesNotGrantTheWindowListKnowsNoFrontApplication)
{
    startKwin(false);
    EXPECT_FALSE(connection->tracksToplevels());
    PasteTargetWindow paste;
    ASSERT_TRUE(onKwin([&] { return paste.start(); })) << kwin.log().toStdString();
    // An absence cannot be waited for, so the window gets a moment in which a wrong answer could
    // show up.
    QThread::msleep(300);
    EXPECT_EQ(workspace->frontmostApplication(), std::nullopt);
}
