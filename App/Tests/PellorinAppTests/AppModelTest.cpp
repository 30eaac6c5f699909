#include "Support/AppShortcuts.h"
#include "Model/AppModel.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "FakeAppEnvironment.h"
#include "Support/AppSettings.h"
#include "Platform/Fake/GlobalShortcuts/FakeGlobalShortcuts.h"
#include "Platform/Fake/Pasteboard/FakePasteboard.h"
#include "Platform/Fake/Workspace/FakeWorkspace.h"
#include "Services/CaptureService.h"
#include "Model/ErrorReports.h"
#include "VelmorDiagnostics/Error.h"
#include "VelmorDiagnostics/Log.h"

#include "TestSupport/TestHelpers.h"
#include "WriteAheadLog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

class AppModelTest : public testing::Test {
protected:
    std::unique_ptr<AppModel> makeModel()
    {
        AppModel::Environment environment = PellorinTest::fakeAppEnvironment(platform);
        environment.settingsFile = dir.path() + QStringLiteral("/config/Pellorin.conf");
        environment.dataDirectory = dataDirectory();
        environment.pasteboard = pasteboard;
        environment.workspace = std::make_shared<Platform::FakeWorkspace>();
        auto shortcuts = std::make_unique<Platform::FakeGlobalShortcuts>();
        shortcuts->heldElsewhere = heldShortcuts;
        this->shortcuts = shortcuts.get();
        environment.shortcuts = std::move(shortcuts);
        environment.alert = [this](const QString& message, const QString& informative) {
            alerts << message + QStringLiteral(" | ") + informative;
        };
        environment.toast = [this](const QString& text, const QString& symbol, bool hideFromScreenSharing) {
            toasts << symbol + QStringLiteral(": ") + text;
            toastsHidden << hideFromScreenSharing;
        };
        environment.beep = [this] { ++beeps; };
        environment.playSound = [this](const QString& name) { sounds << name; };
        return std::make_unique<AppModel>(std::move(environment));
    }

