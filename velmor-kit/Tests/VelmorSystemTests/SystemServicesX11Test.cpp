#include "X11Peers.h"

#include "VelmorSystem/AppWindows.h"
#include "VelmorSystem/ScreenSelection.h"

#include "Platform/AppPresence/X11AppPresence.h"
#include "Platform/Permissions/X11PermissionServices.h"
#include "Platform/Screens/X11Screens.h"

#include "TestSupport/TestHelpers.h"
#include "TestSupport/XvfbSession.h"

#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Velmor;
using PellorinTest::waitUntil;
using Platform::PermissionServices;

namespace {
// Points DISPLAY elsewhere for the length of a scope; the Qt connection stays where it was.
class DisplayOverride {
public:
    explicit DisplayOverride(const QByteArray& display)
        : m_saved(qgetenv("DISPLAY"))
    {
        qputenv("DISPLAY", display);
    }
    ~DisplayOverride() { qputenv("DISPLAY", m_saved); }

private:
    QByteArray m_saved;
};

void expectAll(Platform::X11PermissionServices& services, bool granted)
{
    EXPECT_EQ(services.accessibilityTrusted(), granted);
    EXPECT_EQ(services.postEventAccess(), granted);
    EXPECT_EQ(services.listenEventAccess(), granted);
    EXPECT_EQ(services.screenCaptureAccess(), granted);
    const int expected = granted ? PermissionServices::authorized : PermissionServices::denied;
    EXPECT_EQ(services.microphoneAuthorization(), expected);
    EXPECT_EQ(services.speechRecognitionAuthorization(), expected);
    std::optional<bool> microphone;
    services.requestMicrophoneAccess([&](bool answer) { microphone = answer; });
    EXPECT_EQ(microphone, granted);
}
} // namespace

TEST(PermissionServicesX11Test, ServerWithXTestAndRecordGrantsEverything)
{
    Platform::X11PermissionServices services;
    expectAll(services, true);
    EXPECT_TRUE(services.requestPostEventAccess());
}

TEST(PermissionServicesX11Test, ServerWithoutXTestDeniesPostingOnly)
{
    // start() points DISPLAY at the new server; the override puts ours back at the end.
    DisplayOverride restore(qgetenv("DISPLAY"));
    PellorinTest::XvfbSession bare;
    ASSERT_TRUE(bare.start(false, {QStringLiteral("-extension"), QStringLiteral("XTEST")}))
        << bare.error().toStdString();
    Platform::X11PermissionServices services;
    EXPECT_FALSE(services.postEventAccess());
    EXPECT_FALSE(services.requestPostEventAccess());
    EXPECT_TRUE(services.accessibilityTrusted());
    EXPECT_TRUE(services.screenCaptureAccess());
}

TEST(PermissionServicesX11Test, NoServerDeniesEverything)
{
    DisplayOverride display(":4097");
    Platform::X11PermissionServices services;
    expectAll(services, false);
}

TEST(ScreensX11Test, FrontApplicationItsWindowsAndNoCompositor)
{
    Platform::X11Screens screens;
    ASSERT_EQ(screens.screens().size(), 1u);
    EXPECT_EQ(screens.screens().front().frame, QRect(0, 0, 1280, 800));
    EXPECT_FALSE(screens.compositorActive());

    QWidget window;
    window.setWindowTitle(QStringLiteral("front window"));
    window.setGeometry(700, 300, 400, 300);
    window.show();
    const auto id = static_cast<quint32>(window.winId());
    // A request made before the window manager has mapped the window may be dropped: ask until it holds.
    // The request comes as a pager's, which the window manager grants without weighing timestamps.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (X11Peers::activeWindow() == id)
                return true;
            X11Peers::xdotool({QStringLiteral("windowactivate"), QString::number(id)});
            return false;
        },
        15000));
    EXPECT_EQ(screens.frontmostApplicationPid(), static_cast<qint64>(::getpid()));
    const auto windows = screens.onScreenWindows();
    ASSERT_TRUE(windows.has_value());
    ASSERT_FALSE(windows->empty());
    const Platform::WindowInfo& front = windows->front();
    EXPECT_EQ(front.ownerPid, static_cast<qint64>(::getpid()));
    EXPECT_EQ(front.layer, 0);
    ASSERT_TRUE(front.bounds.has_value());
    EXPECT_EQ(*front.bounds, X11Peers::rootGeometry(id));

    EXPECT_EQ(ScreenSelection::withFrontmostWindow(screens)->frame, QRect(0, 0, 1280, 800));
}

