/*
 * Runs the history's upkeep against a real store in a temporary folder: deletion by age, count and
 * size, merging of the search index, previews for files, the backup tag and clearing on request.
 * The fixture ties settings, folders, store and service together; a test stores clips with chosen
 * dates, changes a setting or calls the service, waits, and reads the store back. Work runs in the
 * background, and its end comes as a callback or signal. A changed limit starts a pass by itself.
 * Failures of a pass go to the log, those of the backup tag and of clearing to the reports list.
 */
#include "Support/AppSettings.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinCore/ClipQuery.h"
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinStorage/ClipStore.h"
#include "Services/MaintenanceService.h"
#include "Support/FolderAccess.h"
#include "VelmorDiagnostics/Log.h"

#include "TestSupport/TestHelpers.h"
#include "TestSupport/TestImages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <limits>

using namespace Pellorin;

namespace {

QByteArray pngBytes()
{
    return PellorinTest::plainImage(30, 20, Qt::green);
}

// The members are built in the order they are declared, and each needs those before it: the store
// takes its device ID from the settings, and the service takes store, settings and folders.
// Destruction runs the other way, so the service goes first and the temporary folder last.
class MaintenanceServiceTest : public testing::Test {
protected:
    QString dataDirectory() const { return dir.path() + QStringLiteral("/data/Pellorin"); }
    QString tagPath() const { return dataDirectory() + QStringLiteral("/CACHEDIR.TAG"); }