    QString dataDirectory() const { return dir.path() + QStringLiteral("/data/Pellorin"); }
    static QString logText()
    {
        Velmor::Log::flush();
        QFile file(Velmor::Log::fileURL());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    PellorinTest::FakePlatform platform;
    QTemporaryDir dir;
    std::shared_ptr<Platform::FakePasteboard> pasteboard = std::make_shared<Platform::FakePasteboard>();
    Platform::FakeGlobalShortcuts* shortcuts = nullptr;
    QSet<QKeySequence> heldShortcuts;
    QStringList alerts;
    QStringList toasts;
    QList<bool> toastsHidden; // whether each toast was to stay out of screen sharing
    QStringList sounds;
    int beeps = 0;
};

TEST_F(AppModelTest, StartsOnDiskWithThePrivateDataFolderAndBothShortcuts)
{
    auto model = makeModel();
    model->start();
    EXPECT_FALSE(model->storageError().has_value());
    EXPECT_TRUE(QFile::exists(dataDirectory() + QStringLiteral("/Pellorin.sqlite")));
    EXPECT_EQ(QFile::permissions(dataDirectory()) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_EQ(shortcuts->shortcut(AppShortcuts::togglePanel), QKeySequence(QStringLiteral("Ctrl+Alt+V")));
    EXPECT_EQ(shortcuts->shortcut(AppShortcuts::togglePasteStack),
              QKeySequence(QStringLiteral("Ctrl+Alt+Shift+C")));
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_TRUE(shortcuts->press(AppShortcuts::togglePanel)); // no panel yet: nothing breaks

    // A shortcut the user records takes effect at once.
    model->settings().setShortcut(AppShortcuts::togglePanel, QKeySequence(QStringLiteral("Ctrl+Alt+H")));
    EXPECT_EQ(shortcuts->shortcut(AppShortcuts::togglePanel), QKeySequence(QStringLiteral("Ctrl+Alt+H")));
}

TEST_F(AppModelTest, ShortcutHeldByAnotherProgramIsLoggedAndTheRestWorks)
{
    heldShortcuts.insert(QKeySequence(QStringLiteral("Ctrl+Alt+V")));
    auto model = makeModel();
    model->start();
    EXPECT_TRUE(shortcuts->shortcut(AppShortcuts::togglePanel).isEmpty());
    EXPECT_FALSE(shortcuts->shortcut(AppShortcuts::togglePasteStack).isEmpty());
    EXPECT_TRUE(logText().contains(
        QStringLiteral("Global shortcut togglePanel (Ctrl+Alt+V) could not be registered")));
}

// Where the desktop binds shortcuts (the Wayland portal), it may have none, or refuse one later: the log says
// why, and for the panel which command the desktop can bind instead, not that another program holds it.
TEST_F(AppModelTest, ShortcutsTheDesktopCannotBindOrRefusesLaterAreLoggedWithWhy)
{
    // The log file is the test process's: only what this test wrote counts.
    const qsizetype before = logText().size();
    auto model = makeModel();
    shortcuts->unavailable = QStringLiteral("the desktop has no shortcut portal here");
    model->start();
    EXPECT_TRUE(shortcuts->shortcut(AppShortcuts::togglePanel).isEmpty());
    QString log = logText().mid(before);
    EXPECT_TRUE(log.contains(QStringLiteral("Global shortcut togglePanel (Ctrl+Alt+V) is not bound: the "
                                            "desktop has no shortcut portal here; bind it "
                                            "in the desktop to run `pellorin pellorin://toggle`")))
        << log.toStdString();
    EXPECT_TRUE(
        log.contains(QStringLiteral("Global shortcut togglePasteStack (Ctrl+Alt+Shift+C) is not bound: "
                                    "the desktop has no shortcut portal here\n")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("another program may hold it")));

    model.reset();
    model = makeModel();
    model->start();
    ASSERT_FALSE(shortcuts->shortcut(AppShortcuts::togglePanel).isEmpty());
    shortcuts->refuseLater(AppShortcuts::togglePanel, QStringLiteral("the user declined it in the dialog"));
    log = logText().mid(before);
    EXPECT_TRUE(log.contains(QStringLiteral("Global shortcut togglePanel (Ctrl+Alt+V) is not bound: the user "
                                            "declined it in the dialog; bind it in the desktop")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("another program may hold it")));
}

TEST_F(AppModelTest, UnreadableDatabaseFallsBackToMemoryTellsOnceAndTouchesNothing)
{
    QDir().mkpath(dataDirectory());
    const QString database = dataDirectory() + QStringLiteral("/Pellorin.sqlite");
    {
        QFile garbage(database);
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, '\x5a'));
    }
    auto model = makeModel();
    ASSERT_TRUE(model->storageError().has_value());
    model->start();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith(QStringLiteral(
        "Pellorin could not open its database | History will not be saved until the app is restarted.\n\n")));
    EXPECT_TRUE(logText().contains(QStringLiteral("Failed to open database: ")));
    EXPECT_FALSE(model->settings().didSeedAppRules());
    EXPECT_EQ(ErrorReports::state(*model).value(QStringLiteral("storageAvailable")), QStringLiteral("false"));

    // The history lives in memory meanwhile.
    QList<ClipStore::IngestResult> stored;
    QObject::connect(&model->capture(), &CaptureService::stored,
                     [&](const ClipStore::IngestResult& result) { stored << result; });
    pasteboard->copy(
        {Platform::FakePasteboard::makeItem({{QStringLiteral("public.utf8-plain-text"), "memo"}})});
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return stored.size() == 1; }));
    model.reset();

    QFile file(database);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(4096, '\x5a'));
}

