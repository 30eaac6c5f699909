#include "Services/PasteService.h"

#include "PellorinCapture/PasteboardMonitor.h"
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinPaste/KeyboardLayout.h"
#include "Platform/Fake/AppPresence/FakeAppPresence.h"
#include "Platform/Fake/Keyboard/FakeKeyEventPoster.h"
#include "Platform/Fake/Pasteboard/FakePasteboard.h"
#include "Platform/Fake/Permissions/FakePermissionServices.h"
#include "Platform/Fake/Workspace/FakeWorkspace.h"
#include "Services/PasteboardFetchWait.h"
#include "Support/AppSettings.h"
#include "VelmorSystem/UserDefaults.h"

#include "PellorinCore/CapturedClip.h"
#include "PellorinStorage/ClipStore.h"
#include "TestSupport/TestHelpers.h"
#include "TestSupport/TestImages.h"
#include "VelmorDiagnostics/Error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace Pellorin;
using namespace std::chrono_literals;
using PellorinTest::waitUntil;

namespace {

const QString plainTextType = QStringLiteral("public.utf8-plain-text");

QByteArray pngBytes()
{
    return PellorinTest::plainImage(4, 4, Qt::red, "PNG", QImage::Format_ARGB32);
}

// The clipboard as the paste target sees it: each write is an event, described by its items.
class RecordingPasteboard : public Platform::FakePasteboard {
public:
    explicit RecordingPasteboard(QStringList& events)
        : m_events(events)
    {
    }
    bool writeObjects(const QList<Platform::PasteboardItemPtr>& items) override
    {
        m_events << QStringLiteral("write");
        QStringList described;
        for (const Platform::PasteboardItemPtr& item : items) {
            const QStringList types = item->types();
            QString text = types.contains(plainTextType) ? QString::fromUtf8(*item->data(plainTextType))
                                                         : QStringLiteral("png");
            if (types.contains(PasteboardTypes::html))
                text += QStringLiteral(" +html");
            described << text;
        }
        writes << described.join(u'|');
        return FakePasteboard::writeObjects(items);
    }
    // One entry per write: its items' plain texts ("png" for an image) joined by "|".
    QStringList writes;

private:
    QStringList& m_events;
};

// The synthetic keystroke is an event, and the target fetches what it pastes unless told not to.
class RecordingPoster : public Platform::FakeKeyEventPoster {
public:
    RecordingPoster(QStringList& events, Platform::Pasteboard& pasteboard)
        : m_events(events)
        , m_pasteboard(pasteboard)
    {
    }
    void flush() override
    {
        FakeKeyEventPoster::flush();
        m_events << QStringLiteral("Ctrl+V");
        if (targetFetches)
            m_pasteboard.noteServedRequest();
    }
    bool targetFetches = true;

private:
    QStringList& m_events;
    Platform::Pasteboard& m_pasteboard;
};

class RecordingPresence : public Platform::FakeAppPresence {
public:
    explicit RecordingPresence(QStringList& events)
        : m_events(events)
    {
    }
    void hide() override
    {
        m_events << QStringLiteral("hideApp");
        FakeAppPresence::hide();
    }

private:
    QStringList& m_events;
};

// Every wait is an event and held until the test lets it pass; a wait for a fetch ends at once when the
// target has fetched already.
class HeldClock : public PasteClock {
public:
    HeldClock(QStringList& events, Platform::Pasteboard& pasteboard)
        : m_events(events)
        , m_pasteboard(pasteboard)
    {
    }
    void wait(std::chrono::milliseconds duration, std::function<void()> then) override
    {
        m_events << QStringLiteral("wait %1").arg(duration.count());
        waits << duration;
        pending << std::move(then);
    }
    void waitForFetch(qint64 since, std::chrono::milliseconds limit, std::function<void()> then) override
    {
        m_events << QStringLiteral("fetch %1").arg(limit.count());
        if (m_pasteboard.servedRequestCount() > since)
            return then();
        pending << std::move(then);
    }
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

