#include "Panel/ClipDrag.h"

#include "Panel/PinboardDrop.h"
#include "PellorinCore/CapturedClip.h"
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinStorage/ClipStore.h"

#include <QBuffer>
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
        previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        store = ClipStore::inMemory(QStringLiteral("device"));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", previous); }

    ClipItem add(const QList<CapturedClip::Flavor>& flavors)
    {
        const auto result =
            store->ingest(CapturedClip(flavors, QDateTime::currentDateTimeUtc().addMSecs(++clock)), false);
        EXPECT_TRUE(result.has_value());
        return *store->item(result->id);
    }
    ClipItem text(const QByteArray& value) { return add({{PasteboardTypes::plainText, value, 0}}); }
    ClipItem image()
    {
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return add({{PasteboardTypes::png, png, 0}});
    }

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
    const auto data = ClipDrag::mimeData({second, first}, *store);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), QStringLiteral("second\nfirst"));
    const QByteArray reference = data->data(PinboardDrop::itemReferenceType);
    EXPECT_EQ(reference, "{\"ids\":[\"" + second.id.toString(QUuid::WithoutBraces).toUpper().toUtf8() +
                             "\",\"" + first.id.toString(QUuid::WithoutBraces).toUpper().toUtf8() + "\"]}");
    EXPECT_EQ(PinboardDrop::decode(reference), (QList<QUuid>{second.id, first.id}));
    EXPECT_EQ(ClipDrag::encodeItemReference({}), QByteArray("{\"ids\":[]}"));
}

TEST_F(ClipDragTest, ImagesBecomePrivateFilesAndThePNG)
{
    const ClipItem picture = image();
    const ClipItem note = text("note");
    const auto data = ClipDrag::mimeData({picture, note}, *store);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->urls().size(), 1);
    const QString path = data->urls().first().toLocalFile();
    EXPECT_TRUE(path.startsWith(runtime.path() + QStringLiteral("/pellorin/Drag/")));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(QImage::fromData(data->data(QStringLiteral("image/png"))).size(), QSize(4, 3));
    EXPECT_EQ(data->text(), QStringLiteral("note"));
    EXPECT_EQ(PinboardDrop::itemIDs(data.get()), (QList<QUuid>{picture.id, note.id}));
}

TEST_F(ClipDragTest, FileItemsGiveTheirURLsAndNothingGivesNoDrag)
{
    const ClipItem files = add({{PasteboardTypes::fileURL, "file:///tmp/a%20b.txt", 0},
                                {PasteboardTypes::fileURL, "file:///tmp/c.txt", 1}});
    const auto data = ClipDrag::mimeData({files}, *store);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl(QStringLiteral("file:///tmp/a%20b.txt")),
                                         QUrl(QStringLiteral("file:///tmp/c.txt"))}));
    EXPECT_FALSE(ClipDrag::mimeData({}, *store));
}
