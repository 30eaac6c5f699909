#include "Support/AppSettings.h"
#include "PellorinCapture/PasteboardMonitor.h"
#include "Platform/Fake/Pasteboard/FakePasteboard.h"
#include "Platform/Fake/Workspace/FakeWorkspace.h"
#include "PellorinCore/ClipQuery.h"
#include "Services/CaptureService.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "VelmorDiagnostics/Log.h"

#include "TestSupport/TestHelpers.h"

#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace Pellorin;
using PellorinTest::waitUntil;

namespace {

const QString plainText = QStringLiteral("public.utf8-plain-text");

CapturedClip textClip(const QString& text, std::optional<QString> source = std::nullopt)
{
    CapturedClip clip;
    clip.flavors.append(CapturedClip::Flavor{plainText, text.toUtf8(), 0});
    clip.sourceAppBundleID = std::move(source);
    clip.capturedAt = QDateTime::currentDateTimeUtc();
    return clip;
}

// A capture service over a real store in a temporary folder and the in-memory pasteboard.
class CaptureServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        settings = std::make_unique<AppSettings>(dir.path() + QStringLiteral("/Pellorin.conf"));
        store = ClipStore::open(dir.path() + QStringLiteral("/data"), settings->deviceID());
    }

    std::unique_ptr<CaptureService> makeService()
    {
        monitor = std::make_shared<PasteboardMonitor>(pasteboard, workspace);
        auto service = std::make_unique<CaptureService>(store, monitor, *settings);
        QObject::connect(service.get(), &CaptureService::failed,
                         [this](const QString& operation, const std::exception&) { reports << operation; });
        QObject::connect(service.get(), &CaptureService::stored,
                         [this](const ClipStore::IngestResult& result) { stored << result; });
        return service;
    }

    // The texts of the stored items in the order their results arrived.
    QStringList storedTexts() const
    {
        QStringList texts;
        for (const ClipStore::IngestResult& result : stored) {
            if (const std::optional<ClipItem> item = store->item(result.id);
                item && !texts.contains(item->previewText))
                texts << item->previewText;
        }
        return texts;
    }
    qint64 itemCount() const { return store->statistics().itemCount; }

    void copy(const QString& text)
    {
        pasteboard.copy({Platform::FakePasteboard::makeItem({{plainText, text.toUtf8()}})});
    }

    QTemporaryDir dir;
    std::unique_ptr<AppSettings> settings;
    std::shared_ptr<ClipStore> store;
    Platform::FakePasteboard pasteboard;
    Platform::FakeWorkspace workspace;
    std::shared_ptr<PasteboardMonitor> monitor;
    QStringList reports;
    QList<ClipStore::IngestResult> stored;
};

