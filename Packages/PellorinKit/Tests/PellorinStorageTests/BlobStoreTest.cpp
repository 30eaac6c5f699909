/*
 * Tests the parts that storage is built on: payload files named by their digest, identifiers
 * derived from others or ordered by time, and a small cache of hashes. Each payload test starts
 * from a temporary folder without a Blobs directory, so what a write creates, or a refusal leaves
 * uncreated, can be seen on disk. The identifier tests read the RFC 4122 bytes, where the high
 * half of byte 6 is the version and the top two bits of byte 8 are the variant.
 */
#include "PellorinStorage/BlobStore.h"
#include "PellorinStorage/DerivedUUID.h"
#include "PellorinStorage/FileError.h"
#include "PellorinStorage/TiffHashCache.h"
#include "PellorinStorage/TimeOrderedUUID.h"
#include "PellorinCore/ContentHasher.h"

#include "StoreTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Pellorin;
using namespace PellorinStorageTest;

TEST(BlobStoreTest, WriteCreatesTheFoldersAndNeverTouchesAnExistingFile)
{
    QTemporaryDir dir;
    const BlobStore blobs{dir.filePath(QStringLiteral("Blobs"))};
    const QByteArray payload("payload bytes");
    const QString hash = ContentHasher::hash(payload);
    blobs.write(payload, hash);
    // The first two digits of the digest name a subfolder and the whole digest names the file, so
    // "ab12..." lies at Blobs/ab/ab12...
    const QString path = dir.filePath(QStringLiteral("Blobs/") + hash.left(2) + u'/' + hash);
    EXPECT_EQ(blobs.path(hash), path);
    EXPECT_EQ(fileContent(path), payload);
    struct stat info;
    ::stat(QFile::encodeName(path).constData(), &info);
    // Readable and writable by the owner alone. The mask takes off the file type bits that st_mode
    // also carries.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The name is taken, so these bytes are dropped without an error. A digest stands for one
    // content, so a second write under it has nothing to add.
    blobs.write(QByteArray("other bytes under the same name"), hash);
    EXPECT_EQ(fileContent(path), payload);
    EXPECT_EQ(blobs.read(hash), payload);
    // No temporary file is left beside the payload.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{hash});

    EXPECT_TRUE(blobs.remove(hash));
    EXPECT_FALSE(blobs.exists(hash));
    EXPECT_FALSE(blobs.read(hash));
    // True means that no file is left under the digest, not that one was deleted, so removing
    // twice succeeds.
    EXPECT_TRUE(blobs.remove(hash));
}

TEST(BlobStoreTest, NamesThatAreNotDigestsNeverBecomePaths)
{
    CapturedLog log;
    QTemporaryDir dir;
    const BlobStore blobs{dir.filePath(QStringLiteral("Blobs"))};
    const QString valid = ContentHasher::hash(QByteArray("x"));
    // A valid name is 64 lowercase hex digits. The last two entries are 64 characters long as
    // well, so a check of the length alone would let them through.
    const QStringList invalid{QString(),
                              QStringLiteral("../../etc/passwd"),
                              valid.toUpper(),
                              valid.left(63),
                              valid + u'0',
                              QStringLiteral("..") + valid.mid(2),
                              valid.left(62) + QStringLiteral("/x")};
    for (const QString& name : invalid) {
        EXPECT_FALSE(blobs.path(name)) << name.toStdString();
        EXPECT_FALSE(blobs.read(name));
        EXPECT_FALSE(blobs.remove(name));
        // The other calls can answer that there is nothing, but a write that stored nothing has to
        // reach the caller as an error.
        EXPECT_THROW(blobs.write(QByteArray("x"), name), FileError);
    }
    // The names are refused before any folder is made, so even the root directory is still absent.
    EXPECT_FALSE(QFileInfo::exists(blobs.directory));
    EXPECT_TRUE(
        log.messages().first().startsWith(QStringLiteral("Refusing a payload name that is not a digest")));
}

