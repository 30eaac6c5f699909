#include "Services/PasteService.h"

#include "Platform/Pasteboard/FakePasteboard.h"
#include "Services/PasteboardFetchWait.h"

#include "PellorinCore/CapturedClip.h"
#include "PellorinStorage/ClipStore.h"
#include "TestSupport/TestHelpers.h"
#include "TestSupport/TestImages.h"
#include "VelmorDiagnostics/Error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

// The service with every outside effect recorded in order; waits are held until the test lets them pass.
struct Harness {
    std::shared_ptr<ClipStore> store = ClipStore::inMemory(QStringLiteral("dev"));
    QStringList events;
    QList<std::chrono::milliseconds> waits;
    QList<std::function<void()>> pendingWaits;
    QList<QList<PasteService::Group>> writtenGroups;
    QList<bool> plainTextFlags;
    QStringList writtenTexts;
    QStringList hints;
    QStringList reports;
    std::mutex usedMutex;
    QList<QUuid> used;
    bool upToDate = true;
    bool writerAccepts = true;
    bool appActive = false;
    bool plainByDefault = false;
    bool wasRequested = false;
    // The paste target: fetches what each keystroke pastes, unless told not to.
    bool targetFetches = true;
    qint64 fetches = 0;
    Velmor::PermissionStatus postEvents = Velmor::PermissionStatus::granted;
    std::unique_ptr<PasteService> service;

    Harness()
    {
        PasteService::Environment environment;
        environment.store = store;
        environment.writeGroups = [this](const QList<PasteService::Group>& groups, bool plainTextOnly) {
            events << QStringLiteral("write");
            writtenGroups << groups;
            plainTextFlags << plainTextOnly;
            return writerAccepts;
        };
        environment.writePlainText = [this](const QString& text) {
            events << QStringLiteral("write");
            writtenTexts << text;
            return writerAccepts;
        };
        environment.sendPaste = [this] {
            events << QStringLiteral("Ctrl+V");
            if (targetFetches)
                ++fetches;
        };
        environment.servedRequestCount = [this] { return fetches; };
        environment.waitForFetch = [this](qint64 since, std::chrono::milliseconds limit,
                                          std::function<void()> then) {
            events << QStringLiteral("fetch %1").arg(limit.count());
            if (fetches > since)
                return then();
            pendingWaits << std::move(then);
        };
        environment.isMonitorUpToDate = [this] { return upToDate; };
        environment.skipCurrentContent = [this] { events << QStringLiteral("skip"); };
        environment.pastePlainTextByDefault = [this] { return plainByDefault; };
        environment.isAppActive = [this] { return appActive; };
        environment.hideApp = [this] { events << QStringLiteral("hideApp"); };
        environment.postEventsStatus = [this] { return postEvents; };
        environment.postEventsWasRequested = [this] { return wasRequested; };
        environment.requestPostEvents = [this] {
            events << QStringLiteral("request");
            wasRequested = true;
        };
        environment.markUsed = [this](const QUuid& id, const QDateTime&) {
            std::lock_guard lock(usedMutex);
            used << id;
        };
        environment.wait = [this](std::chrono::milliseconds duration, std::function<void()> then) {
            events << QStringLiteral("wait %1").arg(duration.count());
            waits << duration;
            pendingWaits << std::move(then);
        };
        environment.report = [this](const QString& operation, const std::exception& error) {
            const auto* velmor = dynamic_cast<const Velmor::Error*>(&error);
            reports << operation + QStringLiteral(": ") +
                           (velmor ? velmor->localizedDescription() : QString::fromUtf8(error.what()));
        };
        environment.hint = [this](const QString& text) { hints << text; };
        service = std::make_unique<PasteService>(std::move(environment));
        QObject::connect(service.get(), &PasteService::willSimulatePaste,
                         [this] { events << QStringLiteral("willSimulate"); });
        QObject::connect(service.get(), &PasteService::didSimulatePaste,
                         [this] { events << QStringLiteral("didSimulate"); });
    }

    ClipItem add(const QList<QPair<QString, QByteArray>>& flavors)
    {
        QList<CapturedClip::Flavor> list;
        for (const auto& [type, data] : flavors)
            list.append({type, data, 0});
        const auto result = store->ingest(CapturedClip(list, QDateTime::currentDateTimeUtc()), false);
        EXPECT_TRUE(result.has_value());
        return *store->item(result->id);
    }
    ClipItem text(const QString& value) { return add({{plainTextType, value.toUtf8()}}); }
    ClipItem image() { return add({{QStringLiteral("public.png"), pngBytes()}}); }

