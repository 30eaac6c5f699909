// What the store writes on disk, against a hostile file system: planted links, loose modes, a damaged
// database, folders left by an earlier in-memory run.
#include "PellorinStorage/ClipStore.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinStorage/Database/DatabaseError.h"
#include "PellorinStorage/FileError.h"
#include "PellorinCore/ContentHasher.h"
#include "PellorinCore/ClipQuery.h"
#include "PellorinCore/PasteboardTypes.h"

#include "StoreTestSupport.h"
#include "TestSupport/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Pellorin;
using namespace PellorinStorageTest;
using PellorinTest::waitUntil;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

bool isLink(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

void link(const QString& target, const QString& at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A text that goes to a payload file, and its file's digest.
const QString largeText = QString(ClipStoreTesting::inlineLimit + 100, u'L');
QString largeDigest()
{
    return ContentHasher::hash(largeText.toUtf8());
}

class UmaskScope {
public:
    explicit UmaskScope(mode_t mask)
        : m_saved(::umask(mask))
    {
    }
    ~UmaskScope() { ::umask(m_saved); }

private:
    mode_t m_saved;
};

} // namespace

// A link planted where the store writes must never have the history written where it points.
TEST(FileSafetyTest, PlantedLinksAreRefusedAndTheirTargetsStayUntouched)
{
    struct Case {
        const char* name;
        // Plants the link in the data folder (which does not exist yet unless the case makes it);
        // answers the target that must stay as it was.
        std::function<QString(const QString& data, const QString& outside)> plant;
    };
    const QList<Case> cases{
        {"dangling link at the database",
         [](const QString& data, const QString& outside) {
             QDir().mkpath(data);
             link(outside + QStringLiteral("/stolen.sqlite"), data + QStringLiteral("/Pellorin.sqlite"));
             return outside + QStringLiteral("/stolen.sqlite");
         }},
        {"link at the database to an existing file",
         [](const QString& data, const QString& outside) {
             QDir().mkpath(data);
             writeFile(outside + QStringLiteral("/theirs"), "their file");
             link(outside + QStringLiteral("/theirs"), data + QStringLiteral("/Pellorin.sqlite"));
             return outside + QStringLiteral("/theirs");
         }},
        {"link at the write-ahead log",
         [](const QString& data, const QString& outside) {
             QDir().mkpath(data);
             link(outside + QStringLiteral("/stolen-wal"), data + QStringLiteral("/Pellorin.sqlite-wal"));
             return outside + QStringLiteral("/stolen-wal");
         }},
        {"link in place of the data folder",
         [](const QString& data, const QString& outside) {
             QDir().mkpath(outside + QStringLiteral("/folder"));
             link(outside + QStringLiteral("/folder"), data);
             return outside + QStringLiteral("/folder/Pellorin.sqlite");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("Pellorin"));
        const QString outside = dir.filePath(QStringLiteral("outside"));
        QDir().mkpath(outside);
        const QString target = c.plant(data, outside);
        const QByteArray before = fileContent(target);
        const bool existed = QFileInfo::exists(target);
        EXPECT_THROW(ClipStore::open(data, QStringLiteral("dev")), Velmor::Error);
        EXPECT_EQ(QFileInfo::exists(target), existed);
        EXPECT_EQ(fileContent(target), before);
    }
}

TEST(FileSafetyTest, PayloadsAreNeverWrittenOrReadThroughALink)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    QTemporaryDir outside;
    const QString digest = largeDigest();

    // The payload folder itself, then its two-character subfolder.
    link(outside.path(), ClipStoreTesting::blobs(store).directory);
    EXPECT_THROW(store.ingest(textClip(largeText, at(1)), false), FileError);
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    ASSERT_TRUE(QFile::remove(ClipStoreTesting::blobs(store).directory));
    QDir().mkpath(ClipStoreTesting::blobs(store).directory);
    link(outside.path(), ClipStoreTesting::blobs(store).directory + u'/' + digest.left(2));
    EXPECT_THROW(store.ingest(textClip(largeText, at(2)), false), FileError);
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    EXPECT_EQ(store.statistics().itemCount, 0);

    // A link at the payload's own name is replaced by the real file; its target is left alone.
    ASSERT_TRUE(QFile::remove(ClipStoreTesting::blobs(store).directory + u'/' + digest.left(2)));
    QDir().mkpath(ClipStoreTesting::blobs(store).directory + u'/' + digest.left(2));
    const QString theirs = outside.filePath(QStringLiteral("theirs"));
    writeFile(theirs, "their bytes");
    link(theirs, *ClipStoreTesting::blobs(store).path(digest));
    const auto stored = store.ingest(textClip(largeText, at(3)), false);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(isLink(*ClipStoreTesting::blobs(store).path(digest)));
    EXPECT_EQ(store.plainText(stored->itemID()), largeText);
    EXPECT_EQ(fileContent(theirs), QByteArray("their bytes"));

    // Reading never follows a link either: a payload name that is a link reads as missing.
    const QString thumbnailLike = ContentHasher::hash(QByteArray("x"));
    QDir().mkpath(ClipStoreTesting::blobs(store).directory + u'/' + thumbnailLike.left(2));
    link(theirs, *ClipStoreTesting::blobs(store).path(thumbnailLike));
    EXPECT_EQ(store.blobData(thumbnailLike), std::nullopt);
}

// Whatever the umask, and whatever an earlier run or another program left: only the user can reach the
// history.
TEST(FileSafetyTest, FilesAre0600AndFolders0700WhateverTheUmaskAndLooseOnesAreTightened)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Pellorin"));
    {
        UmaskScope openMask(0);
        auto store = ClipStore::open(data, QStringLiteral("dev"));
        ASSERT_TRUE(store->ingest(textClip(largeText, at(1)), false));
        EXPECT_EQ(modeOf(data), mode_t(0700));
        EXPECT_EQ(modeOf(data + QStringLiteral("/Pellorin.sqlite")), mode_t(0600));
        EXPECT_EQ(modeOf(data + QStringLiteral("/Pellorin.sqlite-wal")), mode_t(0600));
        EXPECT_EQ(modeOf(data + QStringLiteral("/Pellorin.sqlite-shm")), mode_t(0600));
        EXPECT_EQ(modeOf(ClipStoreTesting::blobs(*store).directory), mode_t(0700));
        const QString payload = *ClipStoreTesting::blobs(*store).path(largeDigest());
        EXPECT_EQ(modeOf(QFileInfo(payload).path()), mode_t(0700));
        EXPECT_EQ(modeOf(payload), mode_t(0600));
    }
    {
        // A umask that would leave the owner without rights.
        UmaskScope tightMask(0777);
        QTemporaryDir other;
        auto store = ClipStore::open(other.filePath(QStringLiteral("Pellorin")), QStringLiteral("dev"));
        ASSERT_TRUE(store->ingest(textClip(largeText, at(1)), false));
        EXPECT_EQ(modeOf(other.filePath(QStringLiteral("Pellorin/Pellorin.sqlite"))), mode_t(0600));
        EXPECT_EQ(modeOf(*ClipStoreTesting::blobs(*store).path(largeDigest())), mode_t(0600));
    }

    ::chmod(QFile::encodeName(data).constData(), 0755);
    ::chmod(QFile::encodeName(data + QStringLiteral("/Pellorin.sqlite")).constData(), 0644);
    writeFile(data + QStringLiteral("/Pellorin.sqlite-wal"), QByteArray());
    ::chmod(QFile::encodeName(data + QStringLiteral("/Pellorin.sqlite-wal")).constData(), 0666);
    auto store = ClipStore::open(data, QStringLiteral("dev"));
    EXPECT_EQ(modeOf(data), mode_t(0700));
    EXPECT_EQ(modeOf(data + QStringLiteral("/Pellorin.sqlite")), mode_t(0600));
    EXPECT_EQ(modeOf(data + QStringLiteral("/Pellorin.sqlite-wal")), mode_t(0600));
    EXPECT_EQ(store->statistics().itemCount, 1);
}

