/*
 * Checks thumbnails, PNG and TIFF conversion, and the refusal of input that is not a usable image.
 * Test pictures are painted with a red corner and encoded in memory, and a few malformed ones are
 * assembled or patched byte by byte. Results are decoded again with QImage, so that size and
 * corner colour show whether scaling and orientation came out right.
 */
#include "PellorinCore/ThumbnailMaker.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QList>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

// A picture whose top-left quarter is red and the rest blue, so that orientation can be seen.
QImage marked(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The painter is a temporary and ends with this statement, before the image is returned. The
    // halves are integer divisions, so a picture one pixel high gets no red at all.
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height() / 2, Qt::red);
    return image;
}

// Encodes in memory. The transformation is handed to the writer and describes how the picture
// should be displayed, so the caller passes it unturned.
QByteArray encoded(const QImage& image, const char* format,
                   QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone)
{
    QByteArray bytes;
    // The buffer keeps a pointer to bytes, so bytes has to be declared first and outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transformation);
    // A non-fatal check, because GoogleTest's ASSERT macros only work in functions that return
    // void.
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

const QByteArray& photo(QImageIOHandler::Transformations transformation)
{
    // One 4000 x 3000 JPEG per orientation, shared by the tests that look at it.
    static QByteArray upright = encoded(marked(QSize(4000, 3000)), "jpeg");
    // Both pictures are encoded on the first call and kept until the program ends, so the returned
    // reference stays valid. Any transformation other than none selects this one.
    static QByteArray turned =
        encoded(marked(QSize(4000, 3000)), "jpeg", QImageIOHandler::TransformationRotate90);
    return transformation == QImageIOHandler::TransformationNone ? upright : turned;
}

bool isRed(QColor color)
{
    // Thresholds instead of equality, because JPEG compression and scaling shift the colours
    // slightly. Pure blue fails on both conditions.
    return color.red() > 200 && color.blue() < 60;
}

// The CRC that PNG chunks carry, computed bit by bit. The term 0u - (crc & 1u) is all ones when
// the lowest bit is set and zero otherwise, so the polynomial is mixed in only when a one is
// shifted out. Empty input gives 0.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : bytes) {
        // Without the cast a byte of 0x80 or more would be sign-extended where char is signed, and
        // would disturb the upper 24 bits.
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray body = QByteArray(type) + data;
    QByteArray chunk(4, '\0');
    // The length counts the data alone, while the checksum covers type and data. An IHDR with 13
    // data bytes therefore stores 13 and takes 4 + 4 + 13 + 4 = 25 bytes.
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), chunk.data());
    chunk += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(body), crc.data());
    return chunk + crc;
}

// A well-formed PNG header that declares a huge picture, followed by a few bytes of pixel data.
QByteArray pngDeclaring(quint32 width, quint32 height)
{
    // The three bytes left at zero select the standard compression and filter methods and no
    // interlacing. With correct checksums, only the declared size and the scant pixel data can be
    // the reason for a refusal.
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(width, ihdr.data());
    qToBigEndian<quint32>(height, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 6; // RGBA
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) +
           pngChunk("IDAT", QByteArray::fromHex("789c636000000002000100")) + pngChunk("IEND", {});
}

// The JPEG with its frame header patched to declare another size.
QByteArray jpegDeclaring(quint16 width, quint16 height)
{
    QByteArray bytes = encoded(marked(QSize(16, 16)), "jpeg");
    // FF C0 marks a baseline frame header. After the marker come two length bytes and one
    // precision byte, which puts the height at offset 5 and the width at offset 7, in that order.
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    EXPECT_GT(frame, 0);
    qToBigEndian<quint16>(height, bytes.data() + frame + 5);
    qToBigEndian<quint16>(width, bytes.data() + frame + 7);
    return bytes;
}

} // namespace

TEST(ThumbnailMakerTest, PhotoThumbnailIsUprightAndKnowsTheDisplayedSize)
{
    struct Case {
        const char* name;
        QImageIOHandler::Transformations transformation;
        qint64 width;
        qint64 height;
        QSize thumbnail;
    };
    // The longer side is fitted to 720: 4000 x 3000 shrinks by 720 / 4000 to 720 x 540. With the
    // quarter turn the displayed size is 3000 x 4000, and both the reported original size and the
    // thumbnail follow it.
    const QList<Case> cases{
        {"no orientation", QImageIOHandler::TransformationNone, 4000, 3000, QSize(720, 540)},
        {"orientation 6", QImageIOHandler::TransformationRotate90, 3000, 4000, QSize(540, 720)},
    };
    for (const Case& c : cases) {
        const std::optional<ThumbnailMaker::Result> result =
            ThumbnailMaker::thumbnail(photo(c.transformation), 720);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->originalWidth, c.width) << c.name;
        EXPECT_EQ(result->originalHeight, c.height) << c.name;
        const QImage thumbnail = QImage::fromData(result->pngData, "png");
        EXPECT_EQ(thumbnail.size(), c.thumbnail) << c.name;
        // Turned a quarter clockwise, the red top-left corner ends up top right.
        const bool turned = c.transformation != QImageIOHandler::TransformationNone;
        // Sampling ten pixels in from the sides keeps clear of the blurred edge between red and
        // blue. The opposite corner is checked too, since a picture that was red all over would
        // pass the first check.
        EXPECT_TRUE(isRed(thumbnail.pixelColor(turned ? thumbnail.width() - 10 : 10, 10))) << c.name;
        EXPECT_FALSE(isRed(thumbnail.pixelColor(turned ? 10 : thumbnail.width() - 10, 10))) << c.name;
    }
}