    // Lets the oldest held wait pass once the service has asked for one.
    void passWait()
    {
        ASSERT_TRUE(waitUntil([this] { return !pendingWaits.isEmpty(); }));
        pendingWaits.takeFirst()();
    }
    bool waitForEvent(const QString& event)
    {
        return waitUntil([this, event] { return events.contains(event); });
    }
    QList<QUuid> usedItems()
    {
        std::lock_guard lock(usedMutex);
        return used;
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
    EXPECT_EQ(h.events, (QStringList{"write", "skip", "willSimulate", "wait 60", "Ctrl+V", "wait 400",
                                     "fetch 600", "didSimulate"}));
    EXPECT_EQ(h.writtenTexts, QStringList{"one\ntwo\nthree"});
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
    EXPECT_EQ(h.events,
              (QStringList{"write",        "skip",      "willSimulate", "wait 60",   "Ctrl+V",
                           "wait 250",     "fetch 750", "write",        "skip",      "willSimulate",
                           "Ctrl+V",       "wait 250",  "fetch 750",    "write",     "skip",
                           "willSimulate", "Ctrl+V",    "wait 400",     "fetch 600", "didSimulate"}));
    ASSERT_EQ(h.writtenGroups.size(), 2);
    EXPECT_EQ(h.writtenGroups[0].size(), 1); // text "a" as its stored representations
    EXPECT_EQ(h.writtenGroups[1].size(), 1); // the image
    EXPECT_EQ(h.writtenTexts, QStringList{"b\nc"});
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.usedItems().isEmpty());
}

TEST(PasteServiceTest, OneItemRecordsItsUseAndFollowsThePlainTextDefaultOfTheMoment)
{
    Harness h;
    const ClipItem item = h.text(QStringLiteral("alone"));
    h.plainByDefault = true;
    h.service->paste({item});
    h.plainByDefault = false; // read at the call, not later
    h.passWait();
    h.passWait();
    EXPECT_EQ(h.plainTextFlags, QList<bool>{true});
    EXPECT_TRUE(waitUntil([&] { return h.usedItems() == QList<QUuid>{item.id}; }));

    h.service->paste({item}, false);
    h.passWait();
    h.passWait();
    EXPECT_EQ(h.plainTextFlags, (QList<bool>{true, false}));
}

// The use record runs on a worker with the service's environment: the service waits for it when it goes,
// so nothing it calls outlives what it calls into.
TEST(PasteServiceTest, ItsWorkersAreDoneBeforeTheServiceIsGone)
{
    Harness h;
    const ClipItem item = h.text(QStringLiteral("alone"));
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    h.service.reset();
    PasteService::Environment environment;
    environment.store = h.store;
    environment.writePlainText = [](const QString&) { return true; };
    environment.writeGroups = [](const QList<PasteService::Group>&, bool) { return true; };
    environment.isMonitorUpToDate = [] { return true; };
    environment.skipCurrentContent = [] {};
    environment.report = [](const QString&, const std::exception&) {};
    environment.markUsed = [&](const QUuid&, const QDateTime&) {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        finished = true;
    };
    auto service = std::make_unique<PasteService>(std::move(environment));
    bool written = false;
    service->writeToPasteboard({item}, false, true, false, [&](bool ok) { written = ok; });
    ASSERT_TRUE(waitUntil([&] { return written && started; }));
    service.reset();
    EXPECT_TRUE(finished);
}

TEST(PasteServiceTest, WhenTheProgramIsInFrontItHidesFirstAndWaitsLongerForTheKeystroke)
{
    Harness h;
    h.appActive = true;
    h.service->paste({h.text(QStringLiteral("x"))});
    h.passWait();
    h.passWait();
    EXPECT_EQ(h.events, (QStringList{"hideApp", "write", "skip", "willSimulate", "wait 180", "Ctrl+V",
                                     "wait 400", "fetch 600", "didSimulate"}));
}