    // Stores one plain text as if copied at the given time, which is the age that retention
    // judges. The result is dereferenced unchecked, so the store has to accept the copy.
    QUuid text(const QString& body, const QDateTime& at)
    {
        return store->ingest(CapturedClip({{PasteboardTypes::plainText, body.toUtf8(), 0}}, at), false)
            ->itemID();
    }
    // Stores a copied file address, not the file's content; the file itself need not exist.
    QUuid file(const QString& path, const QDateTime& at)
    {
        return store
            ->ingest(CapturedClip({{PasteboardTypes::fileURL, QUrl::fromLocalFile(path).toEncoded(), 0}}, at),
                     false)
            ->itemID();
    }
    // An item counts as gone both when its row is missing and when it is only marked as deleted,
    // so callers need not know which of the two a pass did.
    bool isLive(const QUuid& id) const
    {
        const auto item = store->item(id);
        return item && !item->deletedAt.has_value();
    }
    // Turns the asynchronous pass into a blocking step. A failed ASSERT here returns from this
    // helper only, not from the test that called it.
    void runPass()
    {
        bool done = false;
        service->run([&] { done = true; });
        ASSERT_TRUE(PellorinTest::waitUntil([&] { return done; }, 20000));
    }
    // The log belongs to the process and may hold lines of earlier tests, so callers compare it
    // with what it held before. The flush brings pending lines into the file; a log that cannot be
    // opened reads as empty.
    static QString logText()
    {
        Velmor::Log::flush();
        QFile log(Velmor::Log::fileURL());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    QTemporaryDir dir;
    AppSettings settings{dir.path() + QStringLiteral("/config/Pellorin.conf")};
    FolderAccess folders{settings.defaults(), [](const QString&) { return std::nullopt; }};
    std::shared_ptr<ClipStore> store = ClipStore::open(dataDirectory(), settings.deviceID());
    QStringList reports;
    std::unique_ptr<MaintenanceService> service = makeService();

    // Also used by tests that close and reopen the store, since a service keeps the store it was
    // made with. The failure signal is connected before the service is handed out, so even its
    // first operation can be recorded.
    std::unique_ptr<MaintenanceService> makeService()
    {
        auto made = std::make_unique<MaintenanceService>(store, store, settings, folders, dataDirectory());
        QObject::connect(made.get(), &MaintenanceService::failed,
                         [this](const QString& operation, const std::exception& error) {
                             // The operation's name comes first, which is why tests can check how
                             // a report starts without depending on the error's wording.
                             reports << operation + QStringLiteral(": ") + Velmor::Log::describe(error);
                         });
        return made;
    }
};

} // namespace

// Zero and negative settings mean no limit, not a limit of nothing. Megabytes are turned into
// bytes by a factor of 1,048,576, so 2048 gives 2,147,483,648, one more than a 32-bit int holds.
TEST(MaintenanceLimitsTest, LimitsBelowOneAreNoneAndTheByteLimitSaturates)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    EXPECT_EQ(MaintenanceService::itemLimit(0), std::nullopt);
    EXPECT_EQ(MaintenanceService::itemLimit(-3), std::nullopt);
    EXPECT_EQ(MaintenanceService::itemLimit(1), 1);
    EXPECT_EQ(MaintenanceService::byteLimit(0), std::nullopt);
    EXPECT_EQ(MaintenanceService::byteLimit(-1), std::nullopt);
    EXPECT_EQ(MaintenanceService::byteLimit(2048), 2'147'483'648);
    // The largest setting that still fits: max / 1,048,576 is 2^43 - 1, and its product is 2^63 -
    // 2^20. One megabyte more would be 2^63, past the range, so the next line expects the maximum
    // instead.
    EXPECT_EQ(MaintenanceService::byteLimit(max / 1'048'576), (max / 1'048'576) * 1'048'576);
    EXPECT_EQ(MaintenanceService::byteLimit(max / 1'048'576 + 1), max);
    EXPECT_EQ(MaintenanceService::byteLimit(max), max);
}

TEST_F(MaintenanceServiceTest, AHugeStorageLimitKeepsTheHistoryInsteadOfWrappingToDeleteAll)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // 1.2 MB together: more than the 1 MiB that (2^44 + 1) MiB becomes when its byte count wraps.
    const QUuid first = text(QString(600'000, u'a'), now.addSecs(-60));
    const QUuid second = text(QString(600'000, u'b'), now);
    // The other two values would wrap to negative limits: (2^43 + 1) MiB is 2^63 + 2^20 bytes,
    // which becomes -2^63 + 2^20, and the largest value becomes -2^20.
    for (const qint64 mb :
         {(qint64(1) << 44) + 1, (qint64(1) << 43) + 1, std::numeric_limits<qint64>::max()}) {
        settings.setMaxStorageMB(mb);
        // The setter has already started a pass of its own; this one gives the test an end to wait
        // for.
        runPass();
        EXPECT_TRUE(isLive(first)) << mb;
        EXPECT_TRUE(isLive(second)) << mb;
    }
}

TEST_F(MaintenanceServiceTest, APassAppliesRetentionAndTheLimitsButKeepsPinnedItems)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QUuid old = text(QString(100'000, u'o'), now.addDays(-100)); // its payload lies in a file
    const QUuid oldPinned = text(QStringLiteral("pinned"), now.addDays(-100));
    const QUuid recent = text(QStringLiteral("recent"), now.addDays(-1));
    const Pinboard board = store->createPinboard(QStringLiteral("Keep"), std::nullopt, now);
    store->add(oldPinned, board.id, now);
    const QStringList blobsBefore =
        QDir(dataDirectory() + QStringLiteral("/Blobs")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Without a payload file at the start, the count of zero after the pass would prove nothing.
    ASSERT_FALSE(blobsBefore.isEmpty());

    // Both items of 100 days are past three months, and only the pin keeps one of them.
    settings.setRetention(RetentionPeriod::threeMonths);
    runPass();
    EXPECT_FALSE(isLive(old));
    EXPECT_TRUE(isLive(oldPinned));
    EXPECT_TRUE(isLive(recent));
    // Counts files, not folders, because emptied folders may stay behind.
    qint64 payloadFiles = 0;
    for (const QFileInfo& folder :
         QDir(dataDirectory() + QStringLiteral("/Blobs")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        payloadFiles += QDir(folder.filePath()).entryList(QDir::Files).size();
    EXPECT_EQ(payloadFiles, 0);

    // Only the age limit, and then none at all.
    settings.setMaxItems(0);
    // Zero switches a limit off, so after these lines nothing gives a pass a reason to delete.
    settings.setMaxStorageMB(0);
    settings.setRetention(RetentionPeriod::forever_);
    // Each change above runs a pass of its own; they are over before the ancient item comes.
    runPass();
    text(QStringLiteral("ancient"), now.addDays(-4000));
    runPass();
    // The pinned item, the recent one and the ancient one; the old one went with the first pass.
    EXPECT_EQ(store->statistics().itemCount, 3);

    // Two unpinned items compete for one place and the newer wins, so the ancient one goes. With
    // the pinned item, two remain.
    settings.setMaxItems(1);
    runPass();
    EXPECT_TRUE(isLive(oldPinned)); // pinned items don't count against the limit
    EXPECT_TRUE(isLive(recent));
    EXPECT_EQ(store->statistics().itemCount, 2);
}

// The pass leaves the search index as its own merge rule wants it: the segments copies added one by one
// are merged, and what a search finds stays.
TEST_F(MaintenanceServiceTest, APassMergesTheSearchIndex)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Each clip is stored by a call of its own, which is what leaves many small segments in the
    // index. Odd numbers say north and even ones south, 60 of each.
    for (int i = 0; i < 120; ++i)
        text(QStringLiteral("note %1 about the %2 harbour").arg(i).arg(i % 2 ? "north" : "south"),
             now.addSecs(i));
    // Counts segments by their distinct IDs in the index table that FTS5 keeps beside clip_fts. It
    // reads through the writer's connection.
    const auto segments = [&] {
        return ClipStoreTesting::writer(*store).read([](Connection& db) {
            const auto value =
                db.fetchValue(QStringLiteral("SELECT count(DISTINCT segid) FROM clip_fts_idx"));
            return std::get<qint64>(value->storage());
        });
    };
    const auto found = [&] {
        QList<QList<ClipItem>> lists;
        // A whole word, a fragment that runs across a space (as in "note 7 about"), and a letter
        // that none of the notes contains.
        for (const QString& query : {QStringLiteral("north"), QStringLiteral("7 ab"), QStringLiteral("q")})
            lists.append(store->items(ClipQuery(query, {}, 1000)));
        return lists;
    };
    const auto foundBefore = found();
    ASSERT_EQ(foundBefore.first().size(), 60);
    const qint64 before = segments();
    // Enough segments must exist first, or the halving expected below would say little.
    ASSERT_GE(before, 8);
    runPass();
    EXPECT_LT(segments(), before / 2);
    // A further merge finds nothing left to do, so the pass went all the way and did not just make
    // a start.
    EXPECT_EQ(store->mergeSearchIndex(), 0);
    // Compares whole items in their order, not just how many were found.
    EXPECT_EQ(found(), foundBefore);
}

// The pass reads and rewrites much of the file through the writer; what it read is not kept in memory
// once it is over (with a big history, the writer's whole cache).
TEST_F(MaintenanceServiceTest, APassLeavesNothingOfWhatItReadInTheWritersCache)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Each text is about 2,000 characters, so 1500 of them come to roughly 3 MB, enough for the
    // cache check below.
    for (int i = 0; i < 1500; ++i)
        text(QStringLiteral("old note %1 ").arg(i).repeated(150), now.addDays(-200).addSecs(i));
    text(QStringLiteral("recent"), now);
    // SQLite counts cache memory per connection, so the figure has to be asked of the writer's own
    // handle.
    const auto writerCacheBytes = [&] {
        return ClipStoreTesting::writer(*store).writeWithoutTransaction([](Connection& db) {
            int current = 0;
            int highest = 0;
            sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0);
            return current;
        });
    };
    ASSERT_GT(writerCacheBytes(), 2'000'000); // the copies filled it

    settings.setRetention(RetentionPeriod::threeMonths);
    runPass();
    // Shows that the pass really did its large deletion, so the small cache is not that of a pass
    // with nothing to do.
    EXPECT_EQ(store->statistics().itemCount, 1);
    EXPECT_LT(writerCacheBytes(), 200'000);
}

// A limit changed anywhere (the settings window, another program's write of the settings file) applies
// at once, and the end of each pass is told, for the figures shown; a value set again runs nothing.
TEST_F(MaintenanceServiceTest, AChangedLimitRunsAPassAndItsEndIsTold)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QUuid old = text(QStringLiteral("old"), now.addDays(-40));
    const QUuid older = text(QStringLiteral("older"), now.addDays(-400));
    const QUuid recent = text(QStringLiteral("recent"), now.addSecs(-60));
    int passes = 0;
    // Nothing in this test calls run or start, so each pass counted comes from a changed setting.
    QObject::connect(service.get(), &MaintenanceService::passFinished, [&] { ++passes; });
    struct Step {
        const char* change;
        std::function<void(AppSettings&)> apply;
        bool oldLive;
        bool olderLive;
    };
    // The steps build on each other: the year removes the item of 400 days but not that of 40,
    // then the limit of one leaves just the newest.
    const QList<Step> steps{
        {"a year", [](AppSettings& s) { s.setRetention(RetentionPeriod::year); }, true, false},
        {"one item", [](AppSettings& s) { s.setMaxItems(1); }, false, false},
    };
    int expectedPasses = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply(settings);
        ++expectedPasses;
        // Waiting for the exact count keeps the steps apart, so each is judged by its own pass.
        ASSERT_TRUE(PellorinTest::waitUntil([&] { return passes == expectedPasses; }, 20000));
        EXPECT_EQ(isLive(old), step.oldLive);
        EXPECT_EQ(isLive(older), step.olderLive);
        EXPECT_TRUE(isLive(recent));
    }
    settings.setRetention(RetentionPeriod::year);
    settings.setMaxItems(1);
    // If a repeated value did start a pass, its work would be over after this wait, and its end,
    // if still queued, would be delivered by processEvents before the count is compared.
    service->waitForBackgroundWork();
    QCoreApplication::processEvents();
    EXPECT_EQ(passes, expectedPasses);
}

TEST_F(MaintenanceServiceTest, AFailedStepEndsThePassWithALogLineAndStillCompletes)
{
    const qsizetype failuresBefore = logText().count(QStringLiteral("Maintenance failed: "));
    // Without its main table the store's statements fail, which stands for any error in the middle
    // of a pass.
    ClipStoreTesting::writer(*store).write(
        [](Connection& db) { db.execute(QStringLiteral("DROP TABLE clip_item")); });
    // The callback has to come after a failure too, or a caller waiting for it would wait forever.
    runPass();
    EXPECT_EQ(logText().count(QStringLiteral("Maintenance failed: ")), failuresBefore + 1);
    EXPECT_TRUE(reports.isEmpty()); // background work is only logged
}

TEST_F(MaintenanceServiceTest, StartRunsAPassAndArmsTheHourlyTimer)
{
    const QUuid old = text(QStringLiteral("old"), QDateTime::currentDateTimeUtc().addDays(-400));
    settings.setRetention(RetentionPeriod::year);
    service->start();
    EXPECT_TRUE(service->isTimerActive());
    // The start was given no callback, so the test waits for the background work itself.
    service->waitForBackgroundWork();
    EXPECT_FALSE(isLive(old));
}

// The start's pass waits for the file's check: until its answer nothing written can be copied into the
// file, and a big history's deletions would only lengthen the log.
TEST_F(MaintenanceServiceTest, APassWritesNothingBeforeTheFilesCheckHasAnswered)
{
    const QUuid old = text(QStringLiteral("old"), QDateTime::currentDateTimeUtc().addDays(-400));
    // The service shares ownership of the store, so it has to go first for the next line to really
    // close the store before it is opened again.
    service.reset();
    store.reset();
    QSemaphore checkMayGoOn;
    // If an assertion ends the test early, this lets the check go on at once instead of holding it
    // for up to 30 seconds.
    auto released = qScopeGuard([&] { checkMayGoOn.release(); });
    store = ClipStoreTesting::openCheckingInBackground(dataDirectory(),
                                                       [&] { checkMayGoOn.tryAcquire(1, 30000); });
    service = makeService();
    settings.setRetention(RetentionPeriod::year);
    bool done = false;
    service->run([&] { done = true; });
    // Long enough for a pass that does not wait to have deleted the item; the next two lines show
    // that neither the pass nor the check has moved on.
    QThread::msleep(300);
    EXPECT_TRUE(isLive(old));
    EXPECT_FALSE(ClipStoreTesting::writer(*store).isIntegrityVerified());

    released.dismiss();
    checkMayGoOn.release();
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return done; }, 20000));
    EXPECT_FALSE(isLive(old));
}

TEST_F(MaintenanceServiceTest, BackfillAddsPreviewsToFileItemsSinceTheLastPass)
{
    std::optional<int> answer;
    service->addFilePreviews([&](int count) { answer = count; });
    // The answer is compared without any waiting, so it has to be given within the call itself.
    EXPECT_EQ(answer, 0); // no folder: answered at once, the date untouched
    EXPECT_FALSE(settings.defaults().contains(FolderAccess::backfillDateKey));

    const QString granted = dir.path() + QStringLiteral("/Pictures");
    QDir().mkpath(granted);
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        QFile image(granted + u'/' + QLatin1String(name));
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        image.write(pngBytes());
    }
    // Grants the folder by writing its path where the access list is kept; restore then reads it
    // in.
    settings.defaults().setValue(FolderAccess::foldersKey, QStringList{granted});
    folders.restore();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QUuid before = file(granted + QStringLiteral("/a.png"), now.addDays(-2));
    const QUuid atTheDate = file(granted + QStringLiteral("/b.png"), now.addDays(-1));
    const QUuid outside = file(dir.path() + QStringLiteral("/elsewhere.png"), now);
    // The date is read back from the store, so it equals the item's own exactly. That tests the
    // border: an item created at the date itself is still included.
    folders.setBackfilledUntil(store->item(atTheDate)->createdAt);