// A database file damaged while the program runs takes the path of one that could not be opened: the
// alert, the history in memory from then on (the copy that met the damage included), the file untouched.
TEST_F(AppModelTest, DatabaseDamagedWhileRunningIsToldAndTheHistoryGoesOnInMemory)
{
    const QString database = dataDirectory() + QStringLiteral("/Pellorin.sqlite");
    qint64 indexPage = 0;
    {
        auto model = makeModel();
        for (int n = 0; n < 200; ++n)
            model->store().ingest(CapturedClip({{QStringLiteral("public.utf8-plain-text"),
                                                 QStringLiteral("earlier %1").arg(n).toUtf8()}},
                                               QDateTime::currentDateTimeUtc()),
                                  false);
        indexPage = ClipStoreTesting::writer(model->store()).read([](Connection& db) {
            const auto value = db.fetchValue(
                QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = 'clip_item_on_contentHash'"));
            return value ? std::get<qint64>(value->storage()) : qint64(0);
        });
    }
    ASSERT_GT(indexPage, 1);
    // The page damaged below must be the one read, not a newer copy of it in the log.
    ASSERT_TRUE(PellorinTest::emptyWriteAheadLog(database));

    auto model = makeModel();
    model->start();
    ASSERT_FALSE(model->storageError().has_value());
    // The start's maintenance pass merges the search index and gives free pages back, which may move the
    // index's page and writes the file: the damage comes after it, on the page where the index is then.
    model->maintenance().waitForBackgroundWork();
    indexPage = ClipStoreTesting::writer(model->store()).read([](Connection& db) {
        const auto value = db.fetchValue(
            QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = 'clip_item_on_contentHash'"));
        return value ? std::get<qint64>(value->storage()) : qint64(0);
    });
    ASSERT_GT(indexPage, 1);
    ASSERT_TRUE(PellorinTest::emptyWriteAheadLog(database));
    QList<ClipStore::IngestResult> stored;
    QObject::connect(&model->capture(), &CaptureService::stored,
                     [&](const ClipStore::IngestResult& result) { stored << result; });
    // Every copy looks its content up in the index whose first page this overwrites.
    {
        QFile file(database);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek((indexPage - 1) * 4096);
        file.write(QByteArray(4096, char(0xA5)));
    }
    QFile file(database);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray damaged = file.readAll();
    file.close();

    pasteboard->copy(
        {Platform::FakePasteboard::makeItem({{QStringLiteral("public.utf8-plain-text"), "met the damage"}})});
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return stored.size() == 1 && alerts.size() == 1; }))
        << stored.size() << " stored, " << alerts.size() << " alerts, in memory "
        << model->store().isFallenBackToMemory();
    EXPECT_TRUE(alerts[0].startsWith(QStringLiteral(
        "Pellorin could not open its database | History will not be saved until the app is restarted.\n\n")));
    EXPECT_TRUE(model->storageError().has_value());
    EXPECT_EQ(ErrorReports::state(*model).value(QStringLiteral("storageAvailable")), QStringLiteral("false"));
    EXPECT_TRUE(logText().contains(QStringLiteral("Database found damaged while running")));

    pasteboard->copy(
        {Platform::FakePasteboard::makeItem({{QStringLiteral("public.utf8-plain-text"), "kept in memory"}})});
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return stored.size() == 2; }));
    EXPECT_EQ(model->store().statistics().itemCount, 2);
    EXPECT_EQ(model->store().plainText(stored[0].id), QStringLiteral("met the damage"));
    EXPECT_EQ(alerts.size(), 1);
    model.reset();

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
}

namespace {

// A history of an older schema, as a program before this one left it: `count` items "earlier <n>", the
// search index as that version built it.
void makeSeventhVersionHistory(const QString& dataDirectory, int count)
{
    {
        auto store = ClipStore::open(dataDirectory, QStringLiteral("dev"));
        // Recent: the start's maintenance keeps them.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QList<ClipStore::QueuedClip> clips;
        for (int n = 0; n < count; ++n)
            clips.append({CapturedClip({{QStringLiteral("public.utf8-plain-text"),
                                         QStringLiteral("earlier %1 of the history").arg(n).toUtf8()}},
                                       now.addSecs(n - count)),
                          false});
        for (qsizetype from = 0; from < clips.size(); from += 500)
            store->ingest(clips.mid(from, 500));
    }
    Database::backgroundPool().waitForDone();
    auto db = Database::openPool(dataDirectory + QStringLiteral("/Pellorin.sqlite"),
                                 ClipStoreTesting::configuration());
    ClipStoreTesting::turnSearchBackToSeventhVersion(*db);
    db->truncateLog();
}

} // namespace

