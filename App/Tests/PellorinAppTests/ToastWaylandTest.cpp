/*
 * Starts the real program beside a window that has the keyboard and checks where its launch toast
 * goes and that the keyboard stays put. The setup brings up the window, notes its app id and
 * prepares the settings; the test then starts the program on the private bus and watches the
 * active app id. A notification server has to be on that bus before the program starts, since its
 * presence decides between a desktop notification and a line in the log.
 */
#include "PellorinProcess.h"

#include "Platform/Wayland/WaylandConnection.h"
#include "TestSupport/NotificationStandIn.h"
#include "TestSupport/PasteTargetWindow.h"
#include "TestSupport/PrivateBus.h"
#include "TestSupport/TestHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

using namespace PellorinTest;

namespace {

// The real program under headless sway, started while a Wayland window of the test's own has the
// keyboard, on a private session bus with or without a notification server. Its launch shows a toast:
// no tray runs on that bus.
class ToastWaylandTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty());
        ASSERT_TRUE(connection->isConnected());
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", "wayland");
        const bool started = target.start();
        // Put back before the result is checked, so that a failed start does not leave the changed
        // platform to later tests.
        qputenv("QT_QPA_PLATFORM", platform);
        ASSERT_TRUE(started);
        ASSERT_TRUE(waitUntil([&] { return connection->activeAppId().has_value(); }));
        // The program is not running yet, so the active window is the test's own.
        targetAppId = *connection->activeAppId();
        // The program has not run with this path, so the folder may be missing.
        QDir().mkpath(QFileInfo(app.settingsPath()).path());
        QSettings settings(app.settingsPath(), QSettings::IniFormat);
        // Reaches the file when `settings` is destroyed at the end of the setup, and so before a
        // test starts the program.
        settings.setValue(QStringLiteral("hasCompletedOnboarding"), true);
    }

    bool startApp()
    {
        // The bus address is changed just for the start, so the program gets the private bus and
        // the test's own environment is as before.
        const QByteArray sessionBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toLocal8Bit());
        const bool started = app.start();
        qputenv("DBUS_SESSION_BUS_ADDRESS", sessionBus);
        return started;
    }

    // Whether the keyboard left the test's window within the time a toast shows.
    bool focusMoved()
    {
        // No active window at all counts as moved too. A false result takes the full three
        // seconds, as only then is it known that nothing changed.
        return waitUntil([&] { return connection->activeAppId() != targetAppId; }, 3000);
    }

    // Members are destroyed in reverse order, so the program goes first and the bus it was started
    // on goes last.
    PrivateBus bus;
    std::shared_ptr<Platform::WaylandConnection> connection = std::make_shared<Platform::WaylandConnection>();
    PasteTargetWindow target;
    QString targetAppId;
    PellorinProcess app;
};

} // namespace

TEST_F(ToastWaylandTest, AToastIsADesktopNotificationAndTheWindowInFrontKeepsTheKeyboard)
{
    NotificationStandIn server;
    ASSERT_TRUE(server.serve(bus.connect(QStringLiteral("notifications"))));
    ASSERT_TRUE(startApp()) << app.log().toStdString() << app.standardError().constData();
    ASSERT_TRUE(waitUntil([&] { return !server.notifications().isEmpty(); }, 10000))
        << app.log().toStdString();
    const NotificationStandIn::Notification toast = server.notifications().constFirst();
    EXPECT_TRUE(toast.summary.startsWith(QStringLiteral("Pellorin is running")))
        << toast.summary.toStdString();
    EXPECT_EQ(toast.appName, QStringLiteral("Pellorin"));
    EXPECT_TRUE(toast.hints.value(QStringLiteral("transient")).toBool());
    // Above zero rules out both 0, a notification that never expires, and -1, which leaves the
    // time to the server.
    EXPECT_GT(toast.expireTimeout, 0);
    // Asked after the notification has arrived, so the three seconds cover the time in which it
    // shows.
    EXPECT_FALSE(focusMoved()) << connection->activeAppId().value_or(QStringLiteral("none")).toStdString();
    EXPECT_FALSE(app.log().contains(QStringLiteral("Toast not shown"))) << app.log().toStdString();
}

TEST_F(ToastWaylandTest, WithoutANotificationServerTheToastGoesToTheLogAndTakesNoKeyboard)
{
    ASSERT_TRUE(startApp()) << app.log().toStdString() << app.standardError().constData();
    // Waiting for this line makes sure that the toast has been attempted before the keyboard is
    // watched.
    ASSERT_TRUE(app.waitForLog(QStringLiteral("Toast not shown"))) << app.log().toStdString();
    EXPECT_TRUE(app.log().contains(QStringLiteral("Pellorin is running"))) << app.log().toStdString();
    EXPECT_FALSE(focusMoved()) << connection->activeAppId().value_or(QStringLiteral("none")).toStdString();
}
