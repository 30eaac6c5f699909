#include "PellorinStorage/ClipStore.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinStorage/Database/DatabaseError.h"
#include "PellorinCore/ClipQuery.h"

#include "StoreTestSupport.h"
#include "TestSupport/TestHelpers.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

using namespace Pellorin;
using namespace PellorinStorageTest;
using PellorinTest::waitUntil;

namespace {

void markUsed(ClipStore& store, const QUuid& id, const QDateTime& when)
{
    ClipStoreTesting::writer(store).write([&](Connection& db) {
        db.execute(
            QStringLiteral("UPDATE clip_item SET lastUsedAt = ?, useCount = useCount + 1 WHERE id = ?"),
            {when, id});
    });
}

// Waits until every fetch scheduled so far has run.
void drainObservations()
{
    ASSERT_TRUE(Database::backgroundPool().waitForDone(5000));
}

} // namespace

TEST(ObservationTest, HistoryStreamDeliversFirstValueThenChangedListsOnTheReceiverThread)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    const QUuid a = insertText(store, QStringLiteral("alpha"), at(1));
    const QUuid b = insertText(store, QStringLiteral("bravo"), at(2));
    QObject receiver;
    QList<QList<QUuid>> delivered;
    bool onReceiverThread = true;
    auto stream =
        store.itemsStream(ClipQuery(QString(), {}, 10), &receiver, [&](const QList<ClipItem>& items) {
            onReceiverThread = onReceiverThread && QThread::currentThread() == receiver.thread();
            QList<QUuid> ids;
            for (const ClipItem& item : items)
                ids.append(item.id);
            delivered.append(ids);
        });
    EXPECT_TRUE(delivered.isEmpty()); // never during the call
    ASSERT_TRUE(waitUntil([&] { return delivered.size() == 1; }));
    EXPECT_EQ(delivered[0], (QList<QUuid>{b, a}));

    // A write that leaves the result as it is delivers nothing; the next one that changes it does.
    ClipStoreTesting::writer(store).write(
        [&](Connection& db) { db.execute(QStringLiteral("UPDATE clip_item SET deviceID = deviceID")); });
    markUsed(store, a, at(3));
    ASSERT_TRUE(waitUntil([&] { return delivered.size() == 2; }));
    EXPECT_EQ(delivered[1], (QList<QUuid>{a, b}));
    drainObservations();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered.size(), 2);
    EXPECT_TRUE(onReceiverThread);
}

TEST(ObservationTest, OnlyCommitsToObservedTablesRunTheFetchAndCancellingStopsIt)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    QObject receiver;
    std::atomic<int> fetches = 0;
    QList<qint64> values;
    auto observation = ClipStoreTesting::observe<qint64>(
        *store, {QStringLiteral("clip_item")},
        [&](Connection& db) {
            ++fetches;
            return std::get<qint64>(
                db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM clip_item"))->storage());
        },
        &receiver, [&](const qint64& value) { values.append(value); }, {});
    ASSERT_TRUE(waitUntil([&] { return values.size() == 1; }));
    store->setAppRule({QStringLiteral("org.x"), QStringLiteral("X"), AppRuleAction::ignore}, at(1));
    insertText(*store, QStringLiteral("one"), at(2));
    ASSERT_TRUE(waitUntil([&] { return values.size() == 2; }));
    drainObservations();
    EXPECT_EQ(values, (QList<qint64>{0, 1}));
    const int beforeCancel = fetches;
    EXPECT_GE(beforeCancel, 2);

    observation.reset();
    insertText(*store, QStringLiteral("two"), at(3));
    drainObservations();
    QCoreApplication::processEvents();
    EXPECT_EQ(fetches, beforeCancel);
    EXPECT_EQ(values.size(), 2);
}

