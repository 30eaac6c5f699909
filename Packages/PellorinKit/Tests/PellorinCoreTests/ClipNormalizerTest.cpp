/*
 * Checks how ClipNormalizer reduces a captured clip to the flavours worth keeping before it is
 * analysed. It drops empty flavours, placeholders and the app's own marker, turns a TIFF into a
 * PNG, enforces the size limits, and on request keeps only plain text and files. The tests build
 * clips in memory, normalize them and compare the remaining types in order, with real TIFF data
 * where a conversion has to succeed.
 */
#include "PellorinCore/ClipNormalizer.h"

#include "PellorinCore/ClipClassifier.h"
#include "PellorinCore/ContentHasher.h"
#include "PellorinCore/PasteboardTypes.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QList>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Pellorin;
namespace Types = Pellorin::PasteboardTypes;

namespace {

using Flavor = CapturedClip::Flavor;

QList<QString> typesOf(const CapturedClip& clip)
{
    QList<QString> types;
    for (const Flavor& flavor : clip.flavors)
        types.append(flavor.type);
    return types;
}

QByteArray tiffBytes(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    // This is an EXPECT because ASSERT returns without a value and cannot be used in a function
    // that returns one. Writing needs Qt's TIFF image plugin; without it the message shows the
    // writer's error.
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

QImage decoded(const QByteArray& bytes)
{
    // Undecodable bytes give a null image of size 0 x 0, so a caller's size check fails.
    return QImage::fromData(bytes);
}

} // namespace

TEST(ClipNormalizerTest, DropsEmptyPlaceholderAndOwnFlavors)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1700000000000, QTimeZone::utc());
    const CapturedClip clip(
        {Flavor{Types::ownMarker, "1", 0}, Flavor{Types::plainText, "text", 0},
         Flavor{QStringLiteral("com.apple.pasteboard.promised-file-url"), "x", 0},
         Flavor{QStringLiteral("com.apple.pasteboard.promised-file-content-type"), "x", 0},
         Flavor{QStringLiteral("com.apple.pasteboard.promised-suggested-file-name"), "x", 0},
         Flavor{Types::html, "", 0}, Flavor{QStringLiteral("com.example.custom"), "c", 3}},
        at, QStringLiteral("org.example.editor"), QStringLiteral("Editor"));
    const CapturedClip result = ClipNormalizer::normalize(clip, false);
    // An unknown type is kept with its entry index, and the time and source of the clip are
    // carried over unchanged.
    EXPECT_EQ(result.flavors, (QList<Flavor>{Flavor{Types::plainText, "text", 0},
                                             Flavor{QStringLiteral("com.example.custom"), "c", 3}}));
    EXPECT_EQ(result.capturedAt, at);
    EXPECT_EQ(result.sourceAppBundleID, QStringLiteral("org.example.editor"));
    EXPECT_EQ(result.sourceAppName, QStringLiteral("Editor"));

    // A clip with nothing left comes back with no flavours, not as an error.
    EXPECT_TRUE(ClipNormalizer::normalize(CapturedClip({Flavor{Types::plainText, "", 0}}, at), false)
                    .flavors.isEmpty());
}

TEST(ClipNormalizerTest, PlainTextOnlyKeepsTextAndFiles)
{
    struct Case {
        const char* name;
        QList<QString> in;
        QList<QString> out;
    };
    // The plain text mode drops a url flavour even though it is text, and makes no text out of
    // HTML or RTF, so a clip of markup alone ends up empty.
    const QList<Case> cases{
        {"image and text", {Types::png, Types::plainText}, {Types::plainText}},
        {"files", {Types::fileURL, Types::fileURL, Types::png}, {Types::fileURL, Types::fileURL}},
        {"rich text only", {Types::html, Types::rtf}, {}},
        {"url", {Types::url, Types::plainText}, {Types::plainText}},
    };
    for (const Case& c : cases) {
        QList<Flavor> flavors;
        for (const QString& type : c.in)
            flavors.append(Flavor{type, "data", flavors.size()});
        EXPECT_EQ(typesOf(ClipNormalizer::normalize(CapturedClip(flavors, {}), true)), c.out) << c.name;
        EXPECT_EQ(typesOf(ClipNormalizer::normalize(CapturedClip(flavors, {}), false)), c.in) << c.name;
    }
}