TEST_F(CaptureServiceTest, FirstStartOnDiskSeedsThePasswordManagersOnce)
{
    auto service = makeService();
    service->start(true);
    EXPECT_TRUE(settings->didSeedAppRules());
    ASSERT_EQ(store->appRules().size(), 12);
    EXPECT_EQ(service->rules().size(), 12);
    for (const AppRule& rule : CaptureService::seededRules())
        EXPECT_TRUE(store->appRules().contains(rule)) << rule.bundleID.toStdString();
    EXPECT_EQ(CaptureService::seededRules().first().bundleID,
              QStringLiteral("org.gnome.seahorse.application"));
    EXPECT_EQ(CaptureService::seededRules().last().appName, QStringLiteral("Proton Pass"));

    // A user's change to a seeded rule survives later starts.
    service->setRule(
        AppRule{QStringLiteral("keepass2"), QStringLiteral("KeePass"), AppRuleAction::plainTextOnly});
    service.reset();
    auto again = makeService();
    again->start(true);
    EXPECT_TRUE(again->rules().contains(
        AppRule{QStringLiteral("keepass2"), QStringLiteral("KeePass"), AppRuleAction::plainTextOnly}));
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(CaptureServiceTest, InMemoryStoreSeedsNothing)
{
    store = ClipStore::inMemory(settings->deviceID());
    auto service = makeService();
    service->start(false);
    EXPECT_FALSE(settings->didSeedAppRules());
    EXPECT_TRUE(store->appRules().isEmpty());
}

TEST_F(CaptureServiceTest, CopiesAreStoredAndReportedInCaptureOrder)
{
    auto service = makeService();
    service->start(true);
    for (int i = 0; i < 20; ++i)
        service->didCapture(textClip(QStringLiteral("clip %1").arg(i)));
    service->didCapture(textClip(QStringLiteral("clip 3")));
    ASSERT_TRUE(waitUntil([&] { return stored.size() == 21; }));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(stored[i].kind, ClipStore::IngestResult::Kind::inserted);
    EXPECT_EQ(stored[20], ClipStore::IngestResult::updated(stored[3].id));

    // Through the monitor as well: a copy on the pasteboard ends up stored.
    copy(QStringLiteral("from the pasteboard"));
    ASSERT_TRUE(waitUntil([&] { return stored.size() == 22; }));
    EXPECT_EQ(storedTexts().last(), QStringLiteral("from the pasteboard"));
}

// Clips that queue up while the store is busy are stored together, with exactly the results, use counts
// and order that storing them one by one gives: duplicates within the burst and of earlier items, a clip
// with only plain text kept, a clip with nothing worth storing.
TEST_F(CaptureServiceTest, ClipsQueuedBehindABusyStoreGoInTogetherAsOneByOneWould)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    QList<std::pair<CapturedClip, bool>> copies;
    const auto add = [&](const QList<CapturedClip::Flavor>& flavors, bool plainTextOnly = false) {
        copies.append({CapturedClip(flavors, start.addMSecs(copies.size() * 10)), plainTextOnly});
    };
    const QString html = QStringLiteral("public.html");
    add({{plainText, "first", 0}});
    for (const char* text : {"second", "first", "third", "second", "second"})
        add({{plainText, text, 0}});
    add({{plainText, "rich", 0}, {html, "<b>rich</b>", 0}});
    add({{plainText, "rich", 0}, {html, "<b>rich</b>", 0}}, true);
    add({{html, "<i>no plain text</i>", 0}}, true);
    add({{plainText, "third", 0}});

    // One by one, into a store of their own.
    auto reference = ClipStore::inMemory(QStringLiteral("reference"));
    QList<std::optional<ClipStore::IngestResult>> expected;
    for (const auto& [clip, plainTextOnly] : copies)
        expected.append(reference->ingest(clip, plainTextOnly));

    auto service = makeService();
    service->start(true);
    // The first result waits for this thread to take it, and the store with it: the rest queue up.
    service->didCapture(copies[0].first);
    // Without running this thread's events, which would hand the first result over.
    for (int waited = 0; itemCount() < 1 && waited < 10000; waited += 5)
        QThread::msleep(5);
    ASSERT_EQ(itemCount(), 1);
    for (qsizetype i = 1; i < copies.size(); ++i) {
        if (copies[i].second)
            service->setRule(AppRule{QStringLiteral("plain.%1").arg(i), QStringLiteral("Plain"),
                                     AppRuleAction::plainTextOnly});
        CapturedClip clip = copies[i].first;
        if (copies[i].second)
            clip.sourceAppBundleID = QStringLiteral("plain.%1").arg(i);
        service->didCapture(clip);
    }
    const qsizetype results =
        std::count_if(expected.cbegin(), expected.cend(), [](const auto& r) { return r; });
    ASSERT_TRUE(waitUntil([&] { return stored.size() == results; }));

    // The same kinds in the same order, naming the same items (by content).
    qsizetype next = 0;
    for (const auto& result : expected) {
        if (!result)
            continue;
        ASSERT_LT(next, stored.size());
        EXPECT_EQ(stored[next].kind, result->kind) << next;
        EXPECT_EQ(store->item(stored[next].id)->contentHash, reference->item(result->id)->contentHash)
            << next;
        ++next;
    }
    // The same history: items, use counts, last uses and their order.
    const auto history = [](ClipStore& s) {
        QStringList rows;
        for (const ClipItem& item : s.items(ClipQuery(QString(), {}, 100)))
            rows << QStringLiteral("%1 %2 %3 %4")
                        .arg(item.previewText)
                        .arg(item.useCount)
                        .arg(item.lastUsedAt.toMSecsSinceEpoch())
                        .arg(item.contentHash);
        return rows;
    };
    EXPECT_EQ(history(*store), history(*reference));
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(CaptureServiceTest, RulesDecideAgainAfterTheRead)
{
    auto service = makeService();
    service->start(true);
    const QString editor = QStringLiteral("org.example.Editor");
    const QString vault = QStringLiteral("org.keepassxc.KeePassXC");

    // Seeded ignore rule: dropped even though the read already happened.
    service->didCapture(textClip(QStringLiteral("secret"), vault));
    // A rule made while the read was in flight applies to it.
    service->setRule(AppRule{editor, QStringLiteral("Editor"), AppRuleAction::ignore});
    service->didCapture(textClip(QStringLiteral("draft"), editor));
    service->removeRule(editor);
    service->didCapture(textClip(QStringLiteral("final"), editor));
    service->didCapture(textClip(QStringLiteral("no source")));
    ASSERT_TRUE(waitUntil([&] { return stored.size() == 2; }));
    EXPECT_EQ(storedTexts(), (QStringList{QStringLiteral("final"), QStringLiteral("no source")}));

    // The monitor never reads what is copied while an ignored application is in front.
    workspace.frontmost = Platform::RunningApplication{42, vault, QStringLiteral("KeePassXC"), {}, {}};
    pasteboard.switchFront();
    copy(QStringLiteral("vault copy"));
    monitor->poll();
    workspace.frontmost.reset();
    pasteboard.switchFront();
    copy(QStringLiteral("after"));
    ASSERT_TRUE(waitUntil([&] { return stored.size() == 3; }));
    EXPECT_EQ(pasteboard.readCount(plainText), 1);
    EXPECT_FALSE(storedTexts().contains(QStringLiteral("vault copy")));
}

TEST_F(CaptureServiceTest, PlainTextOnlyRuleKeepsOnlyThePlainText)
{
    auto service = makeService();
    service->start(true);
    const QString app = QStringLiteral("org.example.Writer");
    service->setRule(AppRule{app, QStringLiteral("Writer"), AppRuleAction::plainTextOnly});
    CapturedClip clip = textClip(QStringLiteral("bold words"), app);
    clip.flavors.append(CapturedClip::Flavor{QStringLiteral("public.html"), "<b>bold words</b>", 0});
    service->didCapture(clip);
    ASSERT_TRUE(waitUntil([&] { return stored.size() == 1; }));
    EXPECT_EQ(store->representationTypes(stored[0].id), QStringList{plainText});
}

TEST_F(CaptureServiceTest, WhatIsCopiedWhilePausedIsNeverRecorded)
{
    auto service = makeService();
    service->start(true);
    int notified = 0;
    QObject::connect(service.get(), &CaptureService::pausedChanged, [&] { ++notified; });
    service->setPaused(true);
    service->setPaused(true);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(monitor->isPaused);
    copy(QStringLiteral("while paused"));
    monitor->poll();
    service->setPaused(false);
    EXPECT_FALSE(monitor->isPaused);
    monitor->poll();
    copy(QStringLiteral("resumed"));
    ASSERT_TRUE(waitUntil([&] { return stored.size() == 1; }));
    EXPECT_EQ(storedTexts(), QStringList{QStringLiteral("resumed")});
}

TEST_F(CaptureServiceTest, FinishingStoresEverythingStillQueued)
{
    auto service = makeService();
    service->start(true);
    constexpr int count = 300;
    for (int i = 0; i < count; ++i)
        service->didCapture(textClip(QStringLiteral("queued %1").arg(i)));
    const CaptureService::FinishResult result = service->finish(std::chrono::seconds(30));
    EXPECT_EQ(result.left, 0u);
    EXPECT_EQ(itemCount(), count);
    // Capture has ended: later copies are neither read nor queued.
    service->didCapture(textClip(QStringLiteral("too late")));
    EXPECT_FALSE(monitor->isPolling());
}

TEST_F(CaptureServiceTest, FinishingOutOfTimeCountsWhatItDrops)
{
    auto service = makeService();
    service->start(true);
    constexpr int count = 400;
    for (int i = 0; i < count; ++i)
        service->didCapture(textClip(QStringLiteral("queued %1").arg(i)));
    const CaptureService::FinishResult result = service->finish(std::chrono::milliseconds(0));
    // Every clip is either in the store or counted as left: none vanishes unnoticed.
    EXPECT_EQ(itemCount() + static_cast<qint64>(result.left), count);
}

} // namespace

