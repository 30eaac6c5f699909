#include "PellorinStorage/ClipStore.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinStorage/Database/DatabaseError.h"
#include "PellorinStorage/Schema.h"
#include "PellorinCore/ClipQuery.h"

#include "StoreTestSupport.h"
#include "TestSupport/TestHelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <sys/stat.h>

using namespace Pellorin;
using namespace PellorinStorageTest;
using PellorinTest::waitUntil;

namespace {

const QString firstLateStep = QStringLiteral("v8-search-rows-without-places");
const QString lastLateStep = QStringLiteral("v9-search-body-from-item-texts");

// A history of the seventh schema version, closed: `count` text items "old item <n> zebra" (the newest
// last) and one rule, as a store of that version left them.
struct SeventhVersionStore {
    QTemporaryDir dir;
    QString data() const { return dir.filePath(QStringLiteral("Pellorin")); }
    QString path() const { return data() + QStringLiteral("/Pellorin.sqlite"); }

    explicit SeventhVersionStore(int count)
    {
        {
            auto store = ClipStore::open(data(), QStringLiteral("dev"));
            QList<ClipStore::QueuedClip> clips;
            for (int n = 0; n < count; ++n)
                clips.append({textClip(QStringLiteral("old item %1 zebra").arg(n), at(1000 + n)), false});
            for (qsizetype from = 0; from < clips.size(); from += 500)
                store->ingest(clips.mid(from, 500));
            store->setAppRule(
                AppRule{QStringLiteral("org.example.vault"), QStringLiteral("Vault"), AppRuleAction::ignore},
                at(1));
        }
        Database::backgroundPool().waitForDone();
        auto db = Database::openPool(path(), ClipStoreTesting::configuration());
        ClipStoreTesting::turnSearchBackToSeventhVersion(*db);
        db->truncateLog();
    }

    // The steps the file records, read beside any store.
    QStringList recordedSteps() const
    {
        Connection reader(path(), Connection::Mode::ReadOnly);
        return Migrator::appliedIdentifiers(reader);
    }
};

QStringList previewsOf(const QList<ClipItem>& items)
{
    QStringList texts;
    for (const ClipItem& item : items)
        texts << item.previewText;
    return texts;
}

// Overwrites pages in the middle of the file, leaving its header (and so its look of a database) intact.
void damagePagesInTheMiddle(const QString& path)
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

// A schema step held until released, as a big history's step takes minutes.
struct HeldStep {
    QSemaphore mayGoOn;
    std::atomic<int> reached{0};
    std::function<void(const QString&)> hook(const QString& step)
    {
        return [this, step](const QString& identifier) {
            if (identifier != step)
                return;
            ++reached;
            mayGoOn.tryAcquire(1, 30000);
        };
    }
};

// Copies made while the steps run, stored as capture stores them (one by one, and those queued behind
// the first in one burst), on a thread of their own: they wait for the steps.
struct WaitingCopies {
    std::vector<std::optional<ClipStore::IngestResult>> results;
    std::exception_ptr failure;
    std::thread thread;

    WaitingCopies(ClipStore& store, const QStringList& texts)
        : thread([this, &store, texts] {
            try {
                results.push_back(store.ingest(textClip(texts.first(), at(5000)), false));
                QList<ClipStore::QueuedClip> burst;
                for (qsizetype i = 1; i < texts.size(); ++i)
                    burst.append({textClip(texts[i], at(5000 + i)), false});
                for (const ClipStore::QueuedResult& outcome : store.ingest(burst)) {
                    if (outcome.error)
                        std::rethrow_exception(outcome.error);
                    results.push_back(outcome.result);
                }
            } catch (...) {
                failure = std::current_exception();
            }
        })
    {
    }
    ~WaitingCopies()
    {
        if (thread.joinable())
            thread.join();
    }
};

} // namespace

