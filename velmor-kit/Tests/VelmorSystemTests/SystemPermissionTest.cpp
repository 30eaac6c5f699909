/*
 * Follows a system permission from its raw status through the request to the settings page, and
 * then the monitor that keeps the statuses of several permissions up to date. The fake platform
 * supplies the system's answers and records requests, opened pages and log lines. Permissions fall
 * into two groups: yes/no ones, which lead to the settings page when a request does not help, and
 * dialog ones, which do not. Requests and watches finish through the event loop, so the cases wait
 * for a result instead of reading it at once.
 */
#include "FakePlatform.h"

#include "VelmorSystem/PermissionsMonitor.h"
#include "VelmorSystem/SystemPermission.h"

#include "TestSupport/TestHelpers.h"

#include <QGuiApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

using namespace Velmor;
using Platform::PermissionServices;
namespace Permissions = Velmor::SystemPermissions;

namespace {
constexpr std::chrono::milliseconds shortDelay{10};

// Runs the request-or-settings sequence to its end.
void requestOrOpenSettings(PermissionServices& services, SystemPermission permission)
{
    // The callback writes to this local, and the context object lives just as long, so the helper
    // must not return before the sequence ends. If the wait fails, the ASSERT leaves only this
    // helper: the test is marked failed but its remaining lines still run.
    bool done = false;
    QObject context;
    Permissions::requestOrOpenSettings(
        services, permission, &context, [&] { done = true; }, shortDelay);
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return done; }));
}

const QString requestLine = QStringLiteral("Разрешение «postEvents»: запрос");
const QString settingsLine = QStringLiteral("Разрешение «postEvents»: открываю Системные настройки");
} // namespace

TEST(SystemPermissionTest, NamesTitlesAndSettingsPages)
{
    struct Row {
        SystemPermission permission;
        const char* raw;
        const char* title;
    };
    const Row rows[] = {
        {SystemPermission::accessibility, "accessibility", "Accessibility"},
        {SystemPermission::postEvents, "postEvents", "Send Keystrokes"},
        {SystemPermission::inputMonitoring, "inputMonitoring", "See Key Presses"},
        {SystemPermission::microphone, "microphone", "Microphone"},
        {SystemPermission::screenRecording, "screenRecording", "Screen Recording"},
        {SystemPermission::speechRecognition, "speechRecognition", "Speech Recognition"},
    };
    // Stops here if a permission was added without a row, before the loop indexes both lists
    // together. The rows must keep the order of allCases.
    ASSERT_EQ(Permissions::allCases.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(Permissions::allCases[i], row.permission);
        EXPECT_EQ(Permissions::rawValue(row.permission), QLatin1String(row.raw));
        EXPECT_EQ(Permissions::fromRawValue(QLatin1String(row.raw)), row.permission);
        EXPECT_EQ(Permissions::title(row.permission), QLatin1String(row.title));
    }
    // Near misses are refused as well: the lookup respects case and does not trim the trailing
    // blank.
    for (const char* other : {"", "PostEvents", "camera", "postEvents "})
        EXPECT_EQ(Permissions::fromRawValue(QLatin1String(other)), std::nullopt) << other;
}

TEST(SystemPermissionTest, StatusesFromTheSystemAnswers)
{
    FakePlatform platform;
    // Yes/no permissions know only two states, so false reads as denied even if the user was never
    // asked. Input monitoring is answered by listenEvents.
    platform.permissions->postEvents = true;
    platform.permissions->listenEvents = false;
    EXPECT_EQ(Permissions::status(*platform.permissions, SystemPermission::postEvents),
              PermissionStatus::granted);
    EXPECT_EQ(Permissions::status(*platform.permissions, SystemPermission::inputMonitoring),
              PermissionStatus::denied);
    EXPECT_EQ(Permissions::status(*platform.permissions, SystemPermission::accessibility),
              PermissionStatus::denied);

    // The value 7 matches none of the four named authorizations and must come out as denied, so an
    // unknown answer never counts as granted.
    const std::pair<int, PermissionStatus> authorizations[] = {
        {PermissionServices::notDetermined, PermissionStatus::notDetermined},
        {PermissionServices::restricted, PermissionStatus::denied},
        {PermissionServices::denied, PermissionStatus::denied},
        {PermissionServices::authorized, PermissionStatus::granted},
        {7, PermissionStatus::denied},
    };
    for (const auto& [raw, expected] : authorizations) {
        platform.permissions->microphone = raw;
        platform.permissions->speech = raw;
        EXPECT_EQ(Permissions::status(*platform.permissions, SystemPermission::microphone), expected) << raw;
        EXPECT_EQ(Permissions::status(*platform.permissions, SystemPermission::speechRecognition), expected)
            << raw;
    }
}