namespace {

// A store of some hundred items, closed; answers the database file's path.
QString filledDatabase(const QString& data)
{
    std::shared_ptr<ClipStore> store = ClipStore::open(data, QStringLiteral("dev"));
    const auto closed = qScopeGuard([&] {
        store.reset();
        // A background copy of the log may still hold the database for a moment.
        Database::backgroundPool().waitForDone();
    });
    for (int n = 0; n < 400; ++n)
        insertText(*store, QStringLiteral("item %1 ").arg(n) + QString(1500, QChar(u'a' + n % 26)),
                   at(1000 + n));
    // Everything into the database file itself, so damage to it is damage to the history.
    ClipStoreTesting::writer(*store).writeWithoutTransaction(
        [](Connection& db) { db.executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); });
    return data + QStringLiteral("/Pellorin.sqlite");
}

// Overwrites pages in the middle of the file, leaving its header (and so its look of a database) intact.
void damageMiddle(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 pageSize = 4096;
    const qint64 pages = file.size() / pageSize;
    ASSERT_GT(pages, 20);
    for (qint64 page = pages / 2; page < pages / 2 + 4; ++page) {
        file.seek(page * pageSize);
        file.write(QByteArray(pageSize, char(0xA5)));
    }
}

} // namespace

TEST(FileSafetyTest, ADamagedDatabaseInteriorFailsTheOpenAndIsLeftExactlyAsItIs)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Pellorin"));
    const QString path = filledDatabase(data);
    damageMiddle(path);
    const QByteArray damaged = fileContent(path);
    // The log was copied into the file whole before it was closed: nothing lies beside the file.
    for (const char* suffix : {"-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));

    try {
        ClipStore::open(data, QStringLiteral("fresh-device"));
        FAIL() << "a damaged database must not open";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.primaryResultCode(), 11); // SQLITE_CORRUPT
    }
    EXPECT_EQ(fileContent(path), damaged);
    // Nothing was created beside it either.
    EXPECT_EQ(QDir(data).entryList({QStringLiteral("Pellorin.sqlite*")}, QDir::Files),
              QStringList{QStringLiteral("Pellorin.sqlite")});
}