TEST(ClipNormalizerTest, FirstTiffBecomesPNGInPlace)
{
    // Different sizes and colours make it possible to tell which of the two TIFFs was converted.
    const QByteArray red = tiffBytes(QSize(4, 3), Qt::red);
    const QByteArray blue = tiffBytes(QSize(2, 2), Qt::blue);
    const CapturedClip clip({Flavor{Types::plainText, "t", 0}, Flavor{Types::html, "<i>t</i>", 0},
                             Flavor{Types::tiff, red, 7}, Flavor{Types::tiff, blue, 8}},
                            {});
    const CapturedClip result = ClipNormalizer::normalize(clip, false);
    ASSERT_EQ(typesOf(result), (QList<QString>{Types::plainText, Types::html, Types::png, Types::tiff}));
    // The PNG takes over the position and the entry index of the TIFF it replaces.
    EXPECT_EQ(result.flavors[2].entryIndex, 7);
    EXPECT_TRUE(result.flavors[2].data.startsWith("\x89PNG"));
    const QImage png = decoded(result.flavors[2].data);
    EXPECT_EQ(png.size(), QSize(4, 3));
    EXPECT_EQ(png.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(result.flavors[3].data, blue) << "only the first TIFF is converted";
}

TEST(ClipNormalizerTest, TiffOnlyClipIsAnalysedAsItsPNG)
{
    const CapturedClip clip({Flavor{Types::tiff, tiffBytes(QSize(6, 4), Qt::yellow), 0}}, {});
    const CapturedClip normalized = ClipNormalizer::normalize(clip, false);
    ASSERT_EQ(typesOf(normalized), QList<QString>{Types::png});
    const std::optional<ClipAnalysis> analysis = ClipClassifier::analyse(normalized);
    ASSERT_TRUE(analysis);
    EXPECT_EQ(analysis->kind, ClipKind::image);
    // The hash is that of the converted PNG, not of the TIFF that was copied, so a clip has to be
    // normalized before it is analysed.
    EXPECT_EQ(analysis->contentHash, ContentHasher::hash(ClipKind::image, normalized.flavors[0].data));
    EXPECT_TRUE(ClipNormalizer::normalize(clip, true).flavors.isEmpty()) << "plain text only keeps no image";
}

TEST(ClipNormalizerTest, TiffBesidePNGIsDroppedAndUndecodableTiffStays)
{
    const QByteArray tiff = tiffBytes(QSize(2, 2), Qt::green);
    // The "png" bytes are no real picture: the presence of the type is enough to drop the first
    // TIFF. The second one stays, as in the conversion test.
    const CapturedClip withPNG(
        {Flavor{Types::tiff, tiff, 0}, Flavor{Types::png, "png", 0}, Flavor{Types::tiff, tiff, 1}}, {});
    const CapturedClip result = ClipNormalizer::normalize(withPNG, false);
    EXPECT_EQ(typesOf(result), (QList<QString>{Types::png, Types::tiff}));

    // The explicit length is needed because of the NUL in the TIFF header: without it the array
    // would end after 3 bytes instead of 28.
    const QByteArray garbage("II*\0garbage that is no image", 28);
    const CapturedClip broken({Flavor{Types::plainText, "t", 0}, Flavor{Types::tiff, garbage, 2}}, {});
    // A failed conversion leaves the TIFF with its bytes and entry index, so nothing is lost.
    EXPECT_EQ(ClipNormalizer::normalize(broken, false).flavors, broken.flavors);
}

TEST(ClipNormalizerTest, FlavorLimitIsInclusive)
{
    const QByteArray atLimit(ClipNormalizer::maxFlavorSize, 'a');
    // One byte over the limit removes the whole flavour; it is not cut down to fit.
    const QByteArray overLimit(ClipNormalizer::maxFlavorSize + 1, 'b');
    const CapturedClip clip({Flavor{Types::plainText, atLimit, 0}, Flavor{Types::html, overLimit, 0}}, {});
    const CapturedClip result = ClipNormalizer::normalize(clip, false);
    ASSERT_EQ(typesOf(result), QList<QString>{Types::plainText});
    EXPECT_EQ(result.flavors[0].data.size(), ClipNormalizer::maxFlavorSize);
}

TEST(ClipNormalizerTest, OverSizeClipKeepsOnlyTheEssentialTypesInOrder)
{
    const qint64 third = ClipNormalizer::maxClipSize / 3;
    // With a remainder, the three thirds would add up to less than the limit and the exact case
    // below would miss it.
    static_assert(ClipNormalizer::maxClipSize % 3 == 0);
    // The sizes are third + 1 + (third - 2 + extra) + third + 1, which is maxClipSize + extra.
    // Each third also has to fit maxFlavorSize, or flavours would be dropped one by one before the
    // clip limit matters.
    const auto clipOf = [&](qint64 extra) {
        return CapturedClip({Flavor{Types::rtf, QByteArray(third, 'r'), 0}, Flavor{Types::url, "u", 0},
                             Flavor{Types::plainText, QByteArray(third - 2 + extra, 't'), 0},
                             Flavor{Types::heic, QByteArray(third, 'h'), 0}, Flavor{Types::jpeg, "j", 0}},
                            {});
    };
    const CapturedClip exact = clipOf(0);
    ASSERT_EQ(exact.totalSize(), ClipNormalizer::maxClipSize);
    EXPECT_EQ(typesOf(ClipNormalizer::normalize(exact, false)), typesOf(exact));

    // One byte too many drops RTF and HEIC, while the URL, the text and the JPEG stay in their
    // original order.
    EXPECT_EQ(typesOf(ClipNormalizer::normalize(clipOf(1), false)),
              (QList<QString>{Types::url, Types::plainText, Types::jpeg}));
}