TEST(SystemPermissionTest, AskedFlagPersistsInTheUserDefaults)
{
    FakePlatform platform;
    EXPECT_FALSE(Permissions::wasRequested(SystemPermission::screenRecording));
    Permissions::markRequested(SystemPermission::screenRecording);
    EXPECT_TRUE(Permissions::wasRequested(SystemPermission::screenRecording));
    // The flag is kept per permission; asking for one must not mark another as asked.
    EXPECT_FALSE(Permissions::wasRequested(SystemPermission::microphone));
    // The key is spelled out because flags already stored are found only under this exact name;
    // changing it would make every permission look never asked.
    EXPECT_EQ(Permissions::requestedKey(SystemPermission::screenRecording),
              QStringLiteral("velmorkit.permission.requested.screenRecording"));
}

TEST(SystemPermissionTest, GrantedPermissionIsLeftAlone)
{
    FakePlatform platform;
    platform.permissions->postEvents = true;
    // Being granted ends the sequence before anything happens: no request, no log line, and the
    // asked flag stays clear for a later time.
    requestOrOpenSettings(*platform.permissions, SystemPermission::postEvents);
    EXPECT_TRUE(platform.messages().isEmpty());
    EXPECT_FALSE(Permissions::wasRequested(SystemPermission::postEvents));
    EXPECT_EQ(platform.permissions->requestCount, 0);
}

TEST(SystemPermissionTest, DeniedAfterAskingOpensTheSettingsAtOnce)
{
    FakePlatform platform;
    // With the flag set, a second request is skipped and the sequence goes straight to the
    // settings page.
    Permissions::markRequested(SystemPermission::postEvents);
    requestOrOpenSettings(*platform.permissions, SystemPermission::postEvents);
    EXPECT_EQ(platform.permissions->requestCount, 0);
    EXPECT_EQ(platform.messages(), QStringList{settingsLine});
    EXPECT_EQ(platform.permissions->openedPages, QStringList{QStringLiteral("postEvents")});
}

TEST(SystemPermissionTest, NeverAskedRequestsThenOpensTheSettingsWhenStillDenied)
{
    FakePlatform platform;
    requestOrOpenSettings(*platform.permissions, SystemPermission::postEvents);
    EXPECT_TRUE(Permissions::wasRequested(SystemPermission::postEvents));
    EXPECT_EQ(platform.permissions->requestLog, QStringList{QStringLiteral("postEvents")});
    // The order of the two lines shows that the settings are opened after the request and not
    // instead of it.
    EXPECT_EQ(platform.messages(), (QStringList{requestLine, settingsLine}));
    EXPECT_EQ(platform.permissions->openedPages.size(), 1);
}

TEST(SystemPermissionTest, RequestThatGrantsOpensNoSettings)
{
    FakePlatform platform;
    // The fake's request now grants the permission itself, so the check that follows finds nothing
    // left to do in the settings.
    platform.permissions->requestsGrant = true;
    requestOrOpenSettings(*platform.permissions, SystemPermission::inputMonitoring);
    EXPECT_TRUE(platform.permissions->listenEvents);
    EXPECT_TRUE(platform.permissions->openedPages.isEmpty());
}

TEST(SystemPermissionTest, DialogPermissionsNeverLeadToTheSettingsPage)
{
    // The request goes out even when the microphone is already denied, unlike a yes/no permission
    // that was asked before. In both runs the answer is no, and still no page is opened.
    for (int initial : {int(PermissionServices::notDetermined), int(PermissionServices::denied)}) {
        SCOPED_TRACE(initial);
        FakePlatform platform;
        platform.permissions->microphone = initial;
        platform.permissions->microphoneAnswer = false;
        requestOrOpenSettings(*platform.permissions, SystemPermission::microphone);
        EXPECT_EQ(platform.permissions->requestLog, QStringList{QStringLiteral("microphone")});
        EXPECT_TRUE(Permissions::wasRequested(SystemPermission::microphone));
        EXPECT_TRUE(platform.permissions->openedPages.isEmpty());
    }
}