    QList<std::chrono::milliseconds> waits;
    QList<std::function<void()>> pending;

private:
    QStringList& m_events;
    Platform::Pasteboard& m_pasteboard;
};

// The service on the platform's fakes, with every outside effect recorded in order; waits are held until
// the test lets them pass.
struct Harness {
    std::shared_ptr<ClipStore> store = ClipStore::inMemory(QStringLiteral("dev"));
    QStringList events;
    QStringList hints;
    QStringList reports;
    RecordingPasteboard pasteboard{events};
    Platform::FakeWorkspace workspace;
    PasteboardMonitor monitor{pasteboard, workspace};
    RecordingPresence presence{events};
    Platform::FakePermissionServices permissions;
    RecordingPoster poster{events, pasteboard};
    KeyboardLayout layout{nullptr};
    QTemporaryDir settingsFolder;
    AppSettings settings{settingsFolder.filePath(QStringLiteral("Pellorin.conf"))};
    HeldClock* clock = nullptr;
    QList<QUuid> added;
    std::unique_ptr<PasteService> service;

    Harness()
    {
        // Whether the access to post events was asked for is remembered across runs: none was, here.
        Velmor::UserDefaults::open()->clear();
        permissions.postEvents = true;
        auto heldClock = std::make_unique<HeldClock>(events, pasteboard);
        clock = heldClock.get();
        service = std::make_unique<PasteService>(PasteService::Parts{.store = store,
                                                                     .monitor = monitor,
                                                                     .pasteboard = pasteboard,
                                                                     .presence = presence,
                                                                     .permissions = permissions,
                                                                     .keyEventPoster = poster,
                                                                     .layout = layout,
                                                                     .workspace = workspace,
                                                                     .settings = settings},
                                                 std::move(heldClock));
        QObject::connect(service.get(), &PasteService::willSimulatePaste,
                         [this] { events << QStringLiteral("willSimulate"); });
        QObject::connect(service.get(), &PasteService::didSimulatePaste,
                         [this] { events << QStringLiteral("didSimulate"); });
        QObject::connect(service.get(), &PasteService::hintRequested,
                         [this](const QString& text) { hints << text; });
        QObject::connect(service.get(), &PasteService::failed,
                         [this](const QString& operation, const std::exception& error) {
                             const auto* velmor = dynamic_cast<const Velmor::Error*>(&error);
                             reports << operation + QStringLiteral(": ") +
                                            (velmor ? velmor->localizedDescription()
                                                    : QString::fromUtf8(error.what()));
                         });
    }

    ClipItem add(const QList<QPair<QString, QByteArray>>& flavors)
    {
        QList<CapturedClip::Flavor> list;
        for (const auto& [type, data] : flavors)
            list.append({type, data, 0});
        const auto result = store->ingest(CapturedClip(list, QDateTime::currentDateTimeUtc()), false);
        EXPECT_TRUE(result.has_value());
        added << result->id;
        return *store->item(result->id);
    }
    ClipItem text(const QString& value) { return add({{plainTextType, value.toUtf8()}}); }
    ClipItem image() { return add({{QStringLiteral("public.png"), pngBytes()}}); }

    // Lets the oldest held wait pass once the service has asked for one.
    void passWait()
    {
        ASSERT_TRUE(waitUntil([this] { return !clock->pending.isEmpty(); }));
        clock->pending.takeFirst()();
    }
    bool waitForEvent(const QString& event)
    {
        return waitUntil([this, event] { return events.contains(event); });
    }
    // The items whose use the store has recorded, in the order they were added.
    QList<QUuid> usedItems() const
    {
        QList<QUuid> used;
        for (const QUuid& id : added)
            if (const std::optional<ClipItem> item = store->item(id); item && item->useCount > 1)
                used << id;
        return used;
    }
    // Another application copies: the capture has not read it yet.
    void copyElsewhere()
    {
        pasteboard.copy({Platform::FakePasteboard::makeItem({{plainTextType, QByteArray("elsewhere")}})});
    }
};

QString kindsOf(const QList<QList<ClipItem>>& batches)
{
    QStringList parts;
    for (const auto& batch : batches) {
        QString part;
        for (const ClipItem& item : batch)
            part += item.isTextLike() ? QLatin1Char('t') : QLatin1Char('i');
        parts << part;
    }
    return parts.join(QLatin1Char('|'));
}

} // namespace