// Checked beside the first reads and writes, as the program opens its store: a big history takes seconds
// to check, and copies made meanwhile are stored at once, into the log beside the file and never into the
// file itself. A sound file keeps them. A damaged one goes on in memory with every one of them (one by
// one, in a burst, or a copy again of an item the file holds), and the file is left as it was found.
TEST(FileSafetyTest, CopiesMadeWhileTheFileIsCheckedAreStoredAtOnceAndOutliveADamagedAnswer)
{
    const QString again = QStringLiteral("item 7 ") + QString(1500, u'h');
    const QStringList made{QStringLiteral("one while checked"), QStringLiteral("two while checked"),
                           QStringLiteral("three while checked"), again};
    for (const bool damage : {false, true}) {
        SCOPED_TRACE(damage ? "damaged" : "sound");
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("Pellorin"));
        const QString path = filledDatabase(data);
        if (damage)
            damageMiddle(path);
        const QByteArray before = fileContent(path);

        QSemaphore checkMayGoOn;
        auto store =
            ClipStoreTesting::openCheckingInBackground(data, [&] { checkMayGoOn.tryAcquire(1, 30000); });
        auto released = qScopeGuard([&] { checkMayGoOn.release(); });
        QStringList damageNoticed;
        store->setDamageListener(
            [&](const Velmor::Error& error) { damageNoticed << error.logDescription(); });
        Database& file = ClipStoreTesting::writer(*store);

        const QUuid one = insertText(*store, made[0], at(5000));
        const auto burst = store->ingest(QList<ClipStore::QueuedClip>{{textClip(made[1], at(5001)), false},
                                                                      {textClip(made[2], at(5002)), false}});
        ASSERT_EQ(burst.size(), 2);
        EXPECT_TRUE(burst[0].result && burst[1].result);
        const auto bumped = store->ingest(textClip(again, at(5003)), false);
        EXPECT_TRUE(bumped && bumped->kind == ClipStore::IngestResult::Kind::updated);
        EXPECT_FALSE(file.isIntegrityVerified());
        EXPECT_EQ(fileContent(path), before);
        if (!store->isFallenBackToMemory()) {
            EXPECT_TRUE(store->item(one));
        }

        released.dismiss();
        checkMayGoOn.release();
        file.awaitIntegrity();
        EXPECT_EQ(store->isFallenBackToMemory(), damage);
        EXPECT_EQ(damageNoticed.size(), damage ? 1 : 0);
        QStringList texts;
        for (const ClipItem& item : store->items(ClipQuery(QString(), {}, 1000)))
            texts << item.previewText;
        for (const QString& text : made)
            EXPECT_TRUE(texts.contains(text.left(40)) || texts.contains(text)) << text.left(20).toStdString();
        EXPECT_EQ(store->statistics().itemCount, damage ? 4 : 403);
        store.reset();
        Database::backgroundPool().waitForDone();
        if (damage) {
            EXPECT_EQ(fileContent(path), before);
        } else {
            const auto reopened = ClipStore::open(data, QStringLiteral("dev"));
            EXPECT_EQ(reopened->statistics().itemCount, 403);
        }
    }
}

