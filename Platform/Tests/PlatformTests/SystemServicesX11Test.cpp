/*
 * Checks what the X11 permission and screen services answer with a full server, with one lacking
 * XTEST and with none. The DISPLAY variable is the state these cases share: it selects the server,
 * so it is set before the service under test is made and put back when the test's scope ends.
 */
#include "Platform/X11/Permissions/X11PermissionServices.h"
#include "Platform/X11/Screens/X11Screens.h"

#include "TestSupport/XvfbSession.h"

#include <gtest/gtest.h>

#include <optional>

using Platform::PermissionServices;

namespace {
// Points DISPLAY elsewhere for the length of a scope; the Qt connection stays where it was.
class DisplayOverride {
public:
    explicit DisplayOverride(const QByteArray& display)
        : m_saved(qgetenv("DISPLAY"))
    {
        // The old value is already saved by the member initializer, which runs before this body.
        qputenv("DISPLAY", display);
    }
    ~DisplayOverride() { qputenv("DISPLAY", m_saved); }

private:
    QByteArray m_saved;
};

// Holds every permission to one answer, for the cases where all are granted or all denied.
void expectAll(Platform::X11PermissionServices& services, bool granted)
{
    EXPECT_EQ(services.accessibilityTrusted(), granted);
    EXPECT_EQ(services.postEventAccess(), granted);
    EXPECT_EQ(services.listenEventAccess(), granted);
    EXPECT_EQ(services.screenCaptureAccess(), granted);
    const int expected = granted ? PermissionServices::authorized : PermissionServices::denied;
    EXPECT_EQ(services.microphoneAuthorization(), expected);
    EXPECT_EQ(services.speechRecognitionAuthorization(), expected);
    // Starts empty so that a callback that never ran fails the comparison: an empty optional
    // equals neither true nor false. The answer has to arrive before the request returns, as
    // nothing here waits for it.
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
    // Declared after the override, so it is destroyed first and DISPLAY is restored last.
    PellorinTest::XvfbSession bare;
    ASSERT_TRUE(bare.start(false, {QStringLiteral("-extension"), QStringLiteral("XTEST")}))
        << bare.error().toStdString();
    Platform::X11PermissionServices services;
    EXPECT_FALSE(services.postEventAccess());
    EXPECT_FALSE(services.requestPostEventAccess());
    // Taking away XTEST alone must not turn these answers into denials.
    EXPECT_TRUE(services.accessibilityTrusted());
    EXPECT_TRUE(services.screenCaptureAccess());
}

TEST(PermissionServicesX11Test, NoServerDeniesEverything)
{
    // No server is expected at this display number, so connecting fails.
    DisplayOverride display(":4097");
    Platform::X11PermissionServices services;
    expectAll(services, false);
}

TEST(ScreensX11Test, NoServerAnswersNothing)
{
    DisplayOverride display(":4097");
    Platform::X11Screens screens;
    // With no server the answer is no value, which a caller can tell apart from an empty window
    // list; the compositor query returns a plain bool and can only say false.
    EXPECT_EQ(screens.frontmostApplicationPid(), std::nullopt);
    EXPECT_EQ(screens.onScreenWindows(), std::nullopt);
    EXPECT_FALSE(screens.compositorActive());
}