TEST(ScreensX11Test, NoServerAnswersNothing)
{
    DisplayOverride display(":4097");
    Platform::X11Screens screens;
    EXPECT_EQ(screens.frontmostApplicationPid(), std::nullopt);
    EXPECT_EQ(screens.onScreenWindows(), std::nullopt);
    EXPECT_FALSE(screens.compositorActive());
}

TEST(AppPresenceX11Test, LastWindowClosedGivesTheFrontBackToThePreviousApplication)
{
    auto presence = std::make_shared<Platform::X11AppPresence>();
    AppWindows windows(*presence);
    auto other = X11Peers::startOtherApplication(QStringLiteral("pellorin-previous"));
    ASSERT_NE(other->window, 0u);

    QWidget settings;
    settings.setWindowTitle(QStringLiteral("Settings"));
    settings.resize(300, 200);
    (new QLineEdit(&settings))->setFocus();
    windows.show(&settings);
    const auto ours = static_cast<quint32>(settings.winId());
    ASSERT_TRUE(waitUntil([&] { return X11Peers::activeWindow() == ours; }));
    EXPECT_TRUE(presence->isActive());
    EXPECT_EQ(presence->activationPolicy(), Platform::ActivationPolicy::regular);
    EXPECT_EQ(presence->previousWindow(), other->window);
    ASSERT_TRUE(waitUntil([&] { return !windows.isActivating(); }));

    settings.close();
    ASSERT_TRUE(waitUntil([&] { return !windows.hasOpenWindows(); }));
    EXPECT_TRUE(waitUntil([&] { return X11Peers::activeWindow() == other->window; }));
    EXPECT_FALSE(presence->isActive());
    EXPECT_EQ(presence->activationPolicy(), Platform::ActivationPolicy::accessory);
}

TEST(AppPresenceX11Test, SteppingBackActivatesThePreviousWindowWhileOursStaysOpen)
{
    auto presence = std::make_shared<Platform::X11AppPresence>();
    AppWindows windows(*presence);
    auto other = X11Peers::startOtherApplication(QStringLiteral("pellorin-before"));
    ASSERT_NE(other->window, 0u);

    QWidget window;
    window.resize(300, 200);
    presence->setActivationPolicy(Platform::ActivationPolicy::regular);
    presence->makeKeyAndOrderFront(&window);
    presence->activate();
    const auto ours = static_cast<quint32>(window.winId());
    ASSERT_TRUE(waitUntil([&] { return X11Peers::activeWindow() == ours; }));

    presence->hide();
    EXPECT_TRUE(waitUntil([&] { return X11Peers::activeWindow() == other->window; }));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(presence->previousWindow(), 0u);

    // Our own window is never remembered as the one to go back to.
    presence->activate();
    ASSERT_TRUE(waitUntil([&] { return X11Peers::activeWindow() == ours; }));
    EXPECT_EQ(presence->previousWindow(), other->window);
    presence->activate();
    EXPECT_EQ(presence->previousWindow(), other->window);
}

TEST(AppPresenceX11Test, SteppingBackAgainAfterOurWindowCameForwardByItself)
{
    auto presence = std::make_shared<Platform::X11AppPresence>();
    auto other = X11Peers::startOtherApplication(QStringLiteral("pellorin-behind"));
    ASSERT_NE(other->window, 0u);

    QWidget window;
    window.resize(300, 200);
    presence->setActivationPolicy(Platform::ActivationPolicy::regular);
    presence->makeKeyAndOrderFront(&window);
    presence->activate();
    const auto ours = static_cast<quint32>(window.winId());
    ASSERT_TRUE(waitUntil([&] { return X11Peers::activeWindow() == ours; }));
    presence->hide();
    ASSERT_TRUE(waitUntil([&] { return X11Peers::activeWindow() == other->window; }));

    // The user brings our window forward (a click, the window manager's switcher): the program is not
    // asked. A paste that steps back now must still reach the other application, not our window.
    ASSERT_TRUE(X11Peers::xdotool({QStringLiteral("windowactivate"), QString::number(ours)}));
    ASSERT_TRUE(waitUntil([&] { return X11Peers::activeWindow() == ours && presence->isActive(); }));
    presence->hide();
    EXPECT_TRUE(waitUntil([&] { return X11Peers::activeWindow() == other->window; }));
}