// What is held in memory for a damaged answer is bounded: once the copies held fill the budget, the next
// copy waits for the answer before it is stored.
TEST(FileSafetyTest, CopiesHeldWhileTheFileIsCheckedAreBoundedAndTheNextOneWaitsForTheAnswer)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Pellorin"));
    filledDatabase(data);
    QSemaphore checkMayGoOn;
    auto store = ClipStoreTesting::openCheckingInBackground(data, [&] { checkMayGoOn.tryAcquire(1, 30000); });
    auto released = qScopeGuard([&] { checkMayGoOn.release(); });
    // Two halves: a single flavor that big is not taken at all.
    for (const char letter : {'x', 'y'}) {
        const QByteArray half(ClipStoreTesting::unverifiedBudget / 2, letter);
        ASSERT_TRUE(store->ingest(clip({{PasteboardTypes::plainText, half}}, at(5000)), false));
    }

    std::atomic<bool> stored = false;
    std::thread next([&] {
        insertText(*store, QStringLiteral("after the budget"), at(5001));
        stored = true;
    });
    QThread::msleep(300);
    EXPECT_FALSE(stored);
    released.dismiss();
    checkMayGoOn.release();
    next.join();
    EXPECT_TRUE(stored);
    EXPECT_FALSE(store->isFallenBackToMemory());
    EXPECT_EQ(store->statistics().itemCount, 403);
}

// The program may let go of its store while the check's own thread is still telling of the damage it found
// (a quit right after the start). The check's thread then holds the last reference: the store must not end
// there, since its end waits for that very thread.
TEST(FileSafetyTest, AStoreLetGoWhileItsCheckTellsOfDamageEndsWithoutWaitingOnItself)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Pellorin"));
    const QString path = filledDatabase(data);
    damageMiddle(path);
    const QByteArray before = fileContent(path);
    QSemaphore told;
    QSemaphore letGo;
    std::atomic<bool> listenerReturned = false;
    auto store = ClipStoreTesting::openCheckingInBackground(data, {});
    store->setDamageListener([&](const Velmor::Error&) {
        told.release();
        letGo.tryAcquire(1, 30000);
        listenerReturned = true;
    });
    ASSERT_TRUE(told.tryAcquire(1, 30000));
    const std::weak_ptr<ClipStore> weak = store;
    store.reset();
    EXPECT_FALSE(weak.expired());
    letGo.release();

    ASSERT_TRUE(waitUntil([&] { return listenerReturned && weak.expired(); }, 30000));
    Database::backgroundPool().waitForDone();
    EXPECT_EQ(fileContent(path), before);
}

