/*
 * Checks what a drag of clips offers to its drop target. The fixture stores clips in an in-memory
 * ClipStore and points XDG_RUNTIME_DIR at a temporary folder, so image files written for a drag
 * land where the test can inspect them. Each test adds clips, passes them to ClipDrag::mimeData
 * and reads the result back as a target would, through text, URLs, PNG bytes or the item
 * reference. Asking for the URLs is what creates image files, so checks on the drag folder depend
 * on whether that call came before them.
 */
#include "Panel/ClipDrag.h"
#include "Panel/ClipDragMimeData.h"

#include "Panel/PinboardDrop.h"
#include "PellorinCore/CapturedClip.h"
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinStorage/ClipStore.h"

#include "TestSupport/TestImages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Pellorin;

namespace {

class ClipDragTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the next line overwrites it, since TearDown needs the earlier value.
        previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        store = ClipStore::inMemory(QStringLiteral("device"));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", previous); }

    // Goes through ingest and then reads the item back, so tests work with the clip as the store
    // holds it. The growing clock adds one more millisecond per clip, which keeps capture times
    // apart even when two are added within the same millisecond.
    ClipItem add(const QList<CapturedClip::Flavor>& flavors)
    {
        const auto result =
            store->ingest(CapturedClip(flavors, QDateTime::currentDateTimeUtc().addMSecs(++clock)), false);
        EXPECT_TRUE(result.has_value());
        return *store->item(result->id);
    }
    ClipItem text(const QByteArray& value) { return add({{PasteboardTypes::plainText, value, 0}}); }
    ClipItem image() { return add({{PasteboardTypes::png, PellorinTest::plainImage(4, 3, Qt::red), 0}}); }

    QTemporaryDir runtime;
    QByteArray previous;
    std::shared_ptr<ClipStore> store;
    int clock = 0;
};

} // namespace

TEST_F(ClipDragTest, TextItemsGiveTheirJoinedTextAndTheReferences)
{
    const ClipItem first = text("first");
    const ClipItem second = text("second");
    // Passed in the opposite order to the one they were added in, which shows that text and
    // reference follow the list and not the age of the clips.
    const auto data = ClipDrag::mimeData({second, first}, store);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), QStringLiteral("second\nfirst"));
    const QByteArray reference = data->data(PinboardDrop::itemReferenceType);
    // The reference is compact JSON with upper-case IDs and no braces; decode must turn it back
    // into the same IDs in the same order.
    EXPECT_EQ(reference, "{\"ids\":[\"" + second.id.toString(QUuid::WithoutBraces).toUpper().toUtf8() +
                             "\",\"" + first.id.toString(QUuid::WithoutBraces).toUpper().toUtf8() + "\"]}");
    EXPECT_EQ(PinboardDrop::decode(reference), (QList<QUuid>{second.id, first.id}));
    EXPECT_EQ(ClipDrag::encodeItemReference({}), QByteArray("{\"ids\":[]}"));
}

TEST_F(ClipDragTest, ImagesBecomePrivateFilesAndThePNG)
{
    const ClipItem picture = image();
    const ClipItem note = text("note");
    const auto data = ClipDrag::mimeData({picture, note}, store);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->urls().size(), 1);
    // This call also makes the file exist, so it has to come before the stat calls below.
    const QString path = data->urls().first().toLocalFile();
    EXPECT_TRUE(path.startsWith(runtime.path() + QStringLiteral("/pellorin/Drag/")));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // st_mode also carries the file type, so the mask keeps just the permission bits: read and
    // write for the owner alone, and 0700 for the folder around it.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(QImage::fromData(data->data(QStringLiteral("image/png"))).size(), QSize(4, 3));
    EXPECT_EQ(data->text(), QStringLiteral("note"));
    // The reference lists both clips, although the picture arrives as a URL and PNG and the note
    // as text.
    EXPECT_EQ(PinboardDrop::itemIDs(data.get()), (QList<QUuid>{picture.id, note.id}));
}

TEST_F(ClipDragTest, FileItemsGiveTheirURLsAndNothingGivesNoDrag)
{
    // The last number tells the copied files apart, 0 and 1; two encodings of one picture, as in
    // the TIFF and PNG test, share the same number.
    const ClipItem files = add({{PasteboardTypes::fileURL, "file:///tmp/a%20b.txt", 0},
                                {PasteboardTypes::fileURL, "file:///tmp/c.txt", 1}});
    const auto data = ClipDrag::mimeData({files}, store);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl(QStringLiteral("file:///tmp/a%20b.txt")),
                                         QUrl(QStringLiteral("file:///tmp/c.txt"))}));
    // An empty selection gives a null result, not an empty set of data, so a caller has to test
    // for it.
    EXPECT_FALSE(ClipDrag::mimeData({}, store));
}

