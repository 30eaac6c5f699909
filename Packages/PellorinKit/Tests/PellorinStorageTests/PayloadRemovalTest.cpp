#include "PellorinStorage/PayloadRemoval.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinStorage/ClipStore.h"
#include "PellorinCore/ContentHasher.h"
#include "PellorinCore/PasteboardTypes.h"
#include "VelmorDiagnostics/Error.h"

#include "StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utime.h>

using namespace Pellorin;
using namespace PellorinStorageTest;

namespace {

// A folder of payload files named by digest, as the store lays them out.
struct PayloadFolder {
    QTemporaryDir dir;
    BlobStore blobs{dir.filePath(QStringLiteral("Blobs"))};

    QString add(const QByteArray& bytes)
    {
        const QString digest = ContentHasher::hash(bytes);
        blobs.write(bytes, digest);
        return digest;
    }
    PayloadRemoval::Candidate candidate(const QString& digest) const
    {
        return {QFile::encodeName(*blobs.path(digest)), digest};
    }
    // Every file left in the folder, by name.
    QStringList fileNames() const
    {
        QStringList names;
        for (const QString& sub : QDir(blobs.directory).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            names += QDir(blobs.directory + u'/' + sub).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    }
};

class ThrowingCheck : public Velmor::Error {
public:
    ThrowingCheck()
        : Velmor::Error(QStringLiteral("test"), 1, QStringLiteral("the check failed"))
    {
    }
};

void setModified(const QString& path, const QDateTime& when)
{
    struct utimbuf times;
    times.actime = times.modtime = when.toSecsSinceEpoch();
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
}

} // namespace

TEST(PayloadRemovalTest, RemovesUnrecordedFilesAndPutsBackThoseRecordedMeanwhile)
{
    PayloadFolder folder;
    const QString gone = folder.add("no record");
    const QString recorded = folder.add("recorded again");
    const QString vanished = ContentHasher::hash("never written");
    const QByteArray stray = QFile::encodeName(folder.blobs.directory + QStringLiteral("/stray.tmp"));
    QFile(QFile::decodeName(stray)).open(QIODevice::WriteOnly);

    QStringList asked;
    const qint64 removed = PayloadRemoval::remove(
        {folder.candidate(gone), folder.candidate(recorded), folder.candidate(vanished), {stray, QString()}},
        [&](const QStringList& digests) {
            asked = digests;
            // While the check runs, every file it asks about is out of its digest's place.
            for (const QString& digest : digests)
                EXPECT_FALSE(folder.blobs.exists(digest)) << qPrintable(digest);
            return QSet<QString>{recorded};
        });

    EXPECT_EQ(removed, 2); // the unrecorded payload and the stray file; the missing one is not counted
    asked.sort();
    QStringList expected{gone, recorded};
    expected.sort();
    EXPECT_EQ(asked, expected); // names that are no digest are never looked up
    EXPECT_EQ(folder.fileNames(), QStringList{recorded});
    EXPECT_EQ(folder.blobs.read(recorded), QByteArray("recorded again"));
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(stray)));
}

TEST(PayloadRemovalTest, AFailedCheckKeepsEveryFileInPlace)
{
    CapturedLog log;
    PayloadFolder folder;
    QList<PayloadRemoval::Candidate> candidates;
    for (int i = 0; i < 200; ++i) // enough to be spread over threads
        candidates.append(folder.candidate(folder.add(QByteArray::number(i))));
    const QStringList before = folder.fileNames();

    EXPECT_EQ(PayloadRemoval::remove(candidates,
                                     [](const QStringList&) -> QSet<QString> { throw ThrowingCheck(); }),
              0);
    EXPECT_EQ(folder.fileNames(), before);
    EXPECT_TRUE(log.messages().filter(QStringLiteral("could not check their records")).size() == 1);
}

TEST(PayloadRemovalTest, AWriterThatRewroteTheFileMeanwhileKeepsIt)
{
    // A writer whose check inside its transaction found the file missing (set aside) writes it again
    // and commits its record before the removal's check: the file must survive, whole, under its name.
    PayloadFolder folder;
    QList<PayloadRemoval::Candidate> candidates;
    QList<QByteArray> contents;
    for (int i = 0; i < 300; ++i) {
        contents.append("payload " + QByteArray::number(i));
        candidates.append(folder.candidate(folder.add(contents.last())));
    }
    const qint64 removed = PayloadRemoval::remove(candidates, [&](const QStringList& digests) {
        QSet<QString> recorded;
        for (int i = 0; i < contents.size(); i += 2) {
            folder.blobs.write(contents[i], candidates[i].digest);
            recorded.insert(candidates[i].digest);
        }
        EXPECT_EQ(digests.size(), contents.size());
        return recorded;
    });
    EXPECT_EQ(removed, 150);
    for (int i = 0; i < contents.size(); ++i) {
        if (i % 2 == 0)
            EXPECT_EQ(folder.blobs.read(candidates[i].digest), contents[i]) << i;
        else
            EXPECT_FALSE(folder.blobs.exists(candidates[i].digest)) << i;
    }
    EXPECT_EQ(folder.fileNames().size(), 150); // nothing left under a set-aside name
}

TEST(PayloadRemovalTest, SetAsideNamesAreRecognisedOnlyWithADigest)
{
    const QString digest = ContentHasher::hash("x");
    EXPECT_EQ(PayloadRemoval::digestOfSetAside(digest + QStringLiteral(".removing-0123456789ab")), digest);
    EXPECT_EQ(PayloadRemoval::digestOfSetAside(digest), std::nullopt);
    EXPECT_EQ(PayloadRemoval::digestOfSetAside(digest.left(63) + QStringLiteral("g.removing-1")),
              std::nullopt);
    EXPECT_EQ(PayloadRemoval::digestOfSetAside(QStringLiteral("stray.removing-1")), std::nullopt);
}