TEST(ObservationTest, AFailingFetchEndsTheStreamWithItsError)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    QObject receiver;
    std::atomic<int> fetches = 0;
    int values = 0;
    QStringList errors;
    auto observation = ClipStoreTesting::observe<int>(
        *store, {QStringLiteral("clip_item")},
        [&](Connection& db) {
            if (++fetches == 2)
                db.execute(QStringLiteral("SELECT * FROM no_such_table"));
            return int(fetches);
        },
        &receiver, [&](const int&) { ++values; },
        [&](const Velmor::Error& error) { errors.append(error.logDescription()); });
    ASSERT_TRUE(waitUntil([&] { return values == 1; }));
    insertText(*store, QStringLiteral("one"), at(1));
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 1; }));
    EXPECT_TRUE(errors[0].contains(QStringLiteral("no such table"))) << errors[0].toStdString();
    insertText(*store, QStringLiteral("two"), at(2));
    drainObservations();
    QCoreApplication::processEvents();
    EXPECT_EQ(fetches, 2);
    EXPECT_EQ(values, 1);
}

// Many commits from several threads while the consumer is slow: the values arrive in the order of the
// commits they saw, none older after a newer one, and the last one is the final state.
TEST(ObservationTest, ASlowConsumerNeverSeesAnOlderResultAfterANewerOne)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    const QUuid item = insertText(store, QStringLiteral("counter"), at(1));
    QObject receiver;
    QList<qint64> seen;
    auto stream =
        store.itemsStream(ClipQuery(QString(), {}, 1), &receiver, [&](const QList<ClipItem>& items) {
            QThread::usleep(300);
            seen.append(items.first().useCount);
        });
    constexpr int writers = 4, perWriter = 50;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&] {
            for (int i = 0; i < perWriter; ++i)
                markUsed(store, item, at(10 + i));
        });
    }
    for (auto& t : threads)
        t.join();
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty() && seen.last() == 1 + writers * perWriter; }, 20000));
    for (qsizetype i = 1; i < seen.size(); ++i)
        EXPECT_LT(seen[i - 1], seen[i]) << "at " << i;
}

TEST(ObservationTest, ADestroyedReceiverGetsNothingAndNothingCrashes)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    int values = 0;
    std::unique_ptr<Observation> stream;
    {
        QObject receiver;
        stream = store->itemsStream(ClipQuery(QString(), {}, 10), &receiver,
                                    [&](const QList<ClipItem>&) { ++values; });
    }
    insertText(*store, QStringLiteral("one"), at(1));
    drainObservations();
    QCoreApplication::processEvents();
    EXPECT_EQ(values, 0);
}

// The receiver goes on its own thread while its fetch runs on a pool thread and is about to hand the
// value over, without the stream being cancelled first. Nothing may be delivered, and the hand-over must
// not touch the receiver while it is being destroyed (many rounds, so the two meet at every moment).
TEST(ObservationTest, AReceiverDestroyedWhileItsFetchIsInFlightGetsNothing)
{
    auto store = ClipStore::inMemory(QStringLiteral("dev"));
    std::atomic<int> delivered = 0;
    for (int round = 0; round < 200; ++round) {
        std::atomic<bool> fetching = false;
        auto* receiver = new QObject;
        auto stream = ClipStoreTesting::observe<int>(
            *store, {QStringLiteral("clip_item")},
            [&](Connection&) {
                fetching = true;
                return round;
            },
            receiver, [&](const int&) { ++delivered; }, {});
        while (!fetching)
            QThread::yieldCurrentThread();
        if (round % 2 == 1)
            QThread::usleep(round % 7 * 10);
        delete receiver;
        drainObservations();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(delivered, 0);
}

// Not a test of its own: the process the next test starts. It changes a history under watch and returns
// with fetches still running on the background pool; the program then ends as any other does.
TEST(ObservationEndChild, DISABLED_ChangesAndEnds)
{
    DiskStore disk;
    QObject receiver;
    auto stream = disk.store->itemsStream(ClipQuery(QString(), {}, 100), &receiver, [](const auto&) {});
    for (int i = 0; i < 50; ++i)
        insertText(*disk.store, QStringLiteral("text %1").arg(i), at(i + 1));
}

// The background pool is kept for the whole process, but its work must end before the application
// object does: a fetch still running past it posted into what the application had taken down.
TEST(ObservationTest, AProgramThatEndsWhileFetchesRunEndsCleanly)
{
    for (int run = 0; run < 10; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ObservationEndChild.DISABLED_ChangesAndEnds"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForFinished(30000)) << run;
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << run;
        EXPECT_EQ(child.exitCode(), 0) << run;
    }
}