TEST(PasteServiceTest, BatchesKeepTextRunsTogetherAndEveryOtherItemAlone)
{
    ClipItem text;
    text.kind = ClipKind::text;
    ClipItem image;
    image.kind = ClipKind::image;
    ClipItem file;
    file.kind = ClipKind::file;
    const struct {
        QList<ClipItem> items;
        QString expected;
    } cases[] = {
        {{}, QString()},
        {{image}, QStringLiteral("i")},
        {{text, text, text}, QStringLiteral("ttt")},
        {{text, image, text, text}, QStringLiteral("t|i|tt")},
        {{image, file}, QStringLiteral("i|i")},
        {{image, text, text, image}, QStringLiteral("i|tt|i")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kindsOf(PasteService::batches(c.items)), c.expected) << c.expected.toStdString();
}

TEST(PasteServiceTest, SeveralTextsAreOneJoinedWriteAndOneKeystrokeWithoutUseRecord)
{
    Harness h;
    const QList<ClipItem> items{h.text(QStringLiteral("one")), h.text(QStringLiteral("two")),
                                h.text(QStringLiteral("three"))};
    h.service->paste(items);
    h.passWait(); // before the keystroke
    h.passWait(); // before the head comes back
    EXPECT_EQ(h.events, (QStringList{"write", "willSimulate", "wait 60", "Ctrl+V", "wait 400", "fetch 600",
                                     "didSimulate"}));
    EXPECT_EQ(h.pasteboard.writes, QStringList{"one\ntwo\nthree"});
    EXPECT_TRUE(h.monitor.isUpToDate()) << "the capture would record our own write";
    EXPECT_FALSE(h.service->isPasting());
    EXPECT_TRUE(h.usedItems().isEmpty());
}

TEST(PasteServiceTest, MixedItemsGoOutInBatchesWithTheGapAfterEachKeystroke)
{
    Harness h;
    const QList<ClipItem> items{h.text(QStringLiteral("a")), h.image(), h.text(QStringLiteral("b")),
                                h.text(QStringLiteral("c"))};
    h.service->paste(items);
    for (int i = 0; i < 4; ++i)
        h.passWait();
    EXPECT_EQ(h.events, (QStringList{"write", "willSimulate", "wait 60", "Ctrl+V", "wait 250", "fetch 750",
                                     "write", "willSimulate", "Ctrl+V", "wait 250", "fetch 750", "write",
                                     "willSimulate", "Ctrl+V", "wait 400", "fetch 600", "didSimulate"}));
    EXPECT_EQ(h.pasteboard.writes, (QStringList{"a", "png", "b\nc"}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.usedItems().isEmpty());
}

TEST(PasteServiceTest, OneItemRecordsItsUseAndFollowsThePlainTextDefaultOfTheMoment)
{
    Harness h;
    const ClipItem item = h.add({{plainTextType, "alone"}, {PasteboardTypes::html, "<b>alone</b>"}});
    h.settings.setPastePlainTextByDefault(true);
    h.service->paste({item});
    h.settings.setPastePlainTextByDefault(false); // read at the call, not later
    h.passWait();
    h.passWait();
    EXPECT_EQ(h.pasteboard.writes, QStringList{"alone"});
    EXPECT_TRUE(waitUntil([&] { return h.usedItems() == QList<QUuid>{item.id}; }));

    h.service->paste({item}, false);
    h.passWait();
    h.passWait();
    EXPECT_EQ(h.pasteboard.writes, (QStringList{"alone", "alone +html"}));
}

// The use record runs on a worker: the service waits for it when it goes, so a use is never half written
// by a service that is gone.
TEST(PasteServiceTest, ItsWorkersAreDoneBeforeTheServiceIsGone)
{
    Harness h;
    const ClipItem item = h.text(QStringLiteral("alone"));
    bool written = false;
    h.service->writeToPasteboard({item}, false, true, false, [&](bool ok) { written = ok; });
    ASSERT_TRUE(waitUntil([&] { return written; }));
    h.service.reset();
    EXPECT_EQ(h.usedItems(), QList<QUuid>{item.id});
}

TEST(PasteServiceTest, WhenTheProgramIsInFrontItHidesFirstAndWaitsLongerForTheKeystroke)
{
    Harness h;
    h.presence.active = true;
    h.service->paste({h.text(QStringLiteral("x"))});
    h.passWait();
    h.passWait();
    EXPECT_EQ(h.events, (QStringList{"hideApp", "write", "willSimulate", "wait 180", "Ctrl+V", "wait 400",
                                     "fetch 600", "didSimulate"}));
}

TEST(PasteServiceTest, ANewPasteInTheGapBetweenBatchesStopsTheFirstBeforeItsNextKeystroke)
{
    Harness h;
    const QList<ClipItem> first{h.text(QStringLiteral("a")), h.image()};
    const ClipItem second = h.text(QStringLiteral("second"));
    h.service->paste(first);
    h.passWait(); // first keystroke sent; now in the 250 ms gap
    ASSERT_EQ(h.events.count("Ctrl+V"), 1);
    ASSERT_EQ(h.clock->pending.size(), 1);
    h.service->paste({second});
    // The cut-short gap resumes the first task at once; it must end there.
    ASSERT_TRUE(h.waitForEvent("wait 60"));
    h.clock->pending.takeFirst()(); // the first's timer firing late must not wake it twice
    h.passWait();
    h.passWait();
    EXPECT_EQ(h.events.count("Ctrl+V"), 2);
    EXPECT_EQ(h.events.count("didSimulate"), 1);
    EXPECT_EQ(h.pasteboard.writes, (QStringList{"a", "second"})); // the image never
    EXPECT_FALSE(h.service->isPasting());
}

TEST(PasteServiceTest, ANewPasteDuringTheFinalWaitRestoresTheStackHeadAtOnce)
{
    Harness h;
    h.service->paste({h.text(QStringLiteral("a"))});
    h.passWait();
    ASSERT_TRUE(h.waitForEvent("wait 400"));
    h.service->paste({h.text(QStringLiteral("b"))});
    ASSERT_TRUE(h.waitForEvent("didSimulate")); // without the 400 ms passing
    EXPECT_EQ(h.events.count("Ctrl+V"), 1);
    h.passWait(); // the first's own timer: nothing more
    h.passWait();
    h.passWait();
    EXPECT_EQ(h.events.count("Ctrl+V"), 2);
    EXPECT_EQ(h.events.count("didSimulate"), 2);
}

TEST(PasteServiceTest, WithoutThePermissionItCopiesHintsAndAsksOnlyOnce)
{
    Harness h;
    h.permissions.postEvents = false;
    h.presence.active = true;
    const QList<ClipItem> items{h.text(QStringLiteral("a")), h.image()};
    h.service->paste(items);
    ASSERT_TRUE(waitUntil([&] { return !h.hints.isEmpty(); }));
    EXPECT_EQ(h.hints, QStringList{"Copied — press Ctrl+V to paste"});
    EXPECT_EQ(h.events, QStringList{"write"});            // the program stays in front: the user pastes
    EXPECT_EQ(h.pasteboard.writes, QStringList{"a|png"}); // all items in one write
    EXPECT_EQ(h.permissions.requestLog, QStringList{"postEvents"});

    const ClipItem single = h.text(QStringLiteral("single"));
    h.service->paste({single});
    ASSERT_TRUE(waitUntil([&] { return h.hints.size() == 2; }));
    EXPECT_EQ(h.permissions.requestLog, QStringList{"postEvents"});
    EXPECT_EQ(h.events.count("Ctrl+V"), 0);
    EXPECT_TRUE(h.clock->waits.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return h.usedItems() == QList<QUuid>{single.id}; }));
}