TEST(ThumbnailMakerTest, SmallImagesAreNotEnlargedAndKeepTheirSize)
{
    const QByteArray png = encoded(marked(QSize(300, 120)), "png");
    const std::optional<ThumbnailMaker::Result> result = ThumbnailMaker::thumbnail(png, 720);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->originalWidth, 300);
    EXPECT_EQ(result->originalHeight, 120);
    EXPECT_EQ(QImage::fromData(result->pngData, "png").size(), QSize(300, 120));

    // A limit below the width does scale: 300 x 120 by 30 / 300 gives 30 x 12.
    const std::optional<ThumbnailMaker::Result> tiny = ThumbnailMaker::thumbnail(png, 30);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(QImage::fromData(tiny->pngData, "png").size(), QSize(30, 12));

    // By proportion the height would be 1 * 100 / 2000 = 0.05 pixels, so it has to be held at one.
    const QByteArray line = encoded(marked(QSize(2000, 1)), "png");
    const std::optional<ThumbnailMaker::Result> sliver = ThumbnailMaker::thumbnail(line, 100);
    ASSERT_TRUE(sliver);
    EXPECT_EQ(QImage::fromData(sliver->pngData, "png").size(), QSize(100, 1)) << "never scaled to nothing";
}

TEST(ThumbnailMakerTest, NonImagesAndHostileHeadersGiveNothing)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray truncated = encoded(marked(QSize(64, 64)), "png");
    // Signature and IHDR chunk take 8 + 25 = 33 bytes, so the size can still be read and the
    // failure only appears when pixels are decoded.
    truncated.truncate(40);
    const QList<Case> cases{
        {"empty", QByteArray()},
        {"plain text", QByteArray("Just some copied words, nothing to see.\n")},
        {"png signature only", QByteArray("\x89PNG\r\n\x1a\n", 8)},
        {"truncated png", truncated},
        {"png declaring 100,000 x 100,000", pngDeclaring(100'000, 100'000)},
        {"png declaring zero width", pngDeclaring(0, 10)},
        {"jpeg declaring 65,000 x 65,000", jpegDeclaring(65'000, 65'000)},
        {"jpeg declaring zero height", jpegDeclaring(100, 0)},
        // Found by fuzzing: an 80-byte GIF whose header gives no width but which decodes to 2576 x 43792.
        {"gif growing past its header",
         QByteArray::fromBase64("R0lGODlhEAoQq/"
                                "MPAAAAABERdXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1AAAAACwAABAAAA"
                                "AAEAQATvDJSQgAOw==")},
        // Found by fuzzing: a 79-byte GIF that declares 11520 x 1551 and decodes to 63504 x 1551.
        {"gif frames far past its header",
         QByteArray::fromBase64("R0lGODlhEPgPBvMPAAAAABEREQAAAAAAAAAAAAAAAAAAAAAAAP4AAAAAAAAAAAAAAAAAAAAAAAAA"
                                "AAAAACwALQAAAAAQEC0AAARJ62Rp")},
    };
    // The same bytes go through all three entry points, so a check added to only one of them is
    // not enough.
    for (const Case& c : cases) {
        EXPECT_FALSE(ThumbnailMaker::thumbnail(c.bytes, 720)) << c.name;
        EXPECT_FALSE(ThumbnailMaker::convertToPNG(c.bytes)) << c.name;
        EXPECT_FALSE(ThumbnailMaker::convertToTIFF(c.bytes)) << c.name;
    }
    EXPECT_FALSE(ThumbnailMaker::pngData(QImage()));
    EXPECT_FALSE(ThumbnailMaker::thumbnail(encoded(marked(QSize(8, 8)), "png"), 0)) << "no size to fit in";
}

