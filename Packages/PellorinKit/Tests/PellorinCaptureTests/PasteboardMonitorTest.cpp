#include "PellorinCapture/PasteboardMonitor.h"
#include "PellorinCore/PasteboardTypes.h"
#include "Platform/Fake/Pasteboard/FakePasteboard.h"
#include "Platform/Fake/SystemLog/FakeSystemLog.h"
#include "Platform/Fake/Workspace/FakeWorkspace.h"
#include "TestSupport/TestHelpers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <semaphore>

using namespace Pellorin;
using namespace PellorinTest;
using Platform::FakePasteboard;
using Platform::RunningApplication;
namespace Types = Pellorin::PasteboardTypes;

namespace {

class PasteboardMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pasteboard.copy({FakePasteboard::makeItem({{Types::plainText, "there before start"}})});
        workspace.frontmost =
            RunningApplication{4242, QStringLiteral("org.example.editor"), QStringLiteral("Editor"), {}, {}};
        monitor = std::make_unique<PasteboardMonitor>(pasteboard, workspace);
        QObject::connect(monitor.get(), &PasteboardMonitor::captured,
                         [this](const CapturedClip& clip) { captured.append(clip); });
        monitor->setSourceFilter([this](const std::optional<QString>& bundle) {
            asked.append(bundle);
            return bundle && ignored.contains(*bundle);
        });
    }

    void copy(const QByteArray& text)
    {
        pasteboard.copy({FakePasteboard::makeItem({{Types::plainText, text}})});
    }
    QList<QByteArray> texts() const
    {
        QList<QByteArray> result;
        for (const CapturedClip& clip : captured)
            result.append(clip.data(Types::plainText).value_or("<none>"));
        return result;
    }
    // Polls directly and waits until the read is handed back.
    void pollAndSettle()
    {
        monitor->poll();
        ASSERT_TRUE(waitUntil([&] { return !monitor->isReading(); }));
        QCoreApplication::processEvents();
    }

    FakePasteboard pasteboard;
    Platform::FakeWorkspace workspace;
    std::unique_ptr<PasteboardMonitor> monitor;
    QList<CapturedClip> captured;
    QList<std::optional<QString>> asked;
    QStringList ignored;
};

} // namespace

TEST_F(PasteboardMonitorTest, ContentPresentAtStartIsNeverCapturedAndEachChangeOnce)
{
    pollAndSettle();
    EXPECT_TRUE(captured.isEmpty());
    EXPECT_TRUE(monitor->isUpToDate());

    copy("first");
    pollAndSettle();
    pollAndSettle();
    ASSERT_EQ(texts(), QList<QByteArray>{"first"});
    EXPECT_EQ(captured.first().sourceAppBundleID, QStringLiteral("org.example.editor"));
    EXPECT_EQ(captured.first().sourceAppName, QStringLiteral("Editor"));
    EXPECT_EQ(monitor->lastChangeCount(), pasteboard.changeCount());
}

TEST_F(PasteboardMonitorTest, OwnProcessOrNoWindowInFrontGivesNoSource)
{
    for (const std::optional<RunningApplication>& front :
         {std::optional<RunningApplication>(RunningApplication{QCoreApplication::applicationPid(),
                                                               QStringLiteral("app.pellorin"),
                                                               QStringLiteral("Pellorin"),
                                                               {},
                                                               {}}),
          std::optional<RunningApplication>()}) {
        workspace.frontmost = front;
        pasteboard.switchFront();
        asked.clear();
        captured.clear();
        copy("x");
        pollAndSettle();
        ASSERT_EQ(captured.size(), 1);
        EXPECT_EQ(captured.first().sourceAppBundleID, std::nullopt);
        EXPECT_EQ(captured.first().sourceAppName, std::nullopt);
        EXPECT_EQ(asked, (QList<std::optional<QString>>{std::nullopt}));
    }
}

TEST_F(PasteboardMonitorTest, ChangesWhilePausedOrFromIgnoredSourcesAreSeenButNeverRead)
{
    monitor->isPaused = true;
    copy("while paused");
    pollAndSettle();
    monitor->isPaused = false;
    pollAndSettle();
    EXPECT_TRUE(captured.isEmpty());
    EXPECT_TRUE(asked.isEmpty()) << "a paused poll asks nothing";

    ignored.append(QStringLiteral("org.example.editor"));
    copy("from an ignored app");
    pollAndSettle();
    workspace.frontmost =
        RunningApplication{77, QStringLiteral("org.example.other"), QStringLiteral("Other"), {}, {}};
    pasteboard.switchFront();
    pollAndSettle();
    EXPECT_TRUE(captured.isEmpty());
    EXPECT_EQ(pasteboard.readCount(Types::plainText), 0);

    copy("next");
    pollAndSettle();
    EXPECT_EQ(texts(), QList<QByteArray>{"next"});
}