// The first start after the program was upgraded: the history's schema steps run beside capture, so the
// program is up at once; the copies made meanwhile are stored in the order they were made, the default
// rules are seeded once the steps are done, and the history is whole.
TEST_F(AppModelTest, AHistoryOfAnOlderVersionIsUpgradedBesideCaptureAndLosesNoCopy)
{
    constexpr int earlier = 8000; // within the default item limit
    makeSeventhVersionHistory(dataDirectory(), earlier);
    auto model = makeModel();
    const bool upgradingAtStart = model->store().isUpgrading();
    model->start();
    QList<ClipStore::IngestResult> stored;
    QObject::connect(&model->capture(), &CaptureService::stored,
                     [&](const ClipStore::IngestResult& result) { stored << result; });
    const QStringList made{QStringLiteral("first after the start"), QStringLiteral("second after the start"),
                           QStringLiteral("third after the start")};
    for (const QString& text : made) {
        const int reads = pasteboard->readCount(QStringLiteral("public.utf8-plain-text"));
        pasteboard->copy({Platform::FakePasteboard::makeItem(
            {{QStringLiteral("public.utf8-plain-text"), text.toUtf8()}})});
        ASSERT_TRUE(PellorinTest::waitUntil(
            [&] { return pasteboard->readCount(QStringLiteral("public.utf8-plain-text")) > reads; }));
        // A read ends by checking that the clipboard did not change under it; a copy replaced before that
        // is counted as replaced, not stored. The next copy waits until the read has surely ended (under
        // the sanitizers on a busy machine the check came after the next copy, 2 of 28 runs).
        PellorinTest::waitUntil([] { return false; }, 300);
    }
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return stored.size() == made.size(); }, 60000))
        << stored.size() << " stored; upgrading at the start: " << upgradingAtStart << "\n"
        << logText().toStdString();
    for (qsizetype i = 0; i < made.size(); ++i)
        EXPECT_EQ(model->store().plainText(stored[i].id), made[i]);
    EXPECT_FALSE(model->store().isUpgrading());
    EXPECT_FALSE(model->store().isFallenBackToMemory());
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(u'\n').toStdString();
    EXPECT_EQ(model->store().statistics().itemCount, earlier + made.size());
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return model->settings().didSeedAppRules(); }));
    EXPECT_EQ(model->store().appRules().size(), CaptureService::seededRules().size());
}

// Quitting right after the start does not wait for the steps: they are stopped where they are, and the
// next start finishes them with the whole history.
TEST_F(AppModelTest, AQuitWhileTheHistoryIsUpgradedLeavesAFileTheNextStartFinishes)
{
    constexpr int earlier = 8000; // within the default item limit
    makeSeventhVersionHistory(dataDirectory(), earlier);
    {
        auto model = makeModel();
        model->start();
    }
    auto model = makeModel();
    model->start();
    EXPECT_EQ(model->store().statistics().itemCount, earlier);
    EXPECT_FALSE(model->store().isFallenBackToMemory());
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(u'\n').toStdString();
}

