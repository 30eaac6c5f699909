#include "PellorinStorage/ClipStore.h"
#include "PellorinCore/PasteboardTypes.h"

#include "StoreTestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdio>

using namespace Pellorin;
using namespace PellorinStorageTest;

namespace {
const char* const storeVariable = "PELLORIN_CRASH_TEST_STORE";
const QByteArray idPrefix = "INGESTED ";
} // namespace

// The child side: started by the test below with the store's folder in the environment, it ingests
// distinct clips (some with payload files) until it is killed, printing each identifier after its commit.
TEST(CrashSafetyChild, DISABLED_IngestsUntilKilled)
{
    const QString folder = qEnvironmentVariable(storeVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the crash-safety test's child";
    auto store = ClipStore::open(folder, QStringLiteral("crash-child"));
    const quint64 run = QRandomGenerator::global()->generate64();
    for (qint64 n = 0;; ++n) {
        QString text = QStringLiteral("clip %1 of run %2").arg(n).arg(run);
        if (n % 7 == 3)
            text += QString(ClipStore::inlineLimit, u'p');
        const auto result = store->ingest(textClip(text, QDateTime::currentDateTimeUtc()), false);
        std::printf("%s%s\n", idPrefix.constData(),
                    result->itemID().toString(QUuid::WithoutBraces).toLatin1().constData());
        std::fflush(stdout);
    }
}

TEST(CrashSafetyTest, EveryCommittedItemSurvivesAKillAtAnyMoment)
{
    DiskStore disk;
    disk.store.reset();
    QList<QUuid> committed;
    for (int round = 0; round < 5; ++round) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(storeVariable), disk.dataPath());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=CrashSafetyChild.DISABLED_IngestsUntilKilled"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForStarted());
        const int killAfter = QRandomGenerator::global()->bounded(5, 80);
        QByteArray output;
        while (output.count(idPrefix) < killAfter && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            output += child.readAllStandardOutput();
        }
        child.kill(); // SIGKILL, wherever the child is in its work
        child.waitForFinished();
        output += child.readAllStandardOutput();
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith(idPrefix))
                committed.append(QUuid::fromString(QString::fromLatin1(line.mid(idPrefix.size()))));
        }
        ASSERT_GE(output.count(idPrefix), killAfter) << child.readAllStandardError().toStdString();
    }

    auto store = ClipStore::open(disk.dataPath(), QStringLiteral("dev"));
    EXPECT_EQ(std::get<QString>(scalar(*store, QStringLiteral("PRAGMA integrity_check")).storage()),
              QStringLiteral("ok"));
    EXPECT_EQ(count(*store, QStringLiteral("SELECT COUNT(*) FROM pragma_foreign_key_check")), 0);
    for (const QUuid& id : committed) {
        ASSERT_TRUE(store->item(id)) << id.toString().toStdString();
        const auto text = store->plainText(id);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->size(), store->item(id)->byteSize);
    }
}