// A history of an older schema opens at once and its steps run beside it: the rules are there from the
// start, observers see an empty history, copies wait and are stored in the order they were made as soon
// as the last step has committed; then the history is whole, searchable, checked and up to date.
TEST(SchemaUpgradeTest, CopiesMadeWhileTheStepsRunAreStoredInOrderOnceTheyEnd)
{
    SeventhVersionStore file(300);
    ASSERT_FALSE(file.recordedSteps().contains(firstLateStep));
    CapturedLog log;
    HeldStep held;
    auto store = ClipStoreTesting::openUpgradingInBackground(file.data(), held.hook(firstLateStep));
    auto released = qScopeGuard([&] { held.mayGoOn.release(); });
    ASSERT_TRUE(waitUntil([&] { return held.reached == 1; }));
    EXPECT_TRUE(store->isUpgrading());
    ASSERT_EQ(store->appRules().size(), 1);
    EXPECT_EQ(store->appRules().first().bundleID, QStringLiteral("org.example.vault"));

    QObject receiver;
    QList<QStringList> seen;
    auto observation = store->itemsStream(ClipQuery(QString(), {}, 1000), &receiver,
                                          [&](const QList<ClipItem>& items) { seen << previewsOf(items); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    EXPECT_TRUE(seen.first().isEmpty());

    const QStringList made{QStringLiteral("first during"), QStringLiteral("second during"),
                           QStringLiteral("third during"), QStringLiteral("old item 7 zebra")};
    WaitingCopies copies(*store, made);
    released.dismiss();
    held.mayGoOn.release();
    copies.thread.join();
    ASSERT_FALSE(copies.failure);
    ASSERT_EQ(copies.results.size(), 4u);
    for (const auto& result : copies.results)
        ASSERT_TRUE(result);
    EXPECT_EQ(copies.results[3]->kind, ClipStore::IngestResult::Kind::updated);
    EXPECT_FALSE(store->isUpgrading());
    EXPECT_FALSE(store->isFallenBackToMemory());

    EXPECT_EQ(previewsOf(store->items(ClipQuery(QString(), {}, 4))),
              (QStringList{made[3], made[2], made[1], made[0]}));
    EXPECT_EQ(store->statistics().itemCount, 303);
    EXPECT_EQ(previewsOf(store->items(ClipQuery(QStringLiteral("item 123 zeb"), {}, 10))),
              QStringList{QStringLiteral("old item 123 zebra")});
    EXPECT_EQ(store->items(ClipQuery(QStringLiteral("zebra"), {}, 1000)).size(), 300);
    EXPECT_TRUE(ClipStoreTesting::writer(*store).isIntegrityVerified());
    EXPECT_EQ(file.recordedSteps().size(), Schema::migrator().migrations().size());
    // At their end, observers get the history.
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty() && seen.last().size() == 303; }));
    EXPECT_EQ(seen.last().first(), made[3]);

    const QStringList lines = log.messages();
    EXPECT_TRUE(lines.filter(QStringLiteral("Upgrading the database in the background (2 steps")).size() == 1)
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("The database is upgraded")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("Upgrade step ")).size(), 2);
}

// Steps that cannot be done leave the history as a failed opening does: in memory, the owner told once,
// and the copies made meanwhile stored there. The file stays as the last finished step left it (a damaged
// one exactly as it was found), and a later opening goes on from there.
TEST(SchemaUpgradeTest, StepsThatFailOrAFileFoundDamagedLeaveTheHistoryInMemoryWithTheCopiesMadeMeanwhile)
{
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged file" : "failing step");
        SeventhVersionStore file(300);
        if (damaged)
            damagePagesInTheMiddle(file.path());
        const QByteArray before = fileContent(file.path());
        QSemaphore toldOnce;
        QStringList told;
        std::mutex toldMutex;
        HeldStep held;
        auto store = ClipStoreTesting::openUpgradingInBackground(file.data(), [&](const QString& step) {
            held.hook(firstLateStep)(step);
            if (step == lastLateStep)
                throw DatabaseError(13, QStringLiteral("database or disk is full")); // SQLITE_FULL
        });
        store->setDamageListener([&](const Velmor::Error& error) {
            std::lock_guard lock(toldMutex);
            told << error.logDescription();
        });
        WaitingCopies copies(*store, {QStringLiteral("made during"), QStringLiteral("made during too")});
        if (!damaged) {
            ASSERT_TRUE(waitUntil([&] { return held.reached == 1; }));
        }
        held.mayGoOn.release();
        copies.thread.join();
        ASSERT_FALSE(copies.failure);
        ASSERT_EQ(copies.results.size(), 2u);
        EXPECT_TRUE(store->isFallenBackToMemory());
        EXPECT_EQ(previewsOf(store->items(ClipQuery(QString(), {}, 10))),
                  (QStringList{QStringLiteral("made during too"), QStringLiteral("made during")}));
        {
            std::lock_guard lock(toldMutex);
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told.first().contains(damaged ? QStringLiteral("malformed") : QStringLiteral("full")))
                << told.first().toStdString();
        }
        EXPECT_EQ(held.reached, damaged ? 0 : 1);
        store.reset();
        Database::backgroundPool().waitForDone();
        if (damaged) {
            EXPECT_EQ(fileContent(file.path()), before);
            continue;
        }
        EXPECT_TRUE(file.recordedSteps().contains(firstLateStep));
        EXPECT_FALSE(file.recordedSteps().contains(lastLateStep));
        auto reopened = ClipStore::open(file.data(), QStringLiteral("dev"));
        EXPECT_EQ(reopened->statistics().itemCount, 300);
        EXPECT_EQ(reopened->items(ClipQuery(QStringLiteral("zebra"), {}, 1000)).size(), 300);
        EXPECT_EQ(file.recordedSteps().size(), Schema::migrator().migrations().size());
    }
}