// A full disk is told once per episode, with one toast and one log line however many copies fail; once
// space returns copies are stored again, and a disk full again is a new episode.
TEST_F(AppModelTest, AFullDiskIsToldOncePerEpisodeAndRecordingGoesOnWhenSpaceReturns)
{
    auto model = makeModel();
    model->start();
    // The start's housekeeping pass writes too; it is let end first.
    model->maintenance().waitForBackgroundWork();
    const qsizetype logBefore = logText().size();
    Database& writer = ClipStoreTesting::writer(model->store());
    // SQLite's own answer for a file that may not grow: the same error a full disk gives.
    const auto limitPages = [&](bool full) {
        writer.writeWithoutTransaction([full](Connection& db) {
            qint64 pages = 0;
            db.forEachRow(QStringLiteral("PRAGMA page_count"), {},
                          [&](const Row& row) { pages = row.int64(0); });
            db.forEachRow(QStringLiteral("PRAGMA max_page_count = %1").arg(full ? pages : 1'000'000'000), {},
                          [](const Row&) {});
        });
    };
    int copies = 0;
    const auto copy = [&] {
        const QString text = QStringLiteral("copy %1 ").arg(++copies).repeated(3000);
        const int reads = pasteboard->readCount(QStringLiteral("public.utf8-plain-text"));
        pasteboard->copy({Platform::FakePasteboard::makeItem(
            {{QStringLiteral("public.utf8-plain-text"), text.toUtf8()}})});
        ASSERT_TRUE(PellorinTest::waitUntil(
            [&] { return pasteboard->readCount(QStringLiteral("public.utf8-plain-text")) > reads; }));
    };
    const QString toast = QStringLiteral(
        "exclamationmark.triangle.fill: The disk is full: the history cannot be saved until space is freed");
    const auto fullLines = [&] {
        return logText().mid(logBefore).count(QStringLiteral("the disk is full; copies are not stored"));
    };

    limitPages(true);
    for (int i = 0; i < 5; ++i)
        copy();
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return toasts.size() == 1; }, 20000));
    QThread::msleep(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(toasts, QStringList{toast});
    EXPECT_EQ(fullLines(), 1);
    EXPECT_EQ(model->store().statistics().itemCount, 0);

    const auto isStored = [&](int number) {
        const QString start = QStringLiteral("copy %1 ").arg(number);
        for (const ClipItem& item : model->store().items(ClipQuery(QString(), {}, 10)))
            if (item.previewText.startsWith(start))
                return true;
        return false;
    };

    limitPages(false);
    copy();
    // Copies of the full disk still on their way when space returned are stored too (a loaded machine
    // reads five copies faster than it fails them); the one made after it must be.
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return isStored(copies); }, 20000))
        << logText().mid(logBefore).toStdString();
    limitPages(true);
    copy();
    copy();
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return toasts.size() == 2; }, 20000));
    EXPECT_EQ(fullLines(), 2);
    EXPECT_FALSE(logText().mid(logBefore).contains(QStringLiteral("ingest failed")));
}

TEST_F(AppModelTest, ReportedFailuresBeepToastAndLogWithoutUserContent)
{
    auto model = makeModel();
    model->report(QStringLiteral("Saving app rule"),
                  Velmor::Error(QStringLiteral("Storage"), 7, QStringLiteral("The disk is full.")));
    model->report(QStringLiteral("Paste"), Velmor::CancellationError());
    EXPECT_EQ(beeps, 2);
    ASSERT_EQ(toasts.size(), 2);
    EXPECT_EQ(toasts[0], QStringLiteral("exclamationmark.triangle.fill: The disk is full."));
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("Saving app rule failed: Storage#7")));
    EXPECT_TRUE(log.contains(QStringLiteral("Paste failed: ")));
    EXPECT_FALSE(log.contains(QStringLiteral("The disk is full.")));

    model->showHint(QStringLiteral("Copied — press Ctrl+V to paste"));
    EXPECT_EQ(toasts.last(), QStringLiteral("doc.on.clipboard.fill: Copied — press Ctrl+V to paste"));
}