TEST(ThumbnailMakerTest, ConversionTakesTheFirstPageAndKeepsOrientation)
{
    // Two pages, 3 x 2 red and 2 x 5 blue, uncompressed.
    const QByteArray twoPages = QByteArray::fromBase64(
        "SUkqABoAAAD/AAD/AAD/AAD/AAD/AAD/"
        "AAAQAP4ABAABAAAAAgAAAAABAwABAAAAAwAAAAEBAwABAAAAAgAAAAIBAwADAAAA4AAAAAMB"
        "AwABAAAAAQAAAAYBAwABAAAAAgAAAAoBAwABAAAAAQAAABEBBAABAAAACAAAABIBAwABAAAAAQAAABUBAwABAAAAAwAAABYBAwAB"
        "AAAA"
        "AgAAABcBBAABAAAAEgAAABwBAwABAAAAAQAAACkBAwACAAAAAAACAD4BBQACAAAAFgEAAD8BBQAGAAAA5gAAAEQBAAAIAAgACACF"
        "61EA"
        "AACAAMP1qAAAAAACzcxMAAAAAAHNzEwAAACAAM3MTAAAAAACj8L1AAAAABA3GqAAAAAAAiuHCgAAACAAAAD/AAD/AAD/AAD/AAD/"
        "AAD/"
        "AAD/AAD/AAD/AAD/"
        "EAD+AAQAAQAAAAIAAAAAAQMAAQAAAAIAAAABAQMAAQAAAAUAAAACAQMAAwAAAAoCAAADAQMAAQAAAAEAAAAGAQMA"
        "AQAAAAIAAAAKAQMAAQAAAAEAAAARAQQAAQAAACYBAAASAQMAAQAAAAEAAAAVAQMAAQAAAAMAAAAWAQMAAQAAAAUAAAAXAQQAAQAA"
        "AB4A"
        "AAAcAQMAAQAAAAEAAAApAQMAAgAAAAEAAgA+AQUAAgAAAEACAAA/"
        "AQUABgAAABACAAAAAAAACAAIAAgAhetRAAAAgADD9agAAAAAAs3M"
        "TAAAAAABzcxMAAAAgADNzEwAAAAAAo/C9QAAAAAQNxqgAAAAAAIrhwoAAAAgAA==");
    const std::optional<QByteArray> png = ThumbnailMaker::convertToPNG(twoPages);
    ASSERT_TRUE(png);
    const QImage first = QImage::fromData(*png, "png");
    // The second page is 2 x 5 and blue, so size and colour both tell which page was taken.
    EXPECT_EQ(first.size(), QSize(3, 2));
    EXPECT_TRUE(isRed(first.pixelColor(0, 0)));

    // A TIFF stored sideways converts to a PNG that looks as the TIFF did, not turned back.
    const QByteArray sideways =
        encoded(marked(QSize(40, 30)), "tiff", QImageIOHandler::TransformationRotate90);
    const std::optional<QByteArray> upright = ThumbnailMaker::convertToPNG(sideways);
    ASSERT_TRUE(upright);
    const QImage converted = QImage::fromData(*upright, "png");
    EXPECT_EQ(converted.size(), QSize(30, 40));
    // The red 20 x 15 corner, turned clockwise, covers x from 15 to 29 and y from 0 to 19, which
    // includes the sampled point (28, 1).
    EXPECT_TRUE(isRed(converted.pixelColor(converted.width() - 2, 1)));
}

TEST(ThumbnailMakerTest, TiffRoundTrip)
{
    const QByteArray png = encoded(marked(QSize(20, 10)), "png");
    const std::optional<QByteArray> tiff = ThumbnailMaker::convertToTIFF(png);
    ASSERT_TRUE(tiff);
    // A TIFF begins with its byte order, II for little-endian or MM for big-endian; either is
    // accepted.
    EXPECT_TRUE(tiff->startsWith("II*") || tiff->startsWith("MM"));
    const std::optional<QByteArray> back = ThumbnailMaker::convertToPNG(*tiff);
    ASSERT_TRUE(back);
    // Both sides are brought to one pixel format because QImage treats images of different formats
    // as unequal. PNG is lossless and the picture must survive the TIFF step too, so exact
    // equality is expected.
    EXPECT_EQ(QImage::fromData(*back, "png").convertToFormat(QImage::Format_RGB32),
              marked(QSize(20, 10)).convertToFormat(QImage::Format_RGB32));

    const std::optional<QByteArray> direct = ThumbnailMaker::pngData(marked(QSize(5, 5)));
    ASSERT_TRUE(direct);
    EXPECT_EQ(QImage::fromData(*direct, "png").size(), QSize(5, 5));
}

TEST(ThumbnailMakerTest, FormatSupportIsCheckedAndTheAllocationLimitSet)
{
    EXPECT_TRUE(ThumbnailMaker::checkImageFormatSupport()) << "qt6-image-formats-plugins is installed here";
    EXPECT_EQ(QImageReader::allocationLimit(), ThumbnailMaker::imageAllocationLimitMiB);
}