TEST_F(CaptureServiceTest, RulesKnowAnApplicationByItsWindowClassOrInstanceAsWellIgnoringCase)
{
    auto service = makeService();
    service->start(true);
    service->setRule(AppRule{QStringLiteral("Gimp"), QStringLiteral("GIMP"), AppRuleAction::ignore});
    using Platform::RunningApplication;
    // Without a desktop file the window class stands in for the identifier, as the X11 workspace gives it.
    const auto window = [](const char* id, const char* windowClass, const char* instance) {
        return RunningApplication{42, QString::fromLatin1(id), QString::fromLatin1(windowClass),
                                  QString::fromLatin1(windowClass), QString::fromLatin1(instance)};
    };
    struct Case {
        RunningApplication front;
        bool read;
    };
    const Case cases[] = {
        // The seeded password managers, run from an AppImage or a tarball.
        {window("KeePassXC", "KeePassXC", "keepassxc"), false},
        {window("Bitwarden", "Bitwarden", "bitwarden"), false},
        {window("1Password", "1Password", "1password"), false},
        {window("Seahorse", "Seahorse", "seahorse"), false},
        {window("KEEPASS2", "KEEPASS2", "keepass2.exe"), false},
        // A rule of the user's, by the class, for an application that has a desktop file of another name.
        {window("org.gimp.GIMP", "Gimp-2.10", "gimp"), false},
        {window("org.gimp.GIMP", "gimp", "gimp-2.10"), false},
        // Close is not the same.
        {window("KeePassXC-Notes", "KeePassXC-Notes", "keepassxc-notes"), true},
        {window("org.example.Editor", "Editor", "editor"), true},
    };
    int reads = 0;
    for (const Case& c : cases) {
        workspace.frontmost = c.front;
        pasteboard.switchFront();
        copy(QStringLiteral("copied in ") + *c.front.bundleIdentifier);
        monitor->poll();
        ASSERT_TRUE(waitUntil([&] { return monitor->isUpToDate(); }));
        reads += c.read ? 1 : 0;
        EXPECT_EQ(pasteboard.readCount(plainText), reads) << c.front.bundleIdentifier->toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return stored.size() == 2; }));
    EXPECT_EQ(storedTexts(), (QStringList{QStringLiteral("copied in KeePassXC-Notes"),
                                          QStringLiteral("copied in org.example.Editor")}));
    // The list the user sees is the rules as stored.
    EXPECT_EQ(service->rules().size(), CaptureService::seededRules().size() + 1);
}