// The start's check of a big file of the current version takes only processor time nobody else wants: at
// a million items it reads for seconds beside the user's first searches. A check that something waits for
// (the one before an upgrade's steps) keeps the ordinary share.
TEST(FileSafetyTest, TheStartsCheckRunsAtIdlePriorityAndAWaitedForCheckAtTheOrdinaryOne)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Pellorin"));
    const QString path = filledDatabase(data);
    const auto policyOfThisThread = [] {
        int policy = -1;
        sched_param parameters{};
        pthread_getschedparam(pthread_self(), &policy, &parameters);
        return policy;
    };
    std::atomic<int> policy = -1;
    // A file just big enough yields; one just too small, checked in a moment, does not.
    for (const auto& [over, expected] : {std::pair{0, SCHED_IDLE}, std::pair{1, SCHED_OTHER}}) {
        policy = -1;
        const qint64 from = QFileInfo(path).size() + over;
        auto store = ClipStoreTesting::openCheckingInBackground(
            data, [&] { policy = policyOfThisThread(); }, from);
        ClipStoreTesting::writer(*store).awaitIntegrity();
        EXPECT_EQ(policy, expected) << from;
        EXPECT_FALSE(store->isFallenBackToMemory());
    }
    Database::Configuration configuration = ClipStoreTesting::configuration();
    configuration.integrityCheckStarting = [&](const std::atomic<bool>&) { policy = policyOfThisThread(); };
    auto db = Database::openPool(path, configuration);
    db->verifyIntegrityInBackground();
    db->awaitIntegrity();
    EXPECT_EQ(policy, SCHED_OTHER);
    EXPECT_EQ(policyOfThisThread(), SCHED_OTHER);
}

// A quit while the file is checked does not wait for the whole check (an idle one may take long on a busy
// machine): the check gives up, and since the file's soundness is then unknown, nothing is copied into it.
// What was written meanwhile stays in the log beside it, and the next opening reads and checks both.
TEST(FileSafetyTest, ADatabaseLetGoWhileItsFileIsCheckedStopsTheCheckAndKeepsItsLogBesideTheFile)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Pellorin"));
    const QString path = filledDatabase(data);
    const QByteArray before = fileContent(path);
    std::atomic<bool> stopSeen = false;
    std::atomic<bool> answeredSound = false;
    Database::Configuration configuration = ClipStoreTesting::configuration();
    // Holds the check until it is asked to stop (for 30 s at most), so that the check itself reads a file
    // already asked to give up.
    configuration.integrityCheckStarting = [&](const std::atomic<bool>& stop) {
        for (int waited = 0; !stop && waited < 30000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stopSeen = stop.load();
    };
    auto db = Database::openPool(path, configuration);
    db->verifyIntegrityInBackground([&] { answeredSound = true; });
    db->write([](Connection& c) {
        c.execute(QStringLiteral("INSERT INTO sync_state (key, value) VALUES ('written while checked', 1)"));
    });
    db.reset();
    EXPECT_TRUE(stopSeen);
    EXPECT_FALSE(answeredSound);
    EXPECT_EQ(fileContent(path), before);
    EXPECT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);

    auto store = ClipStoreTesting::openCheckingInBackground(data, {});
    ClipStoreTesting::writer(*store).awaitIntegrity();
    EXPECT_FALSE(store->isFallenBackToMemory());
    EXPECT_EQ(store->statistics().itemCount, 400);
    EXPECT_EQ(
        count(*store, QStringLiteral("SELECT COUNT(*) FROM sync_state WHERE key = 'written while checked'")),
        1);
}

