#include "PellorinStorage/ClipStore.h"
#include "PellorinStorage/ClipStoreTesting.h"
#include "PellorinCore/PasteboardTypes.h"
#include "StoreTestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Pellorin;
using namespace PellorinStorageTest;

namespace {

qint64 sizeOf(const QString& path)
{
    return QFileInfo(path).size();
}

qint64 payloadFilesSize(const QString& folder)
{
    qint64 bytes = 0;
    QDirIterator files(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext())
        bytes += sizeOf(files.next());
    return bytes;
}

} // namespace

// What the settings show as the history's size on disk: the files the store takes up, the write-ahead log
// that holds the latest changes included, rather than the sum of what the items hold.
TEST(ClipStoreDiskUsageTest, CountsTheDatabaseItsLogAndSharedMemoryFileAndThePayloadFolder)
{
    DiskStore disk;
    ClipStore& store = *disk.store;
    insertText(store, QStringLiteral("short"), at(1));
    const QByteArray large(ClipStoreTesting::inlineLimit * 3, 'x');
    ASSERT_TRUE(store.ingest(clip({{PasteboardTypes::plainText, large}}, at(2)), false));

    const QString database = disk.dataPath() + QStringLiteral("/Pellorin.sqlite");
    const QString payloads = ClipStoreTesting::blobs(store).directory;
    // The fixture has every part: a log not yet checkpointed, its index and a payload file.
    ASSERT_GT(sizeOf(database + QStringLiteral("-wal")), 0);
    ASSERT_GT(sizeOf(database + QStringLiteral("-shm")), 0);
    ASSERT_GE(payloadFilesSize(payloads), large.size());
    const qint64 expected = sizeOf(database) + sizeOf(database + QStringLiteral("-wal")) +
                            sizeOf(database + QStringLiteral("-shm")) + payloadFilesSize(payloads);
    EXPECT_EQ(store.bytesOnDisk(), expected);
    EXPECT_GT(store.bytesOnDisk(), store.statistics().totalBytes);

    // A link in the payload folder to a file elsewhere takes no space of the store's.
    QFile outside(disk.dir.filePath(QStringLiteral("elsewhere")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(QByteArray(1 << 20, 'o'));
    outside.close();
    ASSERT_TRUE(QFile::link(outside.fileName(), payloads + QStringLiteral("/link")));
    EXPECT_EQ(store.bytesOnDisk(), expected);
}

TEST(ClipStoreDiskUsageTest, AStoreInMemoryCountsItsPayloadFolderOnly)
{
    const std::shared_ptr<ClipStore> store = ClipStore::inMemory(QStringLiteral("device"));
    EXPECT_EQ(store->bytesOnDisk(), 0);
    const QByteArray large(ClipStoreTesting::inlineLimit * 2, 'y');
    ASSERT_TRUE(store->ingest(clip({{PasteboardTypes::plainText, large}}, at(1)), false));
    EXPECT_EQ(store->bytesOnDisk(), payloadFilesSize(ClipStoreTesting::blobs(*store).directory));
    EXPECT_GE(store->bytesOnDisk(), large.size());
}
