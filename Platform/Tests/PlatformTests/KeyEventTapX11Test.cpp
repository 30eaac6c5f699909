/*
 * Drives the X11 record tap with real key events from xdotool and compares what it emits with
 * exact key codes, repeat flags and modifiers. A recorder connected to the tap before it starts
 * collects the presses and counts the disabled signals. The later tests cover the tap's life:
 * stopping and restarting, losing its server, and a server that lacks the RECORD extension.
 */
#include "Platform/X11/Keyboard/X11RecordKeyEventTap.h"

#include "TestSupport/TestHelpers.h"
#include "TestSupport/XvfbSession.h"

#include <gtest/gtest.h>

using namespace PellorinTest;
using Platform::KeyModifier;
using Platform::KeyPress;

namespace {

// A failed assertion returns from this helper alone: the calling test is marked as failed but
// carries on with its next line.
void xdotool(const QStringList& arguments)
{
    const ProcessResult result = runProcess(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(result.finished && result.exitCode == 0) << result.standardError.constData();
}

// The connected lambdas hold this object's address, so a recorder must stay where it was built
// while the tap can still emit.
struct Recorder {
    explicit Recorder(Platform::KeyEventTap& tap)
    {
        QObject::connect(&tap, &Platform::KeyEventTap::keyPressed,
                         [this](const KeyPress& p) { presses.push_back(p); });
        QObject::connect(&tap, &Platform::KeyEventTap::disabled, [this] { ++disabled; });
    }
    std::vector<KeyPress> presses;
    int disabled = 0;
};

} // namespace

TEST(X11RecordKeyEventTapTest, SeesPressesWithTheirModifiers)
{
    Platform::X11RecordKeyEventTap tap;
    Recorder recorder(tap);
    ASSERT_TRUE(tap.start());
    // Starting a running tap succeeds again, and the exact comparison below shows that it does not
    // report presses twice.
    EXPECT_TRUE(tap.start());
    EXPECT_TRUE(tap.isRunning());

    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v"), QStringLiteral("shift+super+a"),
             QStringLiteral("x")});
    ASSERT_TRUE(waitUntil([&] { return recorder.presses.size() >= 6; }));
    // The three chords make six presses: 37 and 55 for ctrl+v, then 50, 133 and 38 for
    // shift+super+a, then 53 for x. Modifiers build up along a chord, so 133 carries Shift and 38
    // carries Shift and Super, and they are gone again for x.
    const std::vector<KeyPress> expected{
        {37, false, {}},
        {55, false, KeyModifier::Control},
        {50, false, {}},
        {133, false, KeyModifier::Shift},
        {38, false, KeyModifier::Shift | KeyModifier::Super},
        {53, false, {}},
    };
    EXPECT_EQ(recorder.presses, expected);
    tap.stop();
    EXPECT_FALSE(tap.isRunning());
    // A stop that was asked for does not count as the tap being disabled.
    EXPECT_EQ(recorder.disabled, 0);
}

TEST(X11RecordKeyEventTapTest, HeldKeyRepeatsAreMarked)
{
    Platform::X11RecordKeyEventTap tap;
    Recorder recorder(tap);
    ASSERT_TRUE(tap.start());
    xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+v")});
    // The server repeats the held key; wait for a few repeats before letting go.
    const bool repeated = waitUntil([&] { return recorder.presses.size() >= 4; });
    // The keys are released before the wait is judged, so a failure cannot leave them repeating
    // into the next test.
    xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+v")});
    ASSERT_TRUE(repeated);
    // Entry 0 is the press of Control and entry 1 the first press of v. The repeats start at index
    // 2 and differ from it in the flag alone.
    EXPECT_EQ(recorder.presses[1], (KeyPress{55, false, KeyModifier::Control}));
    for (size_t i = 2; i < recorder.presses.size(); ++i)
        EXPECT_EQ(recorder.presses[i], (KeyPress{55, true, KeyModifier::Control})) << i;
}

TEST(X11RecordKeyEventTapTest, StopThenStartAgain)
{
    Platform::X11RecordKeyEventTap tap;
    Recorder recorder(tap);
    ASSERT_TRUE(tap.start());
    tap.stop();
    // A second stop in a row must do no harm and must not prevent the restart below.
    tap.stop();
    xdotool({QStringLiteral("key"), QStringLiteral("a")});
    ASSERT_TRUE(tap.start());
    xdotool({QStringLiteral("key"), QStringLiteral("b")});
    ASSERT_TRUE(waitUntil([&] { return !recorder.presses.empty(); }));
    // The a typed while the tap was stopped must be dropped, not delivered later: the first press
    // seen is 56, the b, and not 38.
    EXPECT_EQ(recorder.presses.front().keyCode, 56);
}

TEST(X11RecordKeyEventTapTest, LostServerDisablesTheTap)
{
    const QByteArray display = qgetenv("DISPLAY");
    XvfbSession server;
    const bool started = server.start(false);
    // Restored at once, as the assertion on the next line may end the test.
    qputenv("DISPLAY", display);
    ASSERT_TRUE(started) << qPrintable(server.error());

    Platform::X11RecordKeyEventTap tap(server.display());
    Recorder recorder(tap);
    ASSERT_TRUE(tap.start());
    server.stop();
    ASSERT_TRUE(waitUntil([&] { return recorder.disabled > 0; }));
    EXPECT_FALSE(tap.isRunning());
    // Losing the server is reported once, not once per failed read or again when the tap shuts
    // down.
    EXPECT_EQ(recorder.disabled, 1);
}

TEST(X11RecordKeyEventTapTest, ServerWithoutRecordCannotStart)
{
    const QByteArray display = qgetenv("DISPLAY");
    XvfbSession server;
    const bool started = server.start(false, {QStringLiteral("-extension"), QStringLiteral("RECORD")});
    qputenv("DISPLAY", display);
    ASSERT_TRUE(started) << qPrintable(server.error());
    Platform::X11RecordKeyEventTap tap(server.display());
    // The server itself is reachable here, so the refusal comes from the absent extension and not
    // from a failed connection.
    EXPECT_FALSE(tap.start());
    EXPECT_FALSE(tap.isRunning());
}