// Damage that appears while the store runs: the first statement that meets it fails, and the store goes
// on in memory as if the file could not have been opened. Nothing is written into the file from then on,
// not even when the store closes, so it stays as it was for whoever tries to rescue it; copies are kept
// in memory, the one that met the damage among them, and a live history list carries on there.
TEST(FileSafetyTest, DamageMetWhileRunningLeavesTheFileAsItIsAndGoesOnInMemory)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Pellorin"));
    const QString path = filledDatabase(data);
    auto store = ClipStore::open(data, QStringLiteral("dev"));
    QStringList damageNoticed;
    store->setDamageListener([&](const Velmor::Error& error) { damageNoticed << error.logDescription(); });
    QObject receiver;
    QList<QList<ClipItem>> delivered;
    auto stream = store->itemsStream(ClipQuery(QString(), {}, 1000), &receiver,
                                     [&](const QList<ClipItem>& items) { delivered << items; });
    ASSERT_TRUE(waitUntil([&] { return delivered.size() == 1; }));
    EXPECT_EQ(delivered[0].size(), 400);
    damageMiddle(path);
    const QByteArray damaged = fileContent(path);
    const QByteArray log = fileContent(path + QStringLiteral("-wal"));

    // Reading everything meets the damaged pages somewhere.
    int failures = 0;
    for (const QString& table :
         {QStringLiteral("clip_item"), QStringLiteral("clip_representation"), QStringLiteral("clip_fts_idx"),
          QStringLiteral("clip_fts_data"), QStringLiteral("change_log")}) {
        if (store->isFallenBackToMemory())
            break;
        try {
            ClipStoreTesting::writer(*store).read([&](Connection& db) {
                db.forEachRow(QStringLiteral("SELECT * FROM ") + table, {}, [](const Row& row) {
                    for (int column = 0; column < row.columnCount(); ++column)
                        row.value(column);
                });
            });
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.primaryResultCode(), 11) << error.logDescription().toStdString();
            ++failures;
        }
    }
    ASSERT_GT(failures, 0);
    ASSERT_EQ(damageNoticed.size(), 1);
    EXPECT_TRUE(damageNoticed[0].contains(QStringLiteral("malformed"))) << damageNoticed[0].toStdString();
    EXPECT_TRUE(store->isFallenBackToMemory());

    // The history goes on in memory: copies, edits and deletions work there, and the live list shows it.
    const QUuid kept = insertText(*store, QStringLiteral("a new copy"), at(5000));
    insertText(*store, QStringLiteral("another copy"), at(5001));
    store->deleteItems({kept}, at(5002));
    ASSERT_TRUE(waitUntil([&] {
        return !delivered.isEmpty() && delivered.last().size() == 1 &&
               delivered.last()[0].previewText == QStringLiteral("another copy");
    }));
    EXPECT_EQ(store->statistics().itemCount, 1);
    EXPECT_EQ(damageNoticed.size(), 1);

    stream.reset();
    store.reset();
    Database::backgroundPool().waitForDone();
    EXPECT_EQ(fileContent(path), damaged);
    EXPECT_EQ(fileContent(path + QStringLiteral("-wal")), log);
}

// The copy that meets the damage first is not lost with the file: it is stored in memory, alone or in a
// burst, with the result it would have had there.
TEST(FileSafetyTest, CopiesThatMeetTheDamageAreStoredInMemory)
{
    for (const bool burst : {false, true}) {
        SCOPED_TRACE(burst ? "burst" : "single");
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("Pellorin"));
        const QString path = filledDatabase(data);
        auto store = ClipStore::open(data, QStringLiteral("dev"));
        int damageNoticed = 0;
        store->setDamageListener([&](const Velmor::Error&) { ++damageNoticed; });
        // Damage where every copy looks: the pages of the content-hash index.
        const qint64 root = count(*store, QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = "
                                                         "'clip_item_on_contentHash'"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.seek((root - 1) * 4096);
            file.write(QByteArray(4096, char(0xA5)));
        }
        const QByteArray damaged = fileContent(path);

        QStringList stored;
        if (burst) {
            const auto results = store->ingest(
                QList<ClipStore::QueuedClip>{{textClip(QStringLiteral("first"), at(6000)), false},
                                             {textClip(QStringLiteral("second"), at(6001)), false},
                                             {textClip(QStringLiteral("first"), at(6002)), false}});
            ASSERT_EQ(results.size(), 3);
            for (const auto& result : results) {
                ASSERT_FALSE(result.error);
                ASSERT_TRUE(result.result);
            }
            EXPECT_EQ(results[0].result->kind, ClipStore::IngestResult::Kind::inserted);
            EXPECT_EQ(results[2].result, ClipStore::IngestResult::updated(results[0].result->id));
        } else {
            const auto result = store->ingest(textClip(QStringLiteral("first"), at(6000)), false);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->kind, ClipStore::IngestResult::Kind::inserted);
        }
        EXPECT_EQ(damageNoticed, 1);
        EXPECT_TRUE(store->isFallenBackToMemory());
        EXPECT_EQ(store->statistics().itemCount, burst ? 2 : 1);
        store.reset();
        EXPECT_EQ(fileContent(path), damaged);
    }
}