    answer.reset();
    const QDateTime passStart = QDateTime::currentDateTimeUtc();
    service->addFilePreviews([&](int count) { answer = count; });
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return answer.has_value(); }, 20000));
    // Only b.png qualifies: a.png is older than the date, and the third file lies outside the
    // granted folder.
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(store->item(atTheDate)->kind, ClipKind::image);
    EXPECT_EQ(store->item(before)->kind, ClipKind::file);
    EXPECT_EQ(store->item(outside)->kind, ClipKind::file);
    // The new date is not earlier than the start of this pass, give or take a second, so the next
    // backfill need not go through the same items again.
    EXPECT_GE(folders.backfilledUntil(), passStart.addMSecs(-1000));

    // A newly stored item gets its preview on its own.
    const QUuid fresh = file(granted + QStringLiteral("/c.png"), QDateTime::currentDateTimeUtc());
    service->addPreview(fresh);
    service->waitForBackgroundWork();
    EXPECT_EQ(store->item(fresh)->kind, ClipKind::image);
}

TEST_F(MaintenanceServiceTest, TheBackupTagFollowsTheSettingAndLeavesForeignFilesAlone)
{
    settings.setExcludeHistoryFromBackups(false);
    service->applyBackupExclusion();
    ASSERT_FALSE(QFile::exists(tagPath()));
    // The change of the setting, wherever it is made, is what writes the tag and takes it away.
    settings.setExcludeHistoryFromBackups(true);
    // Read straight after the setter without waiting: the tag is written within the change itself.
    QFile tag(tagPath());
    ASSERT_TRUE(tag.open(QIODevice::ReadOnly));
    EXPECT_TRUE(tag.readAll().startsWith(MaintenanceService::backupTagSignature + '\n'));
    tag.close();
    // Masks out the owner's read and write bits; whatever is left would be access for others or
    // permission to execute, and there must be none.
    EXPECT_EQ(QFile::permissions(tagPath()) &
                  ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
              QFile::Permissions());
    service->applyBackupExclusion(); // again: nothing changes, nothing fails
    EXPECT_TRUE(reports.isEmpty());

    settings.setExcludeHistoryFromBackups(false);
    EXPECT_FALSE(QFile::exists(tagPath()));
    service->applyBackupExclusion();
    EXPECT_TRUE(reports.isEmpty());

    // Someone else's file of that name, and a link of that name, are never replaced or removed.
    const QString target = dir.path() + QStringLiteral("/target");
    for (const bool asLink : {false, true}) {
        QFile::remove(tagPath());
        QFile::remove(target);
        if (asLink) {
            QFile other(target);
            // The link's target holds a valid signature, so being a link has to be enough for the
            // tag to count as foreign.
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write(MaintenanceService::backupTagSignature + "\n");
            other.close();
            ASSERT_TRUE(QFile::link(target, tagPath()));
        } else {
            QFile other(tagPath());
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write("my own notes\n");
        }
        reports.clear();
        settings.setExcludeHistoryFromBackups(false);
        // Called directly because the setting may already be off, in which case the setter changes
        // nothing.
        service->applyBackupExclusion();
        // exists follows a link to its target, so the second half also accepts a link whose target
        // is gone.
        EXPECT_TRUE(QFileInfo(tagPath()).exists() || QFileInfo(tagPath()).isSymLink()) << asLink;
        EXPECT_TRUE(reports.isEmpty());
        settings.setExcludeHistoryFromBackups(true);
        // With the setting off, a foreign file is simply left alone; with it on, the tag cannot be
        // written, and that is reported once.
        EXPECT_EQ(reports.size(), 1) << asLink;
        EXPECT_TRUE(reports.value(0).startsWith(QStringLiteral("Backup exclusion: "))) << asLink;
        EXPECT_EQ(QFileInfo(tagPath()).isSymLink(), asLink);
        if (!asLink) {
            QFile other(tagPath());
            ASSERT_TRUE(other.open(QIODevice::ReadOnly));
            EXPECT_EQ(other.readAll(), QByteArray("my own notes\n"));
        }
    }
}