namespace {

// A history of an older schema: `count` items, the search index as that version built it.
void makeSeventhVersionStore(const QString& dataDirectory, int count)
{
    {
        auto store = ClipStore::open(dataDirectory, QStringLiteral("dev"));
        QList<ClipStore::QueuedClip> clips;
        for (int n = 0; n < count; ++n)
            clips.append({textClip(QStringLiteral("earlier %1").arg(n)), false});
        store->ingest(clips);
    }
    Database::backgroundPool().waitForDone();
    auto db = Database::openPool(dataDirectory + QStringLiteral("/Pellorin.sqlite"),
                                 ClipStoreTesting::configuration());
    ClipStoreTesting::turnSearchBackToSeventhVersion(*db);
    db->truncateLog();
}

QString captureLogText()
{
    Velmor::Log::flush();
    QFile file(Velmor::Log::fileURL());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// A quit while the history is upgraded stops the steps; the copies that waited for them are kept, none is
// logged as failed, and the next start stores them first, in the order they were made.
TEST_F(CaptureServiceTest, CopiesWaitingForAnUpgradeStoppedByTheQuitAreStoredFirstAtTheNextStart)
{
    const QString data = dir.path() + QStringLiteral("/old");
    makeSeventhVersionStore(data, 100);
    QSemaphore mayGoOn;
    std::atomic<bool> held{false};
    store = ClipStoreTesting::openUpgradingInBackground(data, [&](const QString&) {
        held = true;
        mayGoOn.tryAcquire(1, 30000);
    });
    ASSERT_TRUE(waitUntil([&] { return held.load(); }));
    const qsizetype logBefore = captureLogText().size();
    auto service = makeService();
    service->start(true);
    const QStringList made{QStringLiteral("first made"), QStringLiteral("second made"),
                           QStringLiteral("third made")};
    for (qsizetype i = 0; i < made.size(); ++i) {
        CapturedClip clip = textClip(made[i]);
        clip.capturedAt = clip.capturedAt.addMSecs(i);
        service->didCapture(clip);
    }
    std::thread quit([&] { store->finishUpgrade(std::chrono::milliseconds(0)); });
    ASSERT_TRUE(waitUntil([&] { return ClipStoreTesting::isUpgradeStopping(*store); }));
    mayGoOn.release(10);
    quit.join();
    const CaptureService::FinishResult result = service->finish(std::chrono::seconds(5));
    EXPECT_EQ(result.left, 0u);
    const QString log = captureLogText().mid(logBefore);
    EXPECT_FALSE(log.contains(QStringLiteral("Cancellation"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("could not be stored before quitting"))) << log.toStdString();
    service.reset();
    store.reset();
    Database::backgroundPool().waitForDone();

    store = ClipStoreTesting::openUpgradingInBackground(data, {});
    service = makeService();
    service->start(true);
    CapturedClip later = textClip(QStringLiteral("made at the next start"));
    later.capturedAt = later.capturedAt.addSecs(1);
    service->didCapture(later);
    ASSERT_TRUE(waitUntil([&] { return stored.size() == 1; }, 30000));
    QStringList newest;
    for (const ClipItem& item : store->items(ClipQuery(QString(), {}, 4)))
        newest << item.previewText;
    EXPECT_EQ(newest, (QStringList{QStringLiteral("made at the next start"), made[2], made[1], made[0]}));
    EXPECT_EQ(store->statistics().itemCount, 104);
}