TEST(PasteServiceTest, ANewPasteInTheGapBetweenBatchesStopsTheFirstBeforeItsNextKeystroke)
{
    Harness h;
    const QList<ClipItem> first{h.text(QStringLiteral("a")), h.image()};
    const ClipItem second = h.text(QStringLiteral("second"));
    h.service->paste(first);
    h.passWait(); // first keystroke sent; now in the 250 ms gap
    ASSERT_EQ(h.events.count("Ctrl+V"), 1);
    ASSERT_EQ(h.pendingWaits.size(), 1);
    h.service->paste({second});
    // The cut-short gap resumes the first task at once; it must end there.
    ASSERT_TRUE(h.waitForEvent("wait 60"));
    h.pendingWaits.takeFirst()(); // the first's timer firing late must not wake it twice
    h.passWait();
    h.passWait();
    EXPECT_EQ(h.events.count("Ctrl+V"), 2);
    EXPECT_EQ(h.events.count("didSimulate"), 1);
    EXPECT_EQ(h.writtenGroups.size(), 2); // "a", then "second"; the image never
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
    h.postEvents = Velmor::PermissionStatus::notDetermined;
    h.appActive = true;
    const QList<ClipItem> items{h.text(QStringLiteral("a")), h.image()};
    h.service->paste(items);
    ASSERT_TRUE(waitUntil([&] { return !h.hints.isEmpty(); }));
    EXPECT_EQ(h.hints, QStringList{"Copied — press Ctrl+V to paste"});
    EXPECT_EQ(h.events, (QStringList{"write", "skip", "request"}));
    EXPECT_EQ(h.writtenGroups.value(0).size(), 2); // all items in one write

    h.postEvents = Velmor::PermissionStatus::denied;
    const ClipItem single = h.text(QStringLiteral("single"));
    h.service->paste({single});
    ASSERT_TRUE(waitUntil([&] { return h.hints.size() == 2; }));
    EXPECT_EQ(h.events.count("request"), 1);
    EXPECT_EQ(h.events.count("Ctrl+V"), 0);
    EXPECT_TRUE(h.waits.isEmpty());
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

    // The writer making nothing of a payload is the same failure.
    h.writerAccepts = false;
    h.service->paste({h.image()});
    ASSERT_TRUE(waitUntil([&] { return h.reports.size() == 2; }));
    EXPECT_EQ(h.reports[1], h.reports[0]);
    EXPECT_TRUE(waitUntil([&] { return !h.service->isPasting(); }));
    EXPECT_EQ(h.events.count("Ctrl+V"), 0);
    EXPECT_EQ(h.events.count("skip"), 0);
}

TEST(PasteServiceTest, EmptyPasteWritesNothing)
{
    Harness h;
    h.service->paste({});
    EXPECT_TRUE(waitUntil([&] { return !h.service->isPasting(); }));
    h.postEvents = Velmor::PermissionStatus::denied;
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
    h.upToDate = false;
    h.service->writeToPasteboard({item}, false, false, true, [&](bool written) { result = written; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_TRUE(h.events.isEmpty());
    EXPECT_TRUE(h.reports.isEmpty());

    result.reset();
    h.upToDate = true;
    h.service->writeToPasteboard({item}, false, false, true, [&](bool written) { result = written; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(h.events, (QStringList{"write", "skip"}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.usedItems().isEmpty());
}

TEST(PasteServiceTest, CopyRecordsUseOnlyForASingleItemAndNeverPastes)
{
    Harness h;
    const ClipItem a = h.text(QStringLiteral("a"));
    const ClipItem b = h.text(QStringLiteral("b"));
    h.service->copy({a, b}, false);
    ASSERT_TRUE(waitUntil([&] { return h.writtenTexts.size() == 1; }));
    h.service->copy({b}, true);
    ASSERT_TRUE(waitUntil([&] { return h.writtenGroups.size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return h.usedItems() == QList<QUuid>{b.id}; }));
    EXPECT_EQ(h.plainTextFlags, QList<bool>{true});
    EXPECT_EQ(h.events.count("Ctrl+V"), 0);
    EXPECT_TRUE(h.hints.isEmpty());
}

TEST(PasteServiceTest, TheNextBatchWaitsForTheTargetToFetchThePreviousOne)
{
    Harness h;
    h.targetFetches = false; // a target that is slow to ask for the data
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
    h.targetFetches = false;
    h.service->paste({h.text(QStringLiteral("a"))});
    h.passWait();
    h.passWait();
    ASSERT_TRUE(h.waitForEvent("fetch 600"));
    h.targetFetches = true;
    h.service->paste({h.text(QStringLiteral("b"))});
    ASSERT_TRUE(h.waitForEvent("didSimulate"));
    h.pendingWaits.takeFirst()(); // the first's fetch wait ending late: nothing more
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
