#include "PellorinProcess.h"

#include "Platform/Wayland/Keyboard/WaylandKeyEventPoster.h"
#include "Platform/Wayland/Keyboard/WaylandKeymap.h"
#include "Platform/Wayland/WaylandConnection.h"
#include "TestSupport/PasteTargetWindow.h"
#include "TestSupport/TestHelpers.h"
#include "TestSupport/WlClipboard.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <gtest/gtest.h>

using namespace PellorinTest;

namespace {

// The real program under headless sway with no X server: it records wl-copy's copies and pastes the item
// chosen in its panel into a Wayland-native Qt window. Keys come from a virtual keyboard of the test's own.
class PanelWaylandTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(connection->isConnected());
        ASSERT_TRUE(keyboard.isAvailable());
        QDir().mkpath(QFileInfo(app.settingsPath()).path());
        {
            QSettings settings(app.settingsPath(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("hasCompletedOnboarding"), true);
        }
        ASSERT_TRUE(app.start()) << app.log().toStdString() << app.standardError().constData();
        // The launch ends with the hint that no tray runs, a toast, and this compositor gives each new window
        // the keyboard: the window to paste into comes after it, as a user's would.
        ASSERT_TRUE(app.waitForLog(QStringLiteral("No system tray is running"))) << app.log().toStdString();
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", "wayland");
        const bool started = target.start();
        qputenv("QT_QPA_PLATFORM", platform);
        ASSERT_TRUE(started);
        ASSERT_TRUE(waitUntil([&] { return connection->activeAppId().has_value(); }));
        targetAppId = *connection->activeAppId();
    }

    void press(uint32_t keysym, bool withControl = false)
    {
        const std::optional<Platform::KeyCode> key = keymap.keyFor(keysym);
        const std::optional<Platform::KeyCode> control = keyboard.controlKeyCode();
        ASSERT_TRUE(key && control);
        if (withControl)
            keyboard.postKey(*control, true);
        keyboard.postKey(*key, true);
        keyboard.postKey(*key, false);
        if (withControl)
            keyboard.postKey(*control, false);
        keyboard.flush();
        // Each key is resolved against what the one before left behind.
        waitUntil([] { return false; }, 250);
    }

    std::shared_ptr<Platform::WaylandConnection> connection = std::make_shared<Platform::WaylandConnection>();
    Platform::WaylandKeyEventPoster keyboard{connection};
    Platform::WaylandKeymap keymap;
    PellorinProcess app;
    PasteTargetWindow target;
    QString targetAppId;
};

} // namespace

TEST_F(PanelWaylandTest, CopiesAreRecordedAndTheItemChosenInThePanelIsPastedIntoAWaylandWindow)
{
    EXPECT_TRUE(app.log().contains(QStringLiteral("Window system: Wayland"))) << app.log().toStdString();
    for (const QByteArray text : {"alpha", "beta", "gamma"}) {
        ASSERT_TRUE(wlCopy(text));
        ASSERT_TRUE(waitUntil([&] { return app.storedTexts().contains(QString::fromUtf8(text)); }, 10000))
            << app.log().toStdString();
    }

    // The desktop's shortcut line runs this: the running program shows its panel, which the compositor
    // activates.
    QProcess toggle;
    toggle.setProcessEnvironment(app.environment());
    toggle.start(PellorinProcess::binaryPath(), {QStringLiteral("pellorin://toggle")});
    ASSERT_TRUE(toggle.waitForFinished(15000));
    ASSERT_EQ(toggle.exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return connection->activeAppId() == QStringLiteral("pellorin"); }, 10000))
        << connection->activeAppId().value_or(QStringLiteral("none")).toStdString();

    press(XKB_KEY_Right);
    press(XKB_KEY_Return);
    ASSERT_TRUE(target.waitForText(QStringLiteral("beta"), 10000)) << target.text().toStdString() << "\n"
                                                                   << app.log().toStdString();
    EXPECT_EQ(connection->activeAppId(), targetAppId) << "the window in front has the keyboard again";
}