// Quitting never waits for the steps: they are stopped where they are, what waited for them fails with
// a cancellation (reported to nobody), and the next opening does them and loses nothing.
TEST(SchemaUpgradeTest, AQuitDuringTheStepsStopsThemAndTheNextOpeningFinishesThem)
{
    SeventhVersionStore file(300);
    HeldStep held;
    auto store = ClipStoreTesting::openUpgradingInBackground(file.data(), held.hook(firstLateStep));
    auto released = qScopeGuard([&] { held.mayGoOn.release(); });
    ASSERT_TRUE(waitUntil([&] { return held.reached == 1; }));
    WaitingCopies copies(*store, {QStringLiteral("made while quitting")});
    std::thread quit([&] { store->finishUpgrade(std::chrono::milliseconds(0)); });
    ASSERT_TRUE(waitUntil([&] { return ClipStoreTesting::isUpgradeStopping(*store); }));
    released.dismiss();
    held.mayGoOn.release();
    quit.join();
    copies.thread.join();
    ASSERT_TRUE(copies.failure);
    try {
        std::rethrow_exception(copies.failure);
    } catch (const Velmor::Error& error) {
        EXPECT_TRUE(error.isCancellation());
    }
    EXPECT_FALSE(store->isUpgrading());
    EXPECT_THROW(store->statistics(), Velmor::CancellationError);
    store.reset();
    EXPECT_FALSE(file.recordedSteps().contains(firstLateStep));

    auto reopened = ClipStoreTesting::openUpgradingInBackground(file.data(), {});
    EXPECT_EQ(reopened->statistics().itemCount, 300);
    EXPECT_EQ(file.recordedSteps().size(), Schema::migrator().migrations().size());
}

namespace {

// Opens the file upgrading, holds its first late step, and quits as the program does: the steps are
// stopped where they are.
std::shared_ptr<ClipStore> openAndStopTheUpgrade(const SeventhVersionStore& file)
{
    HeldStep held;
    auto store = ClipStoreTesting::openUpgradingInBackground(file.data(), held.hook(firstLateStep));
    EXPECT_TRUE(waitUntil([&] { return held.reached == 1; }));
    std::thread quit([&] { store->finishUpgrade(std::chrono::milliseconds(0)); });
    EXPECT_TRUE(waitUntil([&] { return ClipStoreTesting::isUpgradeStopping(*store); }));
    held.mayGoOn.release();
    quit.join();
    return store;
}

QList<ClipStore::QueuedClip> queued(const QStringList& texts, int from)
{
    QList<ClipStore::QueuedClip> clips;
    for (const QString& text : texts)
        clips.append({textClip(text, at(6000 + from++)), false});
    return clips;
}

} // namespace

// Copies that a quit during the steps kept from being stored are kept in a private file and stored first
// at the next start whose steps end, in the order they were made, after any kept by a start quit as
// early; a record cut short by a kill is left out with a line, and the file goes once they are in.
TEST(SchemaUpgradeTest, CopiesMadeBeforeAQuitDuringTheStepsAreStoredFirstAtTheNextStart)
{
    SeventhVersionStore file(300);
    const QString kept = file.data() + QStringLiteral("/KeptCopies");
    {
        auto store = openAndStopTheUpgrade(file);
        EXPECT_TRUE(store->isUpgradeStopped());
        EXPECT_EQ(
            store->keepForNextStart(queued({QStringLiteral("first made"), QStringLiteral("second made")}, 0)),
            2);
        EXPECT_EQ(store->keepForNextStart(queued({QStringLiteral("third made")}, 2)), 1);
    }
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(kept).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    {
        // Quit again before they could be stored: they stay, and this start's copies go after them.
        auto store = openAndStopTheUpgrade(file);
        EXPECT_THROW(store->storeKeptCopies(), Velmor::CancellationError);
        EXPECT_EQ(store->keepForNextStart(queued({QStringLiteral("fourth made")}, 3)), 1);
    }
    {
        QFile tail(kept);
        ASSERT_TRUE(tail.open(QIODevice::Append));
        // A record's mark and a length beyond the end, as a kill in the middle of its writing leaves it.
        tail.write(QByteArray("\x50\x4b\x43\x31\x00\x00\x10\x00", 8) + "cut short by a kill");
    }
    CapturedLog log;
    auto store = ClipStoreTesting::openUpgradingInBackground(file.data(), {});
    EXPECT_EQ(store->storeKeptCopies(), 4);
    ASSERT_TRUE(store->ingest(textClip(QStringLiteral("made after the start"), at(9000)), false));
    EXPECT_EQ(previewsOf(store->items(ClipQuery(QString(), {}, 5))),
              (QStringList{QStringLiteral("made after the start"), QStringLiteral("fourth made"),
                           QStringLiteral("third made"), QStringLiteral("second made"),
                           QStringLiteral("first made")}));
    EXPECT_FALSE(QFileInfo::exists(kept));
    EXPECT_EQ(store->storeKeptCopies(), 0);
    EXPECT_EQ(log.messages().filter(QStringLiteral("that are no whole copy")).size(), 1);
}