namespace {

// Points the in-memory store's runtime folder at a folder of the test while it lives.
class RuntimeFolder {
public:
    RuntimeFolder()
        : m_saved(qgetenv("XDG_RUNTIME_DIR"))
        , m_had(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    }
    ~RuntimeFolder()
    {
        if (m_had)
            qputenv("XDG_RUNTIME_DIR", m_saved);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    QTemporaryDir dir;

private:
    QByteArray m_saved;
    bool m_had;
};

// The identifier of a process that has ended.
qint64 endedProcess()
{
    QProcess process;
    process.start(QStringLiteral("true"), {});
    process.waitForFinished();
    return process.processId() > 0 ? process.processId() : 999999;
}

} // namespace

TEST(FileSafetyTest, TheInMemoryStoreKeepsPayloadsInAPrivateRuntimeFolderRemovedWithIt)
{
    RuntimeFolder runtime;
    QString folder;
    {
        auto store = ClipStore::inMemory(QStringLiteral("dev"));
        folder = ClipStoreTesting::blobs(*store).directory;
        EXPECT_EQ(QFileInfo(folder).path(), runtime.dir.path());
        EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("pellorin-%1-").arg(::getpid())));
        const auto stored = store->ingest(textClip(largeText, at(1)), false);
        ASSERT_TRUE(stored);
        EXPECT_EQ(store->plainText(stored->itemID()), largeText);
        EXPECT_TRUE(QFileInfo::exists(*ClipStoreTesting::blobs(*store).path(largeDigest())));
        EXPECT_EQ(modeOf(folder), mode_t(0700));
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(FileSafetyTest, FoldersLeftByEndedInMemoryRunsGoAtTheNextStart)
{
    RuntimeFolder runtime;
    const QDir root(runtime.dir.path());
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString stale = root.filePath(QStringLiteral("pellorin-%1-%2").arg(endedProcess()).arg(uuid));
    const QString running = root.filePath(QStringLiteral("pellorin-%1-%2").arg(::getppid()).arg(uuid));
    const QString unrelated = root.filePath(QStringLiteral("pellorin-notes"));
    for (const QString& path : {stale, running, unrelated}) {
        QDir().mkpath(path + QStringLiteral("/ab"));
        writeFile(path + QStringLiteral("/ab/copied"), "copied text");
    }
    // A stale-looking link is removed as a link; what it points to stays.
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("keep")), "keep");
    const QString staleLink = root.filePath(QStringLiteral("pellorin-%1-%2")
                                                .arg(endedProcess())
                                                .arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    link(outside.path(), staleLink);

    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(running + QStringLiteral("/ab/copied")));
    EXPECT_TRUE(QFileInfo::exists(unrelated + QStringLiteral("/ab/copied")));
    EXPECT_EQ(fileContent(outside.filePath(QStringLiteral("keep"))), QByteArray("keep"));
}

// The data folder deleted or moved away while the store runs: SQLite would go on writing into files no
// path leads to, and every copy "stored" from then on would be gone at the next start. The next write
// notices, the owner is told, and the history goes on in memory with that copy in it.
TEST(FileSafetyTest, DataFolderDeletedOrMovedWhileRunningIsNoticedAndTheHistoryGoesOnInMemory)
{
    RuntimeFolder runtime;
    for (const bool deleted : {true, false}) {
        SCOPED_TRACE(deleted ? "deleted" : "moved");
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("Pellorin"));
        auto store = ClipStore::open(data, QStringLiteral("dev"));
        QStringList damageNoticed;
        store->setDamageListener(
            [&](const Velmor::Error& error) { damageNoticed << error.logDescription(); });
        insertText(*store, QStringLiteral("before"), at(1));

        if (deleted)
            ASSERT_TRUE(QDir(data).removeRecursively());
        else
            ASSERT_TRUE(QDir().rename(data, dir.filePath(QStringLiteral("Elsewhere"))));
        const QUuid after = insertText(*store, QStringLiteral("after"), at(2));
        ASSERT_EQ(damageNoticed.size(), 1);
        EXPECT_TRUE(damageNoticed[0].contains(QStringLiteral("deleted or moved")))
            << damageNoticed[0].toStdString();
        EXPECT_TRUE(store->isFallenBackToMemory());
        ASSERT_TRUE(store->item(after));
        EXPECT_EQ(store->item(after)->previewText, QStringLiteral("after"));
        insertText(*store, QStringLiteral("later"), at(3));
        EXPECT_EQ(store->statistics().itemCount, 2);
        EXPECT_EQ(damageNoticed.size(), 1);
        // Nothing was made again where the folder was.
        EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/Pellorin.sqlite")));
    }
}