// The composition root hands in every way of telling the user and the paste stack's wiring; one it forgot
// stops the model at once, by name, instead of failing at the first toast or paste stack.
TEST_F(AppModelTest, AnEnvironmentMissingAWayToTellTheUserOrTheStackWiringIsRefusedByName)
{
    using Drop = void (*)(AppModel::Environment&);
    const std::pair<const char*, Drop> cases[] = {
        {"alert", [](AppModel::Environment& e) { e.alert = nullptr; }},
        {"toast", [](AppModel::Environment& e) { e.toast = nullptr; }},
        {"beep", [](AppModel::Environment& e) { e.beep = nullptr; }},
        {"copySound", [](AppModel::Environment& e) { e.copySound = nullptr; }},
        {"playSound", [](AppModel::Environment& e) { e.playSound = nullptr; }},
    };
    for (const auto& [name, drop] : cases) {
        AppModel::Environment environment = PellorinTest::fakeAppEnvironment(platform);
        environment.settingsFile = dir.path() + QStringLiteral("/config/Pellorin.conf");
        environment.dataDirectory = dataDirectory();
        drop(environment);
        try {
            AppModel model(std::move(environment));
            ADD_FAILURE() << "made without " << name;
        } catch (const std::invalid_argument& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).endsWith(QString::fromLatin1(name))) << error.what();
        }
    }
}

TEST_F(AppModelTest, ToastsStayOutOfScreenSharingWhileTheUserAsksSo)
{
    auto model = makeModel();
    ASSERT_TRUE(model->settings().hideDuringScreenSharing()) << "the stored default";
    model->showHint(QStringLiteral("hidden"));
    model->settings().setHideDuringScreenSharing(false);
    model->report(QStringLiteral("Paste"),
                  Velmor::Error(QStringLiteral("Paste"), 1, QStringLiteral("shared")));
    model->settings().setHideDuringScreenSharing(true);
    model->report(QStringLiteral("Paste"),
                  Velmor::Error(QStringLiteral("Paste"), 2, QStringLiteral("hidden")));
    EXPECT_EQ(toastsHidden, (QList<bool>{true, false, true}));
}

TEST_F(AppModelTest, CopySoundPlaysOncePerItemWithinTheInterval)
{
    auto model = makeModel();
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    model->playCopySound(first);
    model->playCopySound(first);
    model->playCopySound(second);
    model->playCopySound(first);
    EXPECT_EQ(sounds, (QStringList{QStringLiteral("Pop"), QStringLiteral("Pop"), QStringLiteral("Pop")}));
}

TEST_F(AppModelTest, ReportStateDescribesTheSettingsNotTheContent)
{
    auto model = makeModel();
    const auto state = ErrorReports::state(*model);
    const QMap<QString, QString> expected{
        {QStringLiteral("storageAvailable"), QStringLiteral("true")},
        {QStringLiteral("paused"), QStringLiteral("false")},
        {QStringLiteral("pasteStackActive"), QStringLiteral("false")},
        {QStringLiteral("onboardingFinished"), QStringLiteral("false")},
        {QStringLiteral("canSimulateKeys"), QStringLiteral("true")},
        {QStringLiteral("pastePlainText"), QStringLiteral("false")},
        {QStringLiteral("retention"), QStringLiteral("threeMonths")},
        {QStringLiteral("maxItems"), QStringLiteral("10000")},
        {QStringLiteral("maxStorageMB"), QStringLiteral("2048")},
        {QStringLiteral("hideDuringScreenSharing"), QStringLiteral("true")},
        {QStringLiteral("previewFolders"), QStringLiteral("0")},
    };
    EXPECT_EQ(state.size(), 14);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(state.value(it.key()), it.value()) << it.key().toStdString();
    for (const char* key : {"postEventsGranted", "inputMonitoringGranted", "pasteboardAccess"})
        EXPECT_TRUE(state.contains(QString::fromLatin1(key))) << key;

    model->capture().setPaused(true);
    model->settings().setRetention(RetentionPeriod::forever_);
    const auto changed = ErrorReports::state(*model);
    EXPECT_EQ(changed.value(QStringLiteral("paused")), QStringLiteral("true"));
    EXPECT_EQ(changed.value(QStringLiteral("retention")), QStringLiteral("forever"));

    ErrorReports::configure(*model);
    EXPECT_EQ(Velmor::ErrorReporter::appState()().size(), 14);
    model.reset();
    EXPECT_TRUE(Velmor::ErrorReporter::appState()().isEmpty());
    Velmor::ErrorReporter::setAppState(nullptr);
}

} // namespace
