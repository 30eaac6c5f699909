/*
 * Drives a real X11Workspace over a private bus, where PrivateLogind plays logind, and checks
 * which workspace signals come out. The first three tests cover the translation of signals, the
 * messages to be ignored, and a missing logind, session or bus. The last one puts a
 * PasteboardMonitor on top and follows a suspension through to the capture after it. Bus messages
 * arrive asynchronously, so the tests connect, call settle(), then send and wait for the effect.
 */
#include "PrivateLogind.h"

#include "PellorinCapture/PasteboardMonitor.h"
#include "PellorinCore/PasteboardTypes.h"
#include "Platform/Pasteboard/FakePasteboard.h"
#include "Platform/Workspace/X11Workspace.h"
#include "TestSupport/TestHelpers.h"

#include <gtest/gtest.h>

using namespace Pellorin;
using namespace PellorinTest;
using Platform::FakePasteboard;
using Platform::Workspace;
using Platform::X11Workspace;
namespace Types = Pellorin::PasteboardTypes;

// Logind's sleep, lock and session signals, sent by a stand-in on a bus of the test's own, as the real
// workspace and the capture see them.
namespace {

// No X server: these tests are about the bus only.
const QString noDisplay = QStringLiteral(":pellorin-no-display");

// Running totals rather than flags, so that a signal delivered twice shows up as a wrong count.
struct SignalCounts {
    int sleep = 0;
    int wake = 0;
    int resign = 0;
    int become = 0;
    bool operator==(const SignalCounts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SignalCounts& c)
{
    return out << "{sleep " << c.sleep << ", wake " << c.wake << ", resign " << c.resign << ", become " << c.become
               << '}';
}

// The lambdas keep a reference to counts, so it must live as long as workspace can still emit.
// There is no context object; the connections end with workspace.
void count(Workspace& workspace, SignalCounts& counts)
{
    QObject::connect(&workspace, &Workspace::screensDidSleep, [&] { ++counts.sleep; });
    QObject::connect(&workspace, &Workspace::screensDidWake, [&] { ++counts.wake; });
    QObject::connect(&workspace, &Workspace::sessionDidResignActive, [&] { ++counts.resign; });
    QObject::connect(&workspace, &Workspace::sessionDidBecomeActive, [&] { ++counts.become; });
}

} // namespace

TEST(LogindSessionTest, EachLogindSignalBecomesItsWorkspaceSignal)
{
    PrivateLogind logind;
    ASSERT_TRUE(logind.isRunning());
    QDBusConnection bus = logind.connectClient();
    X11Workspace workspace(noDisplay, bus);
    PrivateLogind::settle(bus);
    EXPECT_TRUE(workspace.watchesSessions());
    // Building the workspace and settling the bus costs exactly one session lookup.
    EXPECT_EQ(logind.manager().sessionQueries.load(), 1);

    SignalCounts counts;
    count(workspace, counts);
    struct Case {
        const char* name;
        std::function<void()> send;
        SignalCounts after;
    };
    // The expected counts add up from case to case, so the order matters. Lock and switching out
    // both raise resign: it is 1 after "lock" and 2 after "switched out", while become stays at 1
    // until "switched in".
    const QList<Case> cases{
        {"sleep", [&] { logind.prepareForSleep(true); }, {1, 0, 0, 0}},
        {"wake", [&] { logind.prepareForSleep(false); }, {1, 1, 0, 0}},
        {"lock", [&] { logind.lock(); }, {1, 1, 1, 0}},
        {"unlock", [&] { logind.unlock(); }, {1, 1, 1, 1}},
        {"switched out", [&] { logind.sessionPropertiesChanged({{QStringLiteral("Active"), false}}); }, {1, 1, 2, 1}},
        {"switched in", [&] { logind.sessionPropertiesChanged({{QStringLiteral("Active"), true}}); }, {1, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        c.send();
        // All four counts are compared, so a signal that also raised a wrong counter would fail
        // here.
        EXPECT_TRUE(waitUntil([&] { return counts == c.after; })) << c.name << ": " << counts;
    }
}

TEST(LogindSessionTest, SignalsNotFromLogindOrNotAboutTheSessionChangeNothing)
{
    PrivateLogind logind;
    ASSERT_TRUE(logind.isRunning());
    QDBusConnection bus = logind.connectClient();
    X11Workspace workspace(noDisplay, bus);
    PrivateLogind::settle(bus);
    SignalCounts counts;
    count(workspace, counts);

    // Anyone may send a signal named like logind's; only the owner of logind's name is listened to.
    logind.impostorPrepareForSleep(true);
    // Other properties, and the same property name on another interface, are no session switch.
    logind.sessionPropertiesChanged({{QStringLiteral("IdleHint"), true}});
    logind.sessionPropertiesChanged({{QStringLiteral("Active"), false}}, QStringLiteral("org.example.Other"));
    // Here Active holds a text instead of a boolean, and the interface is not the session's
    // either.
    logind.sessionPropertiesChanged({{QStringLiteral("Active"), QStringLiteral("no")}, {QStringLiteral("State"), 3}},
                                    QStringLiteral("org.freedesktop.login1.User"));
    // The daemon routes in order, so once this one is seen the ones before it have been handled.
    logind.unlock();
    ASSERT_TRUE(waitUntil([&] { return counts.become == 1; }));
    // The single become comes from the unlock; a count anywhere else would mean that one of the
    // earlier messages got through.
    EXPECT_EQ(counts, (SignalCounts{0, 0, 0, 1}));
}

TEST(LogindSessionTest, WithoutLogindOrWithoutASessionTheWorkspaceStillWorks)
{
    {
        PrivateLogind bare(false);
        // The bus itself is up in this block, so what follows tests a missing logind and not a
        // missing bus.
        ASSERT_TRUE(bare.isRunning());
        X11Workspace workspace(noDisplay, bare.connectClient());
        EXPECT_FALSE(workspace.watchesSessions());
        // With no X server to ask, the front application is reported as empty.
        EXPECT_FALSE(workspace.frontmostApplication().has_value());
    }
    {
        // A process outside any session still hears sleep and wake, though no session signals.
        PrivateLogind logind;
        ASSERT_TRUE(logind.isRunning());
        // Set before the workspace is built, because its session lookup is over by the time
        // settle() returns.
        logind.manager().knowsSessions = false;
        QDBusConnection bus = logind.connectClient();
        X11Workspace workspace(noDisplay, bus);
        PrivateLogind::settle(bus);
        EXPECT_FALSE(workspace.watchesSessions());
        SignalCounts counts;
        count(workspace, counts);
        // Sent before the sleep signal on purpose: once the sleep is counted, the lock has had its
        // turn, so a resign count of 0 means it was ignored.
        logind.lock();
        logind.prepareForSleep(true);
        EXPECT_TRUE(waitUntil([&] { return counts.sleep == 1; }));
        EXPECT_EQ(counts, (SignalCounts{1, 0, 0, 0}));
    }
    {
        // No bus at all.
        X11Workspace workspace(noDisplay, QDBusConnection(QStringLiteral("pellorin-no-such-connection")));
        // A QDBusConnection made from a name that was never connected is a disconnected one, which
        // the workspace has to accept.
        EXPECT_FALSE(workspace.watchesSessions());
    }
}

TEST(LogindSessionTest, CaptureStopsWhileAsleepOrLockedAndReadsTheLatestCopyAfterwards)
{
    PrivateLogind logind;
    ASSERT_TRUE(logind.isRunning());
    QDBusConnection bus = logind.connectClient();
    X11Workspace workspace(noDisplay, bus);
    PrivateLogind::settle(bus);
    FakePasteboard pasteboard;
    PasteboardMonitor monitor(pasteboard, workspace);
    QList<QByteArray> captured;
    monitor.onCapture = [&](const CapturedClip& clip) { captured.append(clip.data(Types::plainText).value_or("")); };
    // The interval is in seconds: 0.05 is 50 ms.
    monitor.start(0.05);

    struct Case {
        const char* name;
        std::function<void()> away;
        std::function<void()> back;
    };
    const QList<Case> cases{
        {"sleep", [&] { logind.prepareForSleep(true); }, [&] { logind.prepareForSleep(false); }},
        {"lock", [&] { logind.lock(); }, [&] { logind.unlock(); }},
        {"session switch", [&] { logind.sessionPropertiesChanged({{QStringLiteral("Active"), false}}); },
         [&] { logind.sessionPropertiesChanged({{QStringLiteral("Active"), true}}); }},
    };
    // The cases share one monitor, so each must bring it back to polling before the next begins.
    for (const Case& c : cases) {
        captured.clear();
        c.away();
        // The signal crosses the bus first. Copying before the monitor is suspended could let
        // "first while away" be captured in the normal way.
        ASSERT_TRUE(waitUntil([&] { return monitor.isSuspended(); })) << c.name;
        EXPECT_FALSE(monitor.isPolling()) << c.name;
        pasteboard.copy({FakePasteboard::makeItem({{Types::plainText, "first while away"}})});
        pasteboard.copy({FakePasteboard::makeItem({{Types::plainText, "last while away"}})});
        // This wait is meant to run out: 200 ms is four polling intervals of 50 ms, time enough
        // for a monitor still polling to give itself away.
        EXPECT_FALSE(waitUntil([&] { return !captured.isEmpty(); }, 200)) << c.name;
        c.back();
        ASSERT_TRUE(waitUntil([&] { return !captured.isEmpty(); })) << c.name;
        EXPECT_FALSE(monitor.isSuspended()) << c.name;
        EXPECT_TRUE(monitor.isPolling()) << c.name;
        // Two copies were made but one capture is expected: the content is read as it stands on
        // return, so "first while away" must not appear.
        EXPECT_EQ(captured, QList<QByteArray>{"last while away"}) << c.name;
    }
}