TEST_F(PasteboardMonitorTest, ChangeDuringAReadDropsThatReadAndReadsTheNewestOnce)
{
    bool changedOnce = false;
    pasteboard.setOnRead([&](const QString&) {
        if (!std::exchange(changedOnce, true))
            pasteboard.copy({FakePasteboard::makeItem({{Types::plainText, "newest"}})});
    });
    monitor->start(3600);
    copy("overwritten");
    ASSERT_TRUE(waitUntil([&] { return !captured.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(texts(), QList<QByteArray>{"newest"});
    EXPECT_TRUE(monitor->isUpToDate());
}

TEST_F(PasteboardMonitorTest, UpToDateIsFalseWhileAReadIsInFlightAndAfterUnseenChanges)
{
    std::binary_semaphore release(0);
    std::atomic<bool> inRead{false};
    pasteboard.setOnRead([&](const QString&) {
        inRead = true;
        release.acquire();
    });
    copy("slow");
    monitor->poll();
    ASSERT_TRUE(waitUntil([&] { return inRead.load(); }));
    EXPECT_TRUE(monitor->isReading());
    EXPECT_FALSE(monitor->isUpToDate());
    monitor->poll(); // ignored while reading
    release.release();
    ASSERT_TRUE(waitUntil([&] { return !monitor->isReading(); }));
    EXPECT_TRUE(monitor->isUpToDate());
    pasteboard.setOnRead({});

    copy("unseen");
    EXPECT_FALSE(monitor->isUpToDate());
}

TEST_F(PasteboardMonitorTest, SkippingTheProgramsOwnWriteCapturesNothing)
{
    ASSERT_TRUE(pasteboard.writeObjects({FakePasteboard::makeItem({{Types::plainText, "pasted"}})}));
    monitor->skipCurrentContent();
    EXPECT_TRUE(monitor->isUpToDate());
    pollAndSettle();
    EXPECT_TRUE(captured.isEmpty());
}

TEST_F(PasteboardMonitorTest, ReportedChangesArePolledAtOnceSoRapidCopiesAreAllCaptured)
{
    monitor->start(3600); // the timer never fires during this test
    for (int i = 0; i < 50; ++i) {
        const QByteArray text = "copy " + QByteArray::number(i);
        copy(text);
        ASSERT_TRUE(waitUntil([&] { return !captured.isEmpty() && texts().last() == text; })) << i;
    }
    EXPECT_EQ(captured.size(), 50);

    monitor->stop();
    copy("while stopped");
    EXPECT_FALSE(waitUntil([&] { return captured.size() > 50; }, 200));
}

TEST_F(PasteboardMonitorTest, WhereEachChangeIsKeptEveryCopyIsReadInTurnEvenWhenPolledLate)
{
    pasteboard.setKeepsEveryChange(true);
    monitor->start(3600);
    // Nothing is polled while these happen: the GUI thread is busy, as with a long ingest.
    copy("one");
    copy("two");
    copy("three");
    ASSERT_TRUE(waitUntil([&] { return captured.size() == 3 && monitor->isUpToDate(); }));
    EXPECT_EQ(texts(), (QList<QByteArray>{"one", "two", "three"}));

    // Paused: nothing is taken, and the changes made meanwhile count as seen.
    monitor->isPaused = true;
    copy("paused 1");
    copy("paused 2");
    pollAndSettle();
    monitor->isPaused = false;
    copy("after the pause");
    ASSERT_TRUE(waitUntil([&] { return captured.size() == 4 && monitor->isUpToDate(); }));
    EXPECT_EQ(texts().last(), "after the pause");

    // An ignored source passes each kept change by in turn; each is asked about once.
    ignored.append(QStringLiteral("org.example.editor"));
    asked.clear();
    copy("secret 1");
    copy("secret 2");
    ASSERT_TRUE(waitUntil([&] { return monitor->isUpToDate() && asked.size() == 2; }));
    EXPECT_EQ(captured.size(), 4);

    // The program's own write passes every kept change before it by.
    ignored.clear();
    monitor->stop();
    monitor->start(3600);
    copy("unread");
    ASSERT_TRUE(pasteboard.writeObjects({FakePasteboard::makeItem({{Types::plainText, "pasted"}})}));
    monitor->skipCurrentContent();
    QCoreApplication::processEvents();
    EXPECT_TRUE(monitor->isUpToDate());
    EXPECT_EQ(captured.size(), 4);

    // Not polling: nothing is taken early; once gone, the monitor asks nothing more of the pasteboard.
    monitor->stop();
    copy("while stopped");
    EXPECT_EQ(pasteboard.oldestReadableChange(monitor->lastChangeCount()), pasteboard.changeCount());
    monitor.reset();
    EXPECT_FALSE(pasteboard.hasEarlyReadPolicy());
}

TEST_F(PasteboardMonitorTest, APasteboardThatKeepsNoHistoryIsReadAsItIsAtEachPoll)
{
    // A system that offers only the clipboard itself: no early reads, no count of window switches, no
    // owner of a change. Each change is judged by the application in front when it is polled.
    pasteboard.setKeepsHistory(false);
    pasteboard.setKeepsEveryChange(true);
    monitor = std::make_unique<PasteboardMonitor>(pasteboard, workspace);
    QObject::connect(monitor.get(), &PasteboardMonitor::captured,
                     [this](const CapturedClip& clip) { captured.append(clip); });
    monitor->setSourceFilter(
        [this](const std::optional<QString>& bundle) { return bundle && ignored.contains(*bundle); });
    monitor->start(3600);
    EXPECT_FALSE(pasteboard.hasEarlyReadPolicy());

    copy("first");
    ASSERT_TRUE(waitUntil([&] { return captured.size() == 1 && monitor->isUpToDate(); }));
    // Replaced before it was read: nothing kept it, so only the newer copy is there to read.
    pasteboard.setReportsChanges(false);
    copy("replaced");
    copy("second");
    pollAndSettle();
    EXPECT_EQ(texts(), (QList<QByteArray>{"first", "second"}));
    EXPECT_EQ(captured.last().sourceAppBundleID, QStringLiteral("org.example.editor"));

    // The application in front still decides, and an ignored one's copy is never read.
    ignored.append(QStringLiteral("org.example.editor"));
    const int reads = pasteboard.readCount(Types::plainText);
    copy("secret");
    pollAndSettle();
    EXPECT_EQ(pasteboard.readCount(Types::plainText), reads);
    EXPECT_EQ(captured.size(), 2);
    EXPECT_TRUE(monitor->isUpToDate());
}

TEST_F(PasteboardMonitorTest, StartTwiceKeepsOneTimerAndOneSetOfObservers)
{
    monitor->start(0.3);
    monitor->start(0.05);
    EXPECT_TRUE(monitor->isPolling());
    EXPECT_EQ(monitor->observerCount(), 4);
    EXPECT_DOUBLE_EQ(monitor->interval(), 0.05);
    EXPECT_EQ(monitor->readQueue().objectName(), QStringLiteral("app.pellorin.pasteboard-read"));
    copy("by the timer");
    EXPECT_TRUE(waitUntil([&] { return captured.size() == 1; }));
}

TEST_F(PasteboardMonitorTest, TheTimerIsOnlyAFallbackWhereThePasteboardReportsEveryChange)
{
    using namespace std::chrono_literals;
    struct Case {
        bool reports;
        std::chrono::milliseconds period;
    };
    const Case cases[] = {{true, PasteboardMonitor::fallbackInterval}, {false, 50ms}};
    for (const Case& c : cases) {
        captured.clear();
        pasteboard.setReportsChanges(c.reports);
        monitor->start(0.05);
        EXPECT_EQ(monitor->pollingPeriod(), c.period) << c.reports;
        // Seen at once by the report, or by the next tick.
        copy(c.reports ? "reported" : "polled");
        EXPECT_TRUE(waitUntil([&] { return captured.size() == 1; })) << c.reports;
    }
    monitor->stop();
    EXPECT_EQ(monitor->pollingPeriod(), 0ms);

    // Reports are ignored while stopped; a change made meanwhile is read as polling starts again, not a
    // fallback period later.
    pasteboard.setReportsChanges(true);
    captured.clear();
    copy("while stopped");
    QCoreApplication::processEvents();
    EXPECT_TRUE(captured.isEmpty());
    monitor->start(0.05);
    EXPECT_TRUE(waitUntil([&] { return captured.size() == 1; }));
}

TEST_F(PasteboardMonitorTest, SleepAndSwitchOutStopPollingUntilWakeOrSwitchIn)
{
    struct Case {
        const char* name;
        void (Platform::Workspace::*off)();
        void (Platform::Workspace::*on)();
    };
    const QList<Case> cases{
        {"screens", &Platform::Workspace::screensDidSleep, &Platform::Workspace::screensDidWake},
        {"session", &Platform::Workspace::sessionDidResignActive,
         &Platform::Workspace::sessionDidBecomeActive},
    };
    monitor->start(0.05);
    for (const Case& c : cases) {
        captured.clear();
        emit(workspace.*c.off)();
        EXPECT_TRUE(monitor->isSuspended()) << c.name;
        EXPECT_FALSE(monitor->isPolling()) << c.name;
        copy(c.name);
        EXPECT_FALSE(waitUntil([&] { return !captured.isEmpty(); }, 200)) << c.name;
        emit(workspace.*c.on)();
        EXPECT_FALSE(monitor->isSuspended());
        EXPECT_TRUE(waitUntil([&] { return captured.size() == 1; })) << c.name;
    }

    // A wake without a sleep starts nothing; stop() while suspended leaves the next wake to restart.
    monitor->stop();
    emit workspace.screensDidWake();
    EXPECT_FALSE(monitor->isPolling());
    monitor->start(0.05);
    emit workspace.screensDidSleep();
    monitor->stop();
    emit workspace.sessionDidBecomeActive();
    EXPECT_TRUE(monitor->isPolling());
}

TEST_F(PasteboardMonitorTest, ReadResultArrivingAfterTheMonitorIsGoneDoesNothing)
{
    std::binary_semaphore release(0);
    std::atomic<bool> inRead{false};
    pasteboard.setOnRead([&](const QString&) {
        inRead = true;
        release.acquire();
    });
    copy("late");
    monitor->poll();
    ASSERT_TRUE(waitUntil([&] { return inRead.load(); }));
    release.release();
    monitor.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(captured.isEmpty());
}

TEST_F(PasteboardMonitorTest, NothingIsTakenEarlyFromAnIgnoredFrontWhilePausedOrWhenTheFrontIsInDoubt)
{
    pasteboard.setKeepsEveryChange(true);
    monitor->start(3600); // polled by hand only
    const RunningApplication editor = *workspace.frontmost;
    const RunningApplication vault{
        4343, QStringLiteral("org.example.vault"), QStringLiteral("Vault"), {}, {}};
    ignored.append(vault.bundleIdentifier.value());

    struct Case {
        const char* name;
        std::function<void()> before;
        bool takenEarly;
        bool captured;
    };
    const Case cases[] = {
        {"an application that is not ignored", [] {}, true, true},
        {"an ignored application, its activation seen",
         [&] {
             workspace.frontmost = vault;
             pasteboard.switchFront();
         },
         false, false},
        {"a switch of windows not judged yet",
         [&] {
             workspace.frontmost = editor;
             pasteboard.switchFront(false);
         },
         false, true},
        {"back to the editor, seen", [&] { pasteboard.switchFront(); }, true, true},
        {"the editor ignored by a new rule",
         [&] {
             ignored.append(editor.bundleIdentifier.value());
             monitor->sourceRulesChanged();
         },
         false, false},
        {"the rule gone",
         [&] {
             ignored.removeOne(editor.bundleIdentifier.value());
             monitor->sourceRulesChanged();
         },
         true, true},
        {"capture paused", [&] { monitor->isPaused = true; }, false, false},
    };
    for (const Case& c : cases) {
        c.before();
        const qsizetype capturedBefore = captured.size();
        copy(c.name);
        EXPECT_EQ(pasteboard.keptCount(), c.takenEarly ? 1 : 0) << c.name;
        pollAndSettle();
        EXPECT_EQ(captured.size(), capturedBefore + (c.captured ? 1 : 0)) << c.name;
        EXPECT_EQ(pasteboard.keptCount(), 0) << c.name << ": an unread copy stays in memory";
    }
    monitor->isPaused = false;
}

TEST_F(PasteboardMonitorTest, EachCopyIsJudgedByTheApplicationInFrontWhenItWasMade)
{
    const RunningApplication editor = *workspace.frontmost;
    const RunningApplication vault{
        4343, QStringLiteral("org.example.vault"), QStringLiteral("Vault"), {}, {}};
    ignored.append(vault.bundleIdentifier.value());
    const auto bringForward = [&](const RunningApplication& application, bool seen = true) {
        workspace.frontmost = application;
        pasteboard.switchFront(seen);
    };

    // Contents read when polled and contents taken as each change appears: the same judgement.
    for (const bool keepsEveryChange : {false, true}) {
        SCOPED_TRACE(keepsEveryChange ? "taken as they appear" : "read when polled");
        pasteboard.setKeepsEveryChange(keepsEveryChange);
        monitor->start(3600); // polled by hand only
        captured.clear();

        // Copied in the vault, and another window came forward before the poll: never read.
        bringForward(vault);
        copy("hunter2");
        bringForward(editor);
        pollAndSettle();
        EXPECT_TRUE(captured.isEmpty()) << texts().join(',').constData();
        EXPECT_EQ(pasteboard.keptCount(), 0);

        // Copied in the editor, and the vault came forward before the poll: the editor's copy is kept,
        // with the editor as its source.
        copy("notes");
        bringForward(vault);
        pollAndSettle();
        ASSERT_EQ(texts(), QList<QByteArray>{"notes"});
        EXPECT_EQ(captured.last().sourceAppBundleID, editor.bundleIdentifier);

        // The vault came forward unseen by the monitor just before the copy: judged by what is in front.
        bringForward(editor);
        bringForward(vault, false);
        copy("hunter3");
        pollAndSettle();
        EXPECT_EQ(texts(), QList<QByteArray>{"notes"});

        // Made under a switch that was never judged and is over by the poll: nobody knows who was in
        // front, so it is not read, and that is logged.
        auto log = std::make_shared<Platform::FakeSystemLog>();
        Platform::SystemLog::install(log);
        bringForward(editor);
        bringForward(vault, false);
        copy("hunter4");
        bringForward(editor, false);
        pollAndSettle();
        // Counted: said at once, or within a second of the last such line.
        PellorinTest::waitUntil([&] { return !log->entries().empty(); }, 2000);
        Platform::SystemLog::install(nullptr);
        EXPECT_EQ(texts(), QList<QByteArray>{"notes"});
        EXPECT_EQ(pasteboard.keptCount(), 0);
        ASSERT_EQ(log->entries().size(), 1u);
        EXPECT_TRUE(log->entries().front().message.contains(QStringLiteral("not known")));

        // Capture goes on with the next copy.
        copy("after");
        pollAndSettle();
        EXPECT_EQ(texts(), (QList<QByteArray>{"notes", "after"}));
    }
}

TEST_F(PasteboardMonitorTest, ChangeReplacedBeforeItsReadBeganIsNeitherReadLiveNorLostWithoutALogLine)
{
    auto log = std::make_shared<Platform::FakeSystemLog>();
    Platform::SystemLog::install(log);
    // The read thread is held up, so the read of "notes" begins only after the next copy replaced it.
    auto* blocker = new QObject;
    blocker->moveToThread(&monitor->readQueue());
    std::binary_semaphore release(0);
    QMetaObject::invokeMethod(blocker, [&] { release.acquire(); });

    copy("notes");
    monitor->poll();
    ASSERT_TRUE(monitor->isReading());
    // Copied with an ignored application in front: judged at its own poll, and never read.
    ignored.append(QStringLiteral("org.example.editor"));
    copy("hunter2");
    release.release();
    ASSERT_TRUE(waitUntil([&] { return !monitor->isReading(); }));
    QCoreApplication::processEvents();
    pollAndSettle();
    EXPECT_TRUE(monitor->isUpToDate());
    blocker->deleteLater();
    Platform::SystemLog::install(nullptr);

    EXPECT_TRUE(captured.isEmpty());
    EXPECT_EQ(pasteboard.readCount(Types::plainText), 0) << "the live clipboard was read for another change";
    bool logged = false;
    for (const auto& entry : log->entries())
        logged = logged || entry.message.contains(QStringLiteral("1 clipboard change(s) were not recorded"));
    EXPECT_TRUE(logged);
}

TEST_F(PasteboardMonitorTest, ChangesGoneBeforeThePollAreCountedInOneLogLine)
{
    auto log = std::make_shared<Platform::FakeSystemLog>();
    Platform::SystemLog::install(log);
    pasteboard.setKeepsEveryChange(true);
    monitor->start(3600); // polled by hand only
    copy("first");
    // Three changes whose contents nobody could take in time, then one that was taken.
    for (int i = 0; i < 3; ++i)
        pasteboard.bumpChangeCount();
    copy("last");
    pollAndSettle();
    pollAndSettle();
    Platform::SystemLog::install(nullptr);
    EXPECT_EQ(texts(), (QList<QByteArray>{"first", "last"}));
    std::vector<QString> lines;
    for (const auto& entry : log->entries())
        lines.push_back(entry.message);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("3 clipboard change(s) were not recorded")))
        << lines.front().toStdString();
}

TEST_F(PasteboardMonitorTest, WithNoWindowInFrontTheClipboardOwnersApplicationIsJudged)
{
    const RunningApplication vault{77, QStringLiteral("org.example.vault"), QStringLiteral("Vault"), {}, {}};
    const RunningApplication shooter{
        78, QStringLiteral("org.example.shooter"), QStringLiteral("Shooter"), {}, {}};
    workspace.windows.insert(0x400004, vault);
    workspace.windows.insert(0x600004, shooter);
    ignored = {QStringLiteral("org.example.vault")};
    auto log = std::make_shared<Platform::FakeSystemLog>();
    Platform::SystemLog::install(log);
    pasteboard.setKeepsEveryChange(true);
    monitor->start(3600); // polled by hand only
    workspace.frontmost.reset();
    pasteboard.switchFront();

    struct Case {
        const char* what;
        quint64 owner;
        QByteArray text;
        bool recorded;
        std::optional<QString> source;
    };
    const Case cases[] = {
        {"an excluded application's owner", 0x400004, "hunter2", false, std::nullopt},
        {"another application's owner", 0x600004, "screenshot", true, QStringLiteral("org.example.shooter")},
        {"an owner that names no application", 0x800004, "from a script", true, std::nullopt},
        {"no owner told", 0, "from nowhere", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        captured.clear();
        pasteboard.setOwnerWindow(c.owner);
        copy(c.text);
        // Judged before anything is asked of the owner: an excluded one is not even read early.
        EXPECT_EQ(pasteboard.keptCount(), c.recorded ? 1 : 0);
        pollAndSettle();
        ASSERT_EQ(captured.size(), c.recorded ? 1 : 0);
        if (c.recorded) {
            EXPECT_EQ(texts().front(), c.text);
            EXPECT_EQ(captured.front().sourceAppBundleID, c.source);
        }
    }
    Platform::SystemLog::install(nullptr);
    // The copies whose application could not be known are said to be so.
    QStringList lines;
    for (const auto& entry : log->entries())
        lines.append(entry.message);
    EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("could not be known")))
        << lines.join(u'\n').toStdString();

    // With a window in front, that window's application is the source, whoever owns the clipboard.
    workspace.frontmost = shooter;
    pasteboard.switchFront();
    captured.clear();
    pasteboard.setOwnerWindow(0x400004);
    copy("typed in the shooter");
    pollAndSettle();
    ASSERT_EQ(captured.size(), 1);
    EXPECT_EQ(captured.front().sourceAppBundleID, QStringLiteral("org.example.shooter"));
}