TEST(PasteServiceTest, AnItemWithoutStoredContentIsReportedAndNothingIsWritten)
{
    Harness h;
    ClipItem vanished;
    vanished.id = QUuid::createUuid();
    vanished.kind = ClipKind::image;
    h.service->paste({vanished});
    ASSERT_TRUE(waitUntil([&] { return !h.reports.isEmpty(); }));
    EXPECT_EQ(h.reports, QStringList{"Paste: The content of this item is no longer available."});
    EXPECT_TRUE(waitUntil([&] { return !h.service->isPasting(); }));
    EXPECT_TRUE(h.events.isEmpty()) << h.events.join(u';').toStdString();

    // The system refusing the write is the same failure, and the copy another application made meanwhile
    // is still the capture's to read.
    h.copyElsewhere();
    h.pasteboard.setAcceptsWrites(false);
    h.service->paste({h.image()});
    ASSERT_TRUE(waitUntil([&] { return h.reports.size() == 2; }));
    EXPECT_EQ(h.reports[1], h.reports[0]);
    EXPECT_TRUE(waitUntil([&] { return !h.service->isPasting(); }));
    EXPECT_EQ(h.events.count("Ctrl+V"), 0);
    EXPECT_FALSE(h.monitor.isUpToDate()) << "the other application's copy was skipped unread";
}