namespace {
const char* const killVariable = "PELLORIN_UPGRADE_KILL_STORE";
} // namespace

// The child side of the kill test: opens the store in the folder as the program does, says when each
// step starts and when all are done, and waits to be killed.
TEST(SchemaUpgradeKillChild, DISABLED_UpgradesUntilKilled)
{
    const QString folder = qEnvironmentVariable(killVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the kill test's child";
    auto store = ClipStoreTesting::openUpgradingInBackground(folder, [](const QString& step) {
        std::printf("STEP %s\n", step.toUtf8().constData());
        std::fflush(stdout);
    });
    std::printf("ITEMS %lld\n", store->statistics().itemCount);
    std::printf("DONE\n");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(60);
}

// A kill at any moment of the steps loses nothing: each step is its own transaction, and every opening
// goes on from the last one that committed.
TEST(SchemaUpgradeTest, AKillDuringTheStepsLosesNothingAndTheNextOpeningFinishesThem)
{
    SeventhVersionStore file(3000);
    const QStringList all = [] {
        QStringList identifiers;
        for (const Migrator::Migration& migration : Schema::migrator().migrations())
            identifiers << migration.identifier;
        return identifiers;
    }();
    int killedDuringSteps = 0;
    for (int round = 0; round < 6; ++round) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(killVariable), file.data());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SchemaUpgradeKillChild.DISABLED_UpgradesUntilKilled"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray output;
        while (!output.contains("STEP") && !output.contains("DONE") && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            output += child.readAllStandardOutput();
        }
        // Anywhere in the step under way, or after.
        QThread::msleep(QRandomGenerator::global()->bounded(0, 8 * (round + 1)));
        child.kill(); // SIGKILL
        child.waitForFinished();
        output += child.readAllStandardOutput();
        ASSERT_TRUE(output.contains("STEP") || output.contains("DONE"))
            << child.readAllStandardError().toStdString();
        const bool done = output.contains("DONE");
        if (!done)
            ++killedDuringSteps;
        // Always whole steps, in their order: the second only after the first.
        const QStringList recorded = file.recordedSteps();
        for (const QString& step : all) {
            if (step != firstLateStep && step != lastLateStep) {
                EXPECT_TRUE(recorded.contains(step)) << step.toStdString();
            }
        }
        EXPECT_TRUE(!recorded.contains(lastLateStep) || recorded.contains(firstLateStep));
        if (done) {
            EXPECT_TRUE(output.contains("ITEMS 3000"));
            break;
        }
    }
    EXPECT_GE(killedDuringSteps, 1);

    auto store = ClipStore::open(file.data(), QStringLiteral("dev"));
    QStringList recorded = file.recordedSteps();
    recorded.sort();
    QStringList expected = all;
    expected.sort();
    EXPECT_EQ(recorded, expected);
    EXPECT_EQ(std::get<QString>(scalar(*store, QStringLiteral("PRAGMA integrity_check")).storage()),
              QStringLiteral("ok"));
    EXPECT_EQ(store->statistics().itemCount, 3000);
    EXPECT_EQ(store->items(ClipQuery(QStringLiteral("zebra"), {}, 5000)).size(), 3000);
    EXPECT_EQ(previewsOf(store->items(ClipQuery(QStringLiteral("item 2345 z"), {}, 10))),
              QStringList{QStringLiteral("old item 2345 zebra")});
}