TEST_F(PasteboardMonitorTest, AnOwnerCopyingInALoopIsLookedUpOnceAndRulesMadeMeanwhileHold)
{
    // A script with no window in front copies again and again with one window: its application is found
    // once, not on each copy, and a rule made in the middle of the burst applies to the very next copy.
    const RunningApplication shooter{
        78, QStringLiteral("org.example.shooter"), QStringLiteral("Shooter"), {}, {}};
    workspace.windows.insert(0x600004, shooter);
    pasteboard.setKeepsEveryChange(true);
    monitor->start(3600); // polled by hand only
    workspace.frontmost.reset();
    pasteboard.switchFront();
    pasteboard.setOwnerWindow(0x600004);
    const int queriesBefore = workspace.windowQueries;
    for (const QByteArray& text : {QByteArray("one"), QByteArray("two"), QByteArray("three")}) {
        copy(text);
        pollAndSettle();
    }
    EXPECT_EQ(texts(), (QList<QByteArray>{"one", "two", "three"}));
    EXPECT_EQ(workspace.windowQueries - queriesBefore, 1);

    ignored = {QStringLiteral("org.example.shooter")};
    monitor->sourceRulesChanged();
    captured.clear();
    copy("after the rule");
    EXPECT_EQ(pasteboard.keptCount(), 0) << "taken early though its application is now ignored";
    pollAndSettle();
    EXPECT_TRUE(captured.isEmpty());
}