TEST(PasteServiceTest, EmptyPasteWritesNothing)
{
    Harness h;
    h.service->paste({});
    EXPECT_TRUE(waitUntil([&] { return !h.service->isPasting(); }));
    h.permissions.postEvents = false;
    h.service->paste({});
    EXPECT_TRUE(waitUntil([&] { return !h.service->isPasting(); }));
    EXPECT_TRUE(h.events.isEmpty()) << h.events.join(u';').toStdString();
    EXPECT_TRUE(h.hints.isEmpty());
    EXPECT_TRUE(h.reports.isEmpty());
}

TEST(PasteServiceTest, RestoringWritesNothingOverAChangeTheCaptureHasNotRead)
{
    Harness h;
    const ClipItem item = h.text(QStringLiteral("head"));
    std::optional<bool> result;
    h.copyElsewhere();
    h.service->writeToPasteboard({item}, false, false, true, [&](bool written) { result = written; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_TRUE(h.events.isEmpty());
    EXPECT_TRUE(h.reports.isEmpty());

    result.reset();
    h.monitor.skipCurrentContent(); // the capture has read it
    h.service->writeToPasteboard({item}, false, false, true, [&](bool written) { result = written; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(h.events, QStringList{"write"});
    EXPECT_TRUE(h.monitor.isUpToDate());
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.usedItems().isEmpty());
}

TEST(PasteServiceTest, CopyRecordsUseOnlyForASingleItemAndNeverPastes)
{
    Harness h;
    const ClipItem a = h.text(QStringLiteral("a"));
    const ClipItem b = h.add({{plainTextType, "b"}, {PasteboardTypes::html, "<b>b</b>"}});
    h.service->copy({a, b}, false);
    ASSERT_TRUE(waitUntil([&] { return h.pasteboard.writes.size() == 1; }));
    h.service->copy({b}, true);
    ASSERT_TRUE(waitUntil([&] { return h.pasteboard.writes.size() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return h.usedItems() == QList<QUuid>{b.id}; }));
    EXPECT_EQ(h.pasteboard.writes, (QStringList{"a\nb", "b"}));
    EXPECT_EQ(h.events.count("Ctrl+V"), 0);
    EXPECT_TRUE(h.hints.isEmpty());
}

TEST(PasteServiceTest, TheNextBatchWaitsForTheTargetToFetchThePreviousOne)
{
    Harness h;
    h.poster.targetFetches = false; // a target that is slow to ask for the data
    h.service->paste({h.text(QStringLiteral("a")), h.image()});
    h.passWait(); // before the first keystroke
    h.passWait(); // the 250 ms gap
    ASSERT_TRUE(h.waitForEvent("fetch 750"));
    QCoreApplication::processEvents();
    EXPECT_EQ(h.events.count("write"), 1) << "the image replaced the text before the target had read it";
    h.passWait(); // the fetch wait ends (its limit, or the fetch)
    ASSERT_TRUE(h.waitForEvent("wait 400"));
    EXPECT_EQ(h.events.count("write"), 2);
    h.passWait();
    ASSERT_TRUE(h.waitForEvent("fetch 600"));
    EXPECT_FALSE(h.events.contains("didSimulate")) << "the stack's head came back before the target had read";
    h.passWait();
    EXPECT_TRUE(h.events.contains("didSimulate"));
    EXPECT_FALSE(h.service->isPasting());
}

TEST(PasteServiceTest, ANewPasteWhileWaitingForTheFetchRestoresTheStackHeadAtOnce)
{
    Harness h;
    h.poster.targetFetches = false;
    h.service->paste({h.text(QStringLiteral("a"))});
    h.passWait();
    h.passWait();
    ASSERT_TRUE(h.waitForEvent("fetch 600"));
    h.poster.targetFetches = true;
    h.service->paste({h.text(QStringLiteral("b"))});
    ASSERT_TRUE(h.waitForEvent("didSimulate"));
    h.clock->pending.takeFirst()(); // the first's fetch wait ending late: nothing more
    h.passWait();
    h.passWait();
    EXPECT_EQ(h.events.count("Ctrl+V"), 2);
    EXPECT_EQ(h.events.count("didSimulate"), 2);
}

TEST(PasteServiceTest, TextsWithNothingLeftToJoinAreReportedAndNothingIsPasted)
{
    Harness h;
    ClipItem gone;
    gone.kind = ClipKind::text;
    QList<ClipItem> items;
    for (int i = 0; i < 2; ++i) {
        gone.id = QUuid::createUuid();
        items << gone;
    }
    h.service->paste(items);
    ASSERT_TRUE(waitUntil([&] { return !h.reports.isEmpty(); }));
    EXPECT_EQ(h.reports, QStringList{"Paste: The content of this item is no longer available."});
    EXPECT_TRUE(waitUntil([&] { return !h.service->isPasting(); }));
    EXPECT_TRUE(h.events.isEmpty()) << h.events.join(u';').toStdString();
}

TEST(PasteboardFetchWaitTest, EndsOnceTheFetchesAfterTheKeystrokeHaveStoppedOrAtItsLimit)
{
    using namespace std::chrono_literals;
    Platform::FakePasteboard pasteboard;
    int calls = 0;
    auto count = [&calls] { ++calls; };

    // A fetch before the keystroke (a clipboard tool reading every change) does not count.
    pasteboard.noteServedRequest();
    const qint64 atKeystroke = pasteboard.servedRequestCount();
    PasteboardFetchWait::start(pasteboard, atKeystroke, 1h, count, 1ms);
    QThread::msleep(5);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    pasteboard.noteServedRequest();
    pasteboard.noteServedRequest(); // several targets of one paste: still one call
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    QThread::msleep(5);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);

    // Fetched already and quiet since: at once.
    PasteboardFetchWait::start(pasteboard, atKeystroke, 1h, count, 1ms);
    EXPECT_EQ(calls, 2);

    // A target that never fetches: the limit ends the wait.
    PasteboardFetchWait::start(pasteboard, pasteboard.servedRequestCount(), 1ms, count);
    ASSERT_TRUE(waitUntil([&] { return calls == 3; }));
    pasteboard.noteServedRequest();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 3);
}

// A busy target asks for the text, then for an image it might take, then for the text again: the contents
// must not be replaced between its requests, only once they have stopped.
TEST(PasteboardFetchWaitTest, ASlowTargetKeepsTheContentsUntilItsRequestsHaveStopped)
{
    using namespace std::chrono_literals;
    Platform::FakePasteboard pasteboard;
    int calls = 0;
    auto count = [&calls] { ++calls; };

    // Still asking: however long the gaps, the wait goes on.
    const qint64 atKeystroke = pasteboard.servedRequestCount();
    PasteboardFetchWait::start(pasteboard, atKeystroke, 1h, count, 1h);
    for (int request = 0; request < 3; ++request) {
        pasteboard.noteServedRequest();
        QThread::msleep(20);
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 0) << "replaced after request " << request + 1;
    }

    // Never sooner than the quiet time after the last request, also when the first is long past.
    QElapsedTimer sinceLast;
    sinceLast.start();
    pasteboard.noteServedRequest();
    PasteboardFetchWait::start(pasteboard, atKeystroke, 1h, count, 60ms);
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    EXPECT_GE(sinceLast.elapsed(), 60);

    // A target that never stops asking (a tool reading every change) still gets the limit.
    PasteboardFetchWait::start(pasteboard, atKeystroke, 30ms, count, 1h);
    ASSERT_TRUE(waitUntil([&] {
        pasteboard.noteServedRequest();
        return calls == 2;
    }));
}