TEST(OrphanSweepTest, PutsBackARecordedPayloadThatAnUnfinishedRemovalLeftAside)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    const QString big(70000, u'r');
    const QUuid id = insertText(store, big, at(100));
    const QString digest = ContentHasher::hash(big.toUtf8());
    const QString path = *ClipStoreTesting::blobs(store).path(digest);
    const QString aside = path + QStringLiteral(".removing-0123456789ab");
    // Also a set-aside copy of a payload nobody records, and one of a recorded payload whose file is in
    // place.
    const QString unrecorded = ContentHasher::hash("unrecorded");
    ClipStoreTesting::blobs(store).write("unrecorded", unrecorded);
    const QString unrecordedAside =
        *ClipStoreTesting::blobs(store).path(unrecorded) + QStringLiteral(".removing-0123456789ab");
    ASSERT_TRUE(QFile::rename(*ClipStoreTesting::blobs(store).path(unrecorded), unrecordedAside));
    ASSERT_TRUE(QFile::rename(path, aside));
    // The rename just now counts as a change: such files are left alone until they are old.
    const QDateTime future = QDateTime::currentDateTimeUtc().addSecs(3600);
    EXPECT_EQ(store.sweepOrphanFiles(QDateTime::currentDateTimeUtc().addSecs(-3600)), 0);
    EXPECT_TRUE(QFileInfo::exists(aside));

    EXPECT_EQ(store.sweepOrphanFiles(future), 1);
    EXPECT_EQ(fileContent(path), big.toUtf8());
    EXPECT_FALSE(QFileInfo::exists(aside));
    EXPECT_FALSE(QFileInfo::exists(unrecordedAside));
    EXPECT_EQ(store.plainText(id), big);
}

TEST(OrphanSweepTest, APayloadRecordedAgainWhileTheSweepRunsKeepsItsFile)
{
    // Old unrecorded files whose content becomes a file item's thumbnail while the sweep runs: each
    // writer finds the file present and records it. Whatever the interleaving, every recorded
    // thumbnail must still have its file afterwards.
    DiskStore disk;
    ClipStore& store = *disk.store;
    const int count = 400;
    QList<QUuid> fileItems;
    QList<QByteArray> thumbnails;
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-2);
    for (int i = 0; i < count; ++i) {
        const auto item = store.ingest(
            clip({{PasteboardTypes::fileURL, QStringLiteral("file:///tmp/f%1.txt").arg(i).toUtf8()}},
                 at(100 + i)),
            false);
        ASSERT_TRUE(item);
        fileItems.append(item->itemID());
        thumbnails.append("thumbnail " + QByteArray::number(i));
        const QString digest = ContentHasher::hash(thumbnails.last());
        ClipStoreTesting::blobs(store).write(thumbnails.last(), digest);
        setModified(*ClipStoreTesting::blobs(store).path(digest), old);
    }

    std::thread writer([&] {
        for (int i = 0; i < count; ++i)
            store.setThumbnail(thumbnails[i], fileItems[i], at(1000));
    });
    const qint64 removed = store.sweepOrphanFiles(QDateTime::currentDateTimeUtc().addDays(-1));
    writer.join();

    int lost = 0;
    for (int i = 0; i < count; ++i) {
        const auto item = store.item(fileItems[i]);
        ASSERT_TRUE(item && item->thumbnailHash);
        if (ClipStoreTesting::blobs(store).read(*item->thumbnailHash) != thumbnails[i])
            ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << count << " recorded thumbnails; the sweep removed " << removed;
}

TEST(PayloadRemovalTest, APayloadRecordedAgainRightAfterADeletionKeepsItsFile)
{
    // Clearing items whose thumbnails other file items take up at the same moment: a thumbnail that is
    // recorded again must keep its file, however the removal and the writer interleave.
    DiskStore disk;
    ClipStore& store = *disk.store;
    const int count = 200;
    QList<QUuid> deleted;
    QList<QUuid> keepers;
    QList<QByteArray> thumbnails;
    for (int i = 0; i < 2 * count; ++i) {
        const auto item = store.ingest(
            clip({{PasteboardTypes::fileURL, QStringLiteral("file:///tmp/g%1.txt").arg(i).toUtf8()}},
                 at(100 + i)),
            false);
        ASSERT_TRUE(item);
        (i < count ? deleted : keepers).append(item->itemID());
    }
    for (int i = 0; i < count; ++i) {
        thumbnails.append("shared thumbnail " + QByteArray::number(i));
        ASSERT_TRUE(store.setThumbnail(thumbnails[i], deleted[i], at(500)));
    }

    std::atomic<bool> started = false;
    std::thread writer([&] {
        started = true;
        for (int i = 0; i < count; ++i)
            store.setThumbnail(thumbnails[i], keepers[i], at(1000));
    });
    while (!started)
        std::this_thread::yield();
    store.deleteItems(deleted, at(900));
    writer.join();

    int lost = 0;
    for (int i = 0; i < count; ++i) {
        const auto item = store.item(keepers[i]);
        ASSERT_TRUE(item && item->thumbnailHash);
        if (ClipStoreTesting::blobs(store).read(*item->thumbnailHash) != thumbnails[i])
            ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << count << " recorded thumbnails";
}