// A run killed between the tag's creation and its writing leaves an empty file: the next start writes the
// tag in its place (or, with the setting off, takes it away) instead of taking it for someone else's.
TEST_F(MaintenanceServiceTest, AnEmptyTagLeftByAKilledRunIsWrittenAgainOrRemoved)
{
    for (const bool exclude : {true, false}) {
        QFile empty(tagPath());
        // Opening for writing also truncates, so in the second round the tag written in the first
        // becomes an empty file again.
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        empty.close();
        reports.clear();
        settings.setExcludeHistoryFromBackups(exclude);
        service->applyBackupExclusion();
        EXPECT_TRUE(reports.isEmpty()) << exclude << ": " << reports.value(0).toStdString();
        QFile tag(tagPath());
        if (exclude) {
            ASSERT_TRUE(tag.open(QIODevice::ReadOnly));
            EXPECT_TRUE(tag.readAll().startsWith(MaintenanceService::backupTagSignature + '\n'));
        } else {
            EXPECT_FALSE(tag.exists());
        }
    }
}

TEST_F(MaintenanceServiceTest, ClearingTheHistoryKeepsPinnedItemsUnlessAskedAndReportsFailures)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QUuid loose = text(QStringLiteral("loose"), now);
    const QUuid pinned = text(QStringLiteral("pinned"), now);
    store->add(pinned, store->createPinboard(QStringLiteral("P"), std::nullopt, now).id, now);

    bool done = false;
    // The flag says whether pinned items go as well: false spares them, and true below removes the
    // rest.
    service->clearHistory(false, [&] { done = true; });
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return done; }, 20000));
    EXPECT_FALSE(isLive(loose));
    EXPECT_TRUE(isLive(pinned));

    done = false;
    service->clearHistory(true, [&] { done = true; });
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return done; }, 20000));
    EXPECT_FALSE(isLive(pinned));
    EXPECT_TRUE(reports.isEmpty());

    ClipStoreTesting::writer(*store).write(
        [](Connection& db) { db.execute(QStringLiteral("DROP TABLE clip_item")); });
    done = false;
    service->clearHistory(true, [&] { done = true; });
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return done; }, 20000));
    // Unlike a failed pass, which is only logged, a failed clearing is reported, and its callback
    // still comes.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("Clearing history: ")));
}