namespace {

QStringList entriesOf(const QString& folder)
{
    // Hidden entries count too, so a leftover dot file would be noticed. A folder that does not
    // exist gives an empty list as well.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

TEST_F(ClipDragTest, DragFilesAreWrittenOnlyWhenATargetAsksAndOnlyOnce)
{
    const ClipItem picture = image();
    const auto data = ClipDrag::mimeData({picture}, store);
    ASSERT_TRUE(data);
    // Listing the formats must not produce their content; the folder is still found empty
    // afterwards.
    EXPECT_EQ(data->formats(), (QStringList{QStringLiteral("text/uri-list"), QStringLiteral("image/png"),
                                            PinboardDrop::itemReferenceType}));
    const QString dragFolder = runtime.path() + QStringLiteral("/pellorin/Drag");
    // Starting the drag writes nothing: a drag dropped nowhere leaves no file behind.
    EXPECT_TRUE(entriesOf(dragFolder).isEmpty());
    const QList<QUrl> first = data->urls();
    const QList<QUrl> second = data->urls();
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first, second);
    // Two requests have been made by now, yet there is one entry: the second call returned the
    // URLs of the first.
    EXPECT_EQ(entriesOf(dragFolder).size(), 1);
    EXPECT_TRUE(QFile::exists(first.first().toLocalFile()));
}

TEST_F(ClipDragTest, ImagesAreOfferedInThePreferredTypeAndAsPNG)
{
    QImage picture(6, 5, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // TIFF and PNG stored: the PNG is the one handed over, under a .png name.
    const ClipItem both = add({{PasteboardTypes::tiff, PellorinTest::encodedImage(picture, "TIFF"), 0},
                               {PasteboardTypes::png, PellorinTest::encodedImage(picture, "PNG"), 0}});
    const auto data = ClipDrag::mimeData({both}, store);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->entries().size(), 1);
    EXPECT_EQ(data->entries().first().provider->content().type, PasteboardTypes::png);
    EXPECT_TRUE(data->urls().first().toLocalFile().endsWith(QStringLiteral(".png")));

    // A JPEG alone still gives a PNG to targets that want one.
    const ClipItem jpeg = add({{PasteboardTypes::jpeg, PellorinTest::encodedImage(picture, "JPEG"), 0}});
    const auto jpegData = ClipDrag::mimeData({jpeg}, store);
    ASSERT_TRUE(jpegData);
    // Nothing stored is a PNG here, so these bytes have to be converted from the JPEG, while the
    // file offered by URL keeps its JPEG name.
    const QByteArray png = jpegData->data(QStringLiteral("image/png"));
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_EQ(QImage::fromData(png).size(), QSize(6, 5));
    EXPECT_TRUE(jpegData->urls().first().toLocalFile().endsWith(QStringLiteral(".jpeg")) ||
                jpegData->urls().first().toLocalFile().endsWith(QStringLiteral(".jpg")));
}

TEST_F(ClipDragTest, OnlyTheFirstEightProvidersReadAhead)
{
    QList<ClipItem> items;
    // Pictures and texts alternate, giving ten entries with pictures at even positions and texts
    // at odd ones.
    for (int i = 0; i < 5; ++i) {
        QImage picture(3 + i, 3, QImage::Format_RGB32); // distinct pixels: five items, not one
        picture.fill(Qt::green);
        items.append(add({{PasteboardTypes::png, PellorinTest::encodedImage(picture, "PNG"), 0}}));
        items.append(text("text " + QByteArray::number(i)));
    }
    const auto data = ClipDrag::mimeData(items, store);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->entries().size(), 10);
    // With the limit of eight that the test's name gives, entries 0 to 7 have started and 8 and 9,
    // the fifth picture and "text 4", have not. This is checked before text() and urls() ask for
    // any content.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(data->entries()[i].provider->prefetchStarted(), i < ClipDrag::prefetchLimit) << i;
    // The ones that did not read ahead read when asked.
    EXPECT_EQ(data->text(), QStringLiteral("text 0\ntext 1\ntext 2\ntext 3\ntext 4"));
    EXPECT_EQ(data->urls().size(), 5);
}