TEST(SystemPermissionTest, RequestWaitsForTheDialogAnswerDeliveredOnAnotherThread)
{
    FakePlatform platform;
    // The fake now holds on to the callback, which lets the test decide when and on which thread
    // the answer arrives.
    platform.permissions->answerAtOnce = false;
    std::optional<bool> answer;
    QObject context;
    Permissions::request(*platform.permissions, SystemPermission::speechRecognition, &context,
                         [&](bool granted) { answer = granted; });
    ASSERT_EQ(platform.permissions->pendingSpeech.size(), 1u);
    EXPECT_FALSE(answer);
    std::thread system([&] { platform.permissions->pendingSpeech.front()(PermissionServices::authorized); });
    // Once joined, the other thread no longer uses the test's locals. The answer may still be
    // queued for this thread, hence the wait below.
    system.join();
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
}

TEST(SystemPermissionTest, OpenSettingsRequestsFirstOnlyForYesNoPermissionsNeverAsked)
{
    FakePlatform platform;
    // A dialog permission goes straight to its page: nothing is requested and the asked flag stays
    // clear.
    Permissions::openSettings(*platform.permissions, SystemPermission::microphone);
    EXPECT_EQ(platform.permissions->requestCount, 0);
    EXPECT_FALSE(Permissions::wasRequested(SystemPermission::microphone));
    EXPECT_EQ(platform.permissions->openedPages.size(), 1);

    Permissions::openSettings(*platform.permissions, SystemPermission::screenRecording);
    EXPECT_EQ(platform.permissions->requestLog, QStringList{QStringLiteral("screenRecording")});
    EXPECT_TRUE(Permissions::wasRequested(SystemPermission::screenRecording));
    // The first call has set the asked flag, so this one adds no request and the count stays at 1.
    Permissions::openSettings(*platform.permissions, SystemPermission::screenRecording);
    EXPECT_EQ(platform.permissions->requestCount, 1);
}

TEST(PermissionsMonitorTest, EmptyListIsAllGrantedAndItsWatchEndsAfterOneCheck)
{
    FakePlatform platform;
    PermissionsMonitor monitor(*platform.permissions, {}, {std::chrono::milliseconds(1), 180, shortDelay});
    EXPECT_TRUE(monitor.missing().isEmpty());
    EXPECT_TRUE(monitor.allGranted());
    // Without a permission named, the watch is over once the whole list is granted. An empty list
    // is granted from the start, yet one check is still made and counted.
    monitor.watch(std::nullopt);
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return !monitor.isWatching(); }));
    EXPECT_EQ(monitor.watchCheckCount(), 1);
}

TEST(PermissionsMonitorTest, RefreshStoresOnlyChanges)
{
    FakePlatform platform;
    PermissionsMonitor monitor(*platform.permissions,
                               {SystemPermission::postEvents, SystemPermission::microphone});
    int changes = 0;
    QObject::connect(&monitor, &PermissionsMonitor::statusesChanged, [&] { ++changes; });
    // The statuses are filled in by the constructor, before any refresh.
    EXPECT_EQ(monitor.statuses().value(SystemPermission::postEvents), PermissionStatus::denied);
    EXPECT_EQ(monitor.statuses().value(SystemPermission::microphone), PermissionStatus::notDetermined);
    // Nothing has changed since construction, so no signal may be sent; listeners can take each
    // signal as a real change.
    monitor.refresh();
    EXPECT_EQ(changes, 0);
    platform.permissions->postEvents = true;
    monitor.refresh();
    EXPECT_EQ(changes, 1);
    // A permission not yet determined counts as missing, just like a denied one.
    EXPECT_EQ(monitor.missing(), QList<SystemPermission>{SystemPermission::microphone});
    EXPECT_FALSE(monitor.allGranted());
}

TEST(PermissionsMonitorTest, UnmonitoredPermissionIsReadLiveAndNotStored)
{
    FakePlatform platform;
    PermissionsMonitor monitor(*platform.permissions, {SystemPermission::postEvents});
    // Switched on only after the monitor was built, so a granted answer must have been read at the
    // time of the call.
    platform.permissions->screenCapture = true;
    EXPECT_EQ(monitor.status(SystemPermission::screenRecording), PermissionStatus::granted);
    EXPECT_FALSE(monitor.statuses().contains(SystemPermission::screenRecording));
}