// The quit stops a pass after its step under way, does not report it as a failure, and what the pass left
// is done by the next start's.
TEST_F(MaintenanceServiceTest, TheQuitStopsAPassAfterItsStepAndTheNextStartFinishesIt)
{
    // Three full deletion steps, so a pass stopped after the first clearly leaves work undone.
    const int items = int(ClipStoreTesting::deletionStepItems) * 3;
    QList<ClipStore::QueuedClip> clips;
    for (int n = 0; n < items; ++n)
        clips.append({CapturedClip({{PasteboardTypes::plainText, QByteArray::number(n) + " long ago", 0}},
                                   QDateTime::fromSecsSinceEpoch(1'600'000'000 + n, Qt::UTC)),
                      false});
    // Stored in batches of 500 to keep the preparation short.
    for (qsizetype from = 0; from < clips.size(); from += 500)
        store->ingest(clips.mid(from, 500));
    const qsizetype logBefore = logText().size();
    QSemaphore stopped;
    std::atomic<int> steps{0};
    // Holds the first deletion step open until the test releases it. The counter is atomic because
    // the pass runs on a background thread while the test reads it.
    ClipStoreTesting::onDeletionStep(*store, [&](Connection&) {
        if (++steps == 1)
            stopped.tryAcquire(1, 20000);
    });
    // A changed limit runs a pass at once.
    settings.setRetention(RetentionPeriod::month);
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return steps == 1; }));
    QElapsedTimer timer;
    timer.start();
    // The stop has to come before the release. The other way round, the pass could enter its
    // second step before it learned of the quit.
    service->stop();
    stopped.release();
    service->waitForBackgroundWork();
    EXPECT_LT(timer.elapsed(), 2000); // generous: the rest of one step
    EXPECT_EQ(steps, 1);
    // The step under way is completed and kept, not rolled back, so exactly one step's items are
    // gone.
    EXPECT_EQ(store->statistics().itemCount, items - ClipStoreTesting::deletionStepItems);
    const QString log = logText().mid(logBefore);
    EXPECT_FALSE(log.contains(QStringLiteral("Maintenance failed"))) << log.toStdString();
    service.reset();
    store.reset();
    // Waits for background tasks before the same files are opened again.
    Database::backgroundPool().waitForDone();

    store = ClipStore::open(dataDirectory(), settings.deviceID());
    service = makeService();
    // The settings object still holds the limit of a month, so the new service picks up the same
    // work and removes the remaining two steps' items.
    runPass();
    EXPECT_EQ(store->statistics().itemCount, 0);
}