TEST(BlobStoreTest, AFailedWriteIsAnErrorAndLeavesNoFileUnderTheDigest)
{
    QTemporaryDir dir;
    const BlobStore blobs{dir.filePath(QStringLiteral("Blobs"))};
    const QByteArray payload("x");
    const QString hash = ContentHasher::hash(payload);
    QDir().mkpath(blobs.directory);
    // A plain file in the folder's place makes the write fail for root too, which changed
    // permissions would not.
    QFile blocker(blobs.directory + u'/' + hash.left(2)); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(blobs.write(payload, hash), FileError);
    EXPECT_FALSE(blobs.exists(hash));
}

TEST(DerivedUUIDTest, IsDeterministicOrderedVersion8)
{
    // No input gives the SHA-256 of nothing, cut to 16 bytes. Its fourth group, 1C14 in the
    // digest, becomes 8C14 by the version; 9A already has the variant bits 10.
    EXPECT_EQ(UUIDs::derived({}), QUuid::fromString(QStringLiteral("E3B0C442-98FC-8C14-9AFB-F4C8996FB924")));
    const QUuid a = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));
    const QUuid b = QUuid::fromString(QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"));
    EXPECT_EQ(UUIDs::derived({a, b}), UUIDs::derived({a, b}));
    EXPECT_NE(UUIDs::derived({a, b}), UUIDs::derived({b, a}));
    for (const QUuid& id : {UUIDs::derived({a}), UUIDs::derived({a, b}), UUIDs::derived({b, a, b})}) {
        const QByteArray bytes = id.toRfc4122();
        EXPECT_EQ(quint8(bytes[6]) >> 4, 8);
        EXPECT_EQ(quint8(bytes[8]) >> 6, 2);
    }
}

// New row identifiers: version 7 with the time of their making in front, so that one made in a later
// millisecond sorts after it byte for byte (as SQLite orders them); those of one millisecond still differ.
TEST(TimeOrderedUUIDTest, CarriesItsMillisecondInFrontAndSortsInTheOrderOfMaking)
{
    const auto millisecondOf = [](const QUuid& id) {
        const QByteArray bytes = id.toRfc4122();
        qint64 value = 0;
        // The first six bytes are a big-endian number: 00 00 00 00 01 02 gives 258.
        for (int i = 0; i < 6; ++i)
            value = (value << 8) | quint8(bytes[i]);
        return value;
    };
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // A repeated identifier would leave fewer than 1000 here. The set has no order, so sorting is
    // checked separately below.
    QSet<QUuid> made;
    for (int i = 0; i < 1000; ++i)
        made.insert(UUIDs::timeOrdered());
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_EQ(made.size(), 1000);
    for (const QUuid& id : made) {
        const QByteArray bytes = id.toRfc4122();
        EXPECT_EQ(quint8(bytes[6]) >> 4, 7);
        EXPECT_EQ(quint8(bytes[8]) >> 6, 2);
        EXPECT_GE(millisecondOf(id), before);
        EXPECT_LE(millisecondOf(id), after);
    }

    QByteArray previous = UUIDs::timeOrdered().toRfc4122();
    for (int i = 0; i < 3; ++i) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Waits for the clock to move on, since two identifiers of the same millisecond have no
        // promised order.
        while (QDateTime::currentMSecsSinceEpoch() == now) {
        }
        const QByteArray next = UUIDs::timeOrdered().toRfc4122();
        EXPECT_LT(previous, next);
        previous = next;
    }
}

TEST(TiffHashCacheTest, EmptiesItselfBeforeGrowingPast65Entries)
{
    TiffHashCache cache;
    for (int i = 0; i < 65; ++i)
        cache.insert(QString::number(i), QStringLiteral("h%1").arg(i));
    EXPECT_EQ(cache.count(), 65);
    EXPECT_EQ(cache.lookup(QStringLiteral("0")), QStringLiteral("h0"));
    // A 66th key drops all 65 entries instead of the oldest one, then goes in alone, so the count
    // falls to 1.
    cache.insert(QStringLiteral("65"), QStringLiteral("h65"));
    EXPECT_EQ(cache.count(), 1);
    EXPECT_FALSE(cache.lookup(QStringLiteral("0")));
    EXPECT_EQ(cache.lookup(QStringLiteral("65")), QStringLiteral("h65"));
}