TEST(PermissionsMonitorTest, BecomingActiveRefreshes)
{
    FakePlatform platform;
    PermissionsMonitor monitor(*platform.permissions, {SystemPermission::inputMonitoring});
    platform.permissions->listenEvents = true;
    // The fake already grants the permission here, but leaving the foreground does not trigger a
    // refresh, so the old status has to remain.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(monitor.statuses().value(SystemPermission::inputMonitoring), PermissionStatus::denied);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(monitor.statuses().value(SystemPermission::inputMonitoring), PermissionStatus::granted);
}

TEST(PermissionsMonitorTest, WatchStopsWhenGrantedOrAfterTheLastCheck)
{
    FakePlatform platform;
    PermissionsMonitor monitor(*platform.permissions, {SystemPermission::postEvents},
                               {std::chrono::milliseconds(1), 180, shortDelay});
    monitor.watch(SystemPermission::postEvents);
    // The permission is never granted in this part, so the watch ends only by using up its 180
    // checks, and the wait gets a longer limit for that.
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return !monitor.isWatching(); }, 10000));
    EXPECT_EQ(monitor.watchCheckCount(), 180);

    monitor.watch(SystemPermission::postEvents);
    // The count starts over with each watch. If it still stood at 180, this wait would pass at
    // once and the check for fewer than 180 would fail.
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return monitor.watchCheckCount() >= 3; }));
    platform.permissions->postEvents = true;
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return !monitor.isWatching(); }));
    EXPECT_LT(monitor.watchCheckCount(), 180);
    EXPECT_EQ(monitor.statuses().value(SystemPermission::postEvents), PermissionStatus::granted);
}

TEST(PermissionsMonitorTest, SecondWatchReplacesTheFirst)
{
    FakePlatform platform;
    PermissionsMonitor monitor(*platform.permissions, {SystemPermission::postEvents},
                               {std::chrono::milliseconds(5), 180, shortDelay});
    monitor.watch(SystemPermission::postEvents);
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return monitor.watchCheckCount() >= 2; }));
    monitor.watch(SystemPermission::postEvents);
    // The count is zero right after the call because the first check of the new watch has not run
    // yet.
    EXPECT_EQ(monitor.watchCheckCount(), 0);
    EXPECT_EQ(monitor.findChildren<QTimer*>().size(), 2); // the old one is only deleted later
    // Deferred deletions normally wait for the event loop; sending them now removes the replaced
    // timer before the active ones are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto timers = monitor.findChildren<QTimer*>();
    // Two active timers would mean that the replaced watch was still checking alongside the new
    // one.
    EXPECT_EQ(std::count_if(timers.begin(), timers.end(), [](QTimer* t) { return t->isActive(); }), 1);
}

TEST(PermissionsMonitorTest, RequestOrOpenSettingsWatchesUntilGranted)
{
    FakePlatform platform;
    PermissionsMonitor monitor(*platform.permissions, {SystemPermission::postEvents},
                               {std::chrono::milliseconds(5), 180, shortDelay});
    monitor.requestOrOpenSettings(SystemPermission::postEvents);
    // Watching begins only after the request and its delay have passed and the settings page was
    // opened, so it has to be waited for.
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return monitor.isWatching(); }));
    EXPECT_EQ(platform.permissions->openedPages.size(), 1);
    platform.permissions->postEvents = true;
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return !monitor.isWatching(); }));
    EXPECT_TRUE(monitor.allGranted());
}

TEST(PermissionsMonitorTest, ReleasedMonitorEndsItsSequenceQuietly)
{
    FakePlatform platform;
    // Held by pointer so that it can be destroyed in the middle of its sequence. The list and the
    // timing name their types because make_unique cannot deduce them from bare braces.
    auto monitor = std::make_unique<PermissionsMonitor>(
        *platform.permissions, QList<SystemPermission>{SystemPermission::postEvents},
        PermissionsMonitor::Timing{std::chrono::milliseconds(5), 180, shortDelay});
    monitor->requestOrOpenSettings(SystemPermission::postEvents);
    // No event loop has run since the request, so the delayed rest of the sequence is still ahead
    // when the monitor goes away.
    monitor.reset();
    // The request already went out; nothing after it may touch the released monitor.
    PellorinTest::waitUntil([] { return false; }, 100);
    // The one request was made directly within the call; the 100 ms wait, ten times the delay,
    // gave any leftover step the time to show itself.
    EXPECT_EQ(platform.permissions->requestCount, 1);
}
