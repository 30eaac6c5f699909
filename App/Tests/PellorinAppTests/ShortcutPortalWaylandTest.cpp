#include "PellorinProcess.h"

#include "Platform/Wayland/WaylandConnection.h"
#include "TestSupport/PasteTargetWindow.h"
#include "TestSupport/PortalStandIn.h"
#include "TestSupport/PrivateBus.h"
#include "TestSupport/TestHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

using namespace PellorinTest;

// The real program under headless sway, with a stand-in for the desktop's shortcut portal on a private
// session bus: it binds both shortcuts there, and the portal's Activated shows and hides the panel.
TEST(ShortcutPortalWaylandTest, TheShortcutThePortalFiresShowsAndHidesThePanel)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    PortalStandIn portal({});
    ASSERT_TRUE(portal.serve(bus.connect(QStringLiteral("portal"))));

    auto connection = std::make_shared<Platform::WaylandConnection>();
    ASSERT_TRUE(connection->isConnected());
    PasteTargetWindow target;
    // The variable is switched to wayland just while the target window starts, then put back for
    // this process.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "wayland");
    const bool targetStarted = target.start();
    qputenv("QT_QPA_PLATFORM", platform);
    ASSERT_TRUE(targetStarted);
    ASSERT_TRUE(waitUntil([&] { return connection->activeAppId().has_value(); }));
    const QString targetAppId = *connection->activeAppId();

    PellorinProcess app;
    QDir().mkpath(QFileInfo(app.settingsPath()).path());
    {
        // The inner scope destroys the QSettings object, which writes the file out before the
        // program reads it.
        QSettings settings(app.settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("hasCompletedOnboarding"), true);
    }
    // Only the program's start sees the private bus address; the old one is restored before any
    // assertion can leave the test.
    const QByteArray sessionBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toLocal8Bit());
    const bool started = app.start();
    qputenv("DBUS_SESSION_BUS_ADDRESS", sessionBus);
    ASSERT_TRUE(started) << app.log().toStdString() << app.standardError().constData();

    ASSERT_TRUE(waitUntil([&] { return !portal.binds().isEmpty(); }, 10000)) << app.log().toStdString();
    QStringList bound;
    for (const Platform::PortalShortcut& shortcut : portal.binds().constLast().shortcuts)
        bound << shortcut.id;
    // Sorted because the order in which the shortcuts are bound does not matter here.
    bound.sort();
    EXPECT_EQ(bound, (QStringList{QStringLiteral("togglePanel"), QStringLiteral("togglePasteStack")}));

    portal.activate(QStringLiteral("togglePanel"));
    ASSERT_TRUE(waitUntil([&] { return connection->activeAppId() == QStringLiteral("pellorin"); }, 10000))
        << connection->activeAppId().value_or(QStringLiteral("none")).toStdString() << "\n"
        << app.log().toStdString();
    // The same shortcut fired again hides the panel, so the focus must go back to the target's id
    // noted above.
    portal.activate(QStringLiteral("togglePanel"));
    EXPECT_TRUE(waitUntil([&] { return connection->activeAppId() == targetAppId; }, 10000))
        << connection->activeAppId().value_or(QStringLiteral("none")).toStdString();
    EXPECT_FALSE(app.log().contains(QStringLiteral("is not bound"))) << app.log().toStdString();
}
