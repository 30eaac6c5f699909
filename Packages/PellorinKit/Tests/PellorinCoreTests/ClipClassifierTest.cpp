/*
 * Checks how ClipClassifier turns the flavours of a captured clip into an analysis: kind, preview
 * text, search text, length and content hash, or nothing when the clip is not worth storing. Small
 * helpers build clips in memory, and expected hashes are computed with ContentHasher from the kind
 * and the bytes that should identify the item. The cases cover which flavour wins when several are
 * present, how text is sorted into links, colours, rich text and plain text, and how long or
 * invalid text is cut and repaired. The helpers isImageFile and colorComponents are also tested on
 * their own.
 */
#include "PellorinCore/ClipClassifier.h"

#include "PellorinCore/ContentHasher.h"
#include "PellorinCore/PasteboardTypes.h"

#include <QList>

#include <gtest/gtest.h>

using namespace Pellorin;
namespace Types = Pellorin::PasteboardTypes;

namespace {

using Flavor = CapturedClip::Flavor;

CapturedClip clipOf(QList<Flavor> flavors)
{
    return CapturedClip(std::move(flavors), QDateTime::currentDateTimeUtc());
}

Flavor flavor(const QString& type, const QByteArray& data, qint64 entryIndex = 0)
{
    return Flavor{type, data, entryIndex};
}

const char pngLiteral[] = "\x89PNG\r\n\x1a\nnot really decoded here";
// sizeof counts the literal's terminating NUL, so one byte is taken off. Only the signature looks
// like a PNG: classification and hashing have to work without decoding the picture.
const QByteArray pngBytes = QByteArray(pngLiteral, sizeof pngLiteral - 1);

} // namespace

TEST(ClipClassifierTest, ImageFileWithImageDataIsAnImageNamedAfterTheFile)
{
    // The %20 shows the decoding: preview and search text hold "a b.png" with a real space, not
    // the escaped form.
    const Flavor url = flavor(Types::fileURL, "file:///Users/me/Pictures/a%20b.png");
    const CapturedClip clip =
        clipOf({url, flavor(Types::png, pngBytes), flavor(Types::plainText, "a b.png")});

    const std::optional<ClipAnalysis> analysis = ClipClassifier::analyse(clip);
    ASSERT_TRUE(analysis);
    // The fourth field, the length, is absent for an image, and the hash covers the picture's
    // bytes alone. The file's name and path therefore do not affect which item it is.
    EXPECT_EQ(*analysis, (ClipAnalysis{ClipKind::image, QStringLiteral("a b.png"),
                                       QStringLiteral("/Users/me/Pictures/a b.png"), std::nullopt,
                                       ContentHasher::hash(ClipKind::image, pngBytes)}));

    // Without picture data the same URL is a file clip, even though its extension is that of an
    // image.
    const std::optional<ClipAnalysis> withoutImage = ClipClassifier::analyse(clipOf({url}));
    ASSERT_TRUE(withoutImage);
    EXPECT_EQ(withoutImage->kind, ClipKind::file);
    // For files the length is the number of files, not of characters.
    EXPECT_EQ(withoutImage->textLength, 1);
    EXPECT_EQ(withoutImage->contentHash,
              ContentHasher::hash(ClipKind::file, QByteArray("/Users/me/Pictures/a b.png")));
}

TEST(ClipClassifierTest, SeveralFilesAreAFileClipWhateverElseTheClipHolds)
{
    const CapturedClip clip = clipOf({flavor(Types::fileURL, "file:///tmp/one.png", 0),
                                      flavor(Types::fileURL, "file:///tmp/two.jpg", 1),
                                      flavor(Types::png, pngBytes), flavor(Types::plainText, "ignored")});
    const std::optional<ClipAnalysis> analysis = ClipClassifier::analyse(clip);
    ASSERT_TRUE(analysis);
    // Names joined by line breaks make the preview; paths joined the same way make both the search
    // text and the hashed bytes. The order of the files is thus part of the hash.
    EXPECT_EQ(*analysis, (ClipAnalysis{ClipKind::file, QStringLiteral("one.png\ntwo.jpg"),
                                       QStringLiteral("/tmp/one.png\n/tmp/two.jpg"), 2,
                                       ContentHasher::hash(ClipKind::file, "/tmp/one.png\n/tmp/two.jpg")}));
}

TEST(ClipClassifierTest, FileURLsKeepOnlyFileSchemes)
{
    // Of the four URL flavours only the two with the file scheme survive. The unescaped space in
    // "raw name.txt" is tolerated, and the malformed http URL is skipped without spoiling the
    // others.
    const CapturedClip clip = clipOf({flavor(Types::fileURL, "https://example.com/a.png"),
                                      flavor(Types::fileURL, "file:///home/u/Music/"),
                                      flavor(Types::fileURL, "file:///home/u/raw name.txt"),
                                      flavor(Types::fileURL, "http://[::1"), flavor(Types::plainText, "x")});
    const QList<QUrl> urls = ClipClassifier::fileURLs(clip);
    ASSERT_EQ(urls.size(), 2);
    // fileURLs leaves the folder's trailing slash in place; it is analyse that removes it, as the
    // search text below shows.
    EXPECT_EQ(urls[0].path(), QStringLiteral("/home/u/Music/"));

    const std::optional<ClipAnalysis> analysis = ClipClassifier::analyse(clip);
    ASSERT_TRUE(analysis);
    EXPECT_EQ(analysis->previewText, QStringLiteral("Music\nraw name.txt"))
        << "a folder URL's trailing slash does not hide its name";
    EXPECT_EQ(analysis->searchText, QStringLiteral("/home/u/Music\n/home/u/raw name.txt"));

    // An https "file URL" alone is nothing; with text it is that text.
    EXPECT_FALSE(ClipClassifier::analyse(clipOf({flavor(Types::fileURL, "https://example.com/a.png")})));
    const std::optional<ClipAnalysis> text = ClipClassifier::analyse(
        clipOf({flavor(Types::fileURL, "https://example.com/a.png"), flavor(Types::plainText, "note")}));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->kind, ClipKind::text);
}

TEST(ClipClassifierTest, ImageBesideTextDependsOnTheText)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> text;
        std::optional<ClipKind> kind;
    };
    const QList<Case> cases{
        {"no text", std::nullopt, ClipKind::image},
        {"empty text", QByteArray(""), ClipKind::image},
        // A blank text beside an image must not make the image vanish.
        {"blank text", QByteArray("   "), ClipKind::image},
        {"line breaks only", QByteArray("\n\r\n\t"), ClipKind::image},
        {"real text", QByteArray("Hello"), ClipKind::text},
    };
    for (const Case& c : cases) {
        QList<Flavor> flavors{flavor(Types::png, pngBytes)};
        if (c.text)
            flavors.append(flavor(Types::plainText, *c.text));
        const std::optional<ClipAnalysis> analysis = ClipClassifier::analyse(clipOf(flavors));
        // This has to be an ASSERT: the lines below dereference both optionals.
        ASSERT_EQ(analysis.has_value(), c.kind.has_value()) << c.name;
        EXPECT_EQ(analysis->kind, *c.kind) << c.name;
        if (analysis->kind == ClipKind::image) {
            // The blank text leaves no trace in the analysis: preview and search text are empty,
            // the length is absent and the hash is that of the picture alone.
            EXPECT_EQ(
                *analysis,
                (ClipAnalysis{
                    ClipKind::image, {}, {}, std::nullopt, ContentHasher::hash(ClipKind::image, pngBytes)}))
                << c.name;
        }
    }
    EXPECT_FALSE(ClipClassifier::analyse(clipOf({flavor(Types::plainText, "  \n ")})))
        << "blank text alone is nothing worth storing";
}

TEST(ClipClassifierTest, TextKinds)
{
    struct Case {
        QByteArray text;
        QList<QString> extraTypes;
        ClipKind kind;
    };
    const QList<Case> cases{
        {"https://example.com/path?q=1", {}, ClipKind::link},
        {" http://example.com\n", {}, ClipKind::link},
        {"http://exa mple.com", {}, ClipKind::text},
        {"http://localhost", {}, ClipKind::link},
        {"http://localhost:8080/status", {}, ClipKind::link},
        {"https://intranet/page", {}, ClipKind::text},
        {"ftp://example.com/file", {}, ClipKind::text},
        {"mailto:someone@example.com", {}, ClipKind::text},
        {"HTTPS://EXAMPLE.COM", {}, ClipKind::link},
        {"#FFF", {}, ClipKind::color},
        {"#ffcc00", {}, ClipKind::color},
        {"#1a2b3c4d", {}, ClipKind::color},
        {"rgb(255, 0, 0)", {}, ClipKind::color},
        {"rgba(0,0,0,0.5)", {}, ClipKind::color},
        {"  #ffcc00\n", {}, ClipKind::color},
        {"#FFFF", {}, ClipKind::text},
        {"RGB(1,2,3)", {}, ClipKind::text},
        {"rgb(1000,0,0)", {}, ClipKind::text},
        {"#FFFF", {Types::html}, ClipKind::richText},
        {"#ffcc00", {Types::html}, ClipKind::color},
        {"styled", {Types::rtf}, ClipKind::richText},
        {"styled", {Types::rtfd}, ClipKind::richText},
        {"styled", {Types::html}, ClipKind::richText},
        {"plain", {}, ClipKind::text},
    };
    for (const Case& c : cases) {
        QList<Flavor> flavors{flavor(Types::plainText, c.text)};
        // The same bytes serve for each extra type, though they are no valid RTF: the presence of
        // the flavour decides, not its content.
        for (const QString& type : c.extraTypes)
            flavors.append(flavor(type, "<b>x</b>"));
        const std::optional<ClipAnalysis> analysis = ClipClassifier::analyse(clipOf(flavors));
        ASSERT_TRUE(analysis) << c.text.constData();
        EXPECT_EQ(analysis->kind, c.kind) << c.text.constData();
        // Texts are stored untrimmed: what the user copied, white space and all.
        EXPECT_EQ(analysis->previewText, QString::fromUtf8(c.text)) << c.text.constData();
        const ClipKind hashKind = c.kind == ClipKind::richText ? ClipKind::text : c.kind;
        EXPECT_EQ(analysis->contentHash, ContentHasher::hash(hashKind, c.text)) << c.text.constData();
    }
}

TEST(ClipClassifierTest, RichTextIsTheSameItemAsItsPlainText)
{
    const auto plain = ClipClassifier::analyse(clipOf({flavor(Types::plainText, "Same words")}));
    // The RTF flavour comes first here, yet the hash is taken from the plain text. Copying the
    // same words with and without styling therefore gives equal hashes.
    const auto rich = ClipClassifier::analyse(
        clipOf({flavor(Types::rtf, "{\\rtf1 Same words}"), flavor(Types::plainText, "Same words")}));
    ASSERT_TRUE(plain && rich);
    EXPECT_EQ(rich->kind, ClipKind::richText);
    EXPECT_EQ(rich->contentHash, plain->contentHash);
}

TEST(ClipClassifierTest, URLFlavorStandsInForMissingText)
{
    const auto link = ClipClassifier::analyse(clipOf({flavor(Types::url, "https://example.org/x")}));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->kind, ClipKind::link);
    EXPECT_EQ(link->previewText, QStringLiteral("https://example.org/x"));

    // The URL is listed first, so this shows that plain text wins by type and not by position.
    const auto preferred = ClipClassifier::plainText(
        clipOf({flavor(Types::url, "https://example.org/x"), flavor(Types::plainText, "caption")}));
    EXPECT_EQ(preferred, QStringLiteral("caption"));
}

TEST(ClipClassifierTest, LimitsCountCharactersNotCodeUnits)
{
    QByteArray text;
    // Even steps add "e" with a combining accent (2 UTF-16 units), odd steps a joined couple (2 +
    // 1 + 2 = 5 units). Each step is one character to the user, so the length is 2500 although the
    // string has 1250 * 7 = 8750 units.
    for (int i = 0; i < 2500; ++i)
        text += (i % 2) ? "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9" /* ZWJ couple */ : "e\xCC\x81";
    const auto analysis = ClipClassifier::analyse(clipOf({flavor(Types::plainText, text)}));
    ASSERT_TRUE(analysis);
    EXPECT_EQ(analysis->textLength, 2500);
    EXPECT_EQ(analysis->searchText.toUtf8(), text);
    // Each pair of clusters takes 7 units, so the preview of 2,000 clusters is 1000 * 7 = 7000
    // units long. Cutting by units would end much earlier and could split a cluster.
    EXPECT_EQ(analysis->previewText, QString::fromUtf8(text).first(ClipClassifier::previewLimit / 2 * 7))
        << "2,000 clusters of alternately 2 and 5 UTF-16 units";

    // In ASCII, bytes, UTF-16 units and characters agree, so size() can be compared with the
    // limits directly. Exactly searchLimit characters are kept whole; the two added below are cut
    // from the search text but still count in the length and the hash.
    QByteArray exact(ClipClassifier::searchLimit, 'a');
    const auto atLimit = ClipClassifier::analyse(clipOf({flavor(Types::plainText, exact)}));
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit->searchText.size(), ClipClassifier::searchLimit);
    exact.append("bc");
    const auto overLimit = ClipClassifier::analyse(clipOf({flavor(Types::plainText, exact)}));
    ASSERT_TRUE(overLimit);
    EXPECT_EQ(overLimit->searchText.size(), ClipClassifier::searchLimit);
    EXPECT_EQ(overLimit->textLength, ClipClassifier::searchLimit + 2);
    EXPECT_EQ(overLimit->previewText.size(), ClipClassifier::previewLimit);
    EXPECT_EQ(overLimit->contentHash, ContentHasher::hash(ClipKind::text, exact)) << "the hash covers all";
}

TEST(ClipClassifierTest, LongTextsAreClassifiedLikeShortOnes)
{
    // Past the search limit the text is not held decoded whole; the answers must not change.
    const qsizetype beyond = ClipClassifier::searchLimit + 50'000;
    struct Case {
        const char* name;
        QByteArray text;
        bool withImage;
        std::optional<ClipKind> kind;
    };
    // Each text is longer than searchLimit, and several hide the deciding part at the far end: the
    // colour comes after the white space, and the invalid byte is the last one. Judging by the
    // kept beginning alone would give wrong answers.
    const QList<Case> cases{
        {"long link", "https://example.com/" + QByteArray(beyond, 'a'), false, ClipKind::link},
        {"long text starting like a link", "https://example.com/ " + QByteArray(beyond, 'a'), false,
         ClipKind::text},
        {"colour after long white space", QByteArray(beyond, ' ') + "#fff", false, ClipKind::color},
        {"long blank text beside an image", QByteArray(beyond, '\n'), true, ClipKind::image},
        {"long blank text alone", QByteArray(beyond, '\n'), false, std::nullopt},
        {"long prose", QByteArray(beyond, 'w'), false, ClipKind::text},
        {"long prose, repaired", QByteArray(beyond, 'w') + "\xFF", false, ClipKind::text},
    };
    for (const Case& c : cases) {
        QList<Flavor> flavors{flavor(Types::plainText, c.text)};
        if (c.withImage)
            flavors.append(flavor(Types::png, pngBytes));
        const std::optional<ClipAnalysis> analysis = ClipClassifier::analyse(clipOf(flavors));
        ASSERT_EQ(analysis.has_value(), c.kind.has_value()) << c.name;
        if (!analysis)
            continue;
        EXPECT_EQ(analysis->kind, *c.kind) << c.name;
        // An image beside blank text keeps none of that text, so the comparisons below do not
        // apply to it.
        if (*c.kind == ClipKind::image)
            continue;
        // Every character in these texts, the replacement character included, is a single UTF-16
        // unit. That is why size() and first() can stand in for counting characters here.
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(analysis->textLength, text.size()) << c.name;
        EXPECT_EQ(analysis->searchText, text.first(ClipClassifier::searchLimit)) << c.name;
        EXPECT_EQ(analysis->previewText, text.first(ClipClassifier::previewLimit)) << c.name;
        // For the repaired text, toUtf8() gives the three bytes of U+FFFD where the input had
        // \xFF, so the expected hash is over the repaired form.
        EXPECT_EQ(analysis->contentHash, ContentHasher::hash(*c.kind, text.toUtf8())) << c.name;
    }
}

TEST(ClipClassifierTest, InvalidUTF8IsRepairedAndHashedAsRepaired)
{
    const auto analysis = ClipClassifier::analyse(clipOf({flavor(Types::plainText, "ok\xFF")}));
    ASSERT_TRUE(analysis);
    EXPECT_EQ(analysis->previewText, QStringLiteral("ok\uFFFD"));
    EXPECT_EQ(analysis->textLength, 3);
    // The bad byte becomes U+FFFD, whose UTF-8 form is EF BF BD. Text that already holds that
    // character thus gets the same hash as the broken input.
    EXPECT_EQ(analysis->contentHash, ContentHasher::hash(ClipKind::text, "ok\xEF\xBF\xBD"));
}

TEST(ClipClassifierTest, NothingWorthStoring)
{
    EXPECT_FALSE(ClipClassifier::analyse(clipOf({})));
    EXPECT_FALSE(ClipClassifier::analyse(clipOf({flavor(Types::pdf, "%PDF-1.7")})));
    // Markup without a plain text flavour is not converted to text, so the clip has nothing to
    // show or search.
    EXPECT_FALSE(ClipClassifier::analyse(clipOf({flavor(Types::html, "<p>only markup</p>")})));
}

TEST(ClipClassifierTest, ImageFilesAreKnownByExtension)
{
    struct Case {
        const char* url;
        bool image;
    };
    // Only the last extension counts, in any case: "a.JPG" is an image, "a.png.zip" is not, and a
    // file merely named "png" has no extension at all. The paths need not exist, since the answer
    // comes from the name.
    const QList<Case> cases{
        {"file:///p/a.png", true},     {"file:///p/a.JPG", true}, {"file:///p/a.jpeg", true},
        {"file:///p/a.tiff", true},    {"file:///p/a.gif", true}, {"file:///p/a.heic", true},
        {"file:///p/a.webp", true},    {"file:///p/a.svg", true}, {"file:///p/a.txt", false},
        {"file:///p/a.pdf", false},    {"file:///p/png", false},  {"file:///p/a.png.zip", false},
        {"file:///p/a%20b.png", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipClassifier::isImageFile(QUrl(QString::fromUtf8(c.url))), c.image) << c.url;
}

TEST(ClipClassifierTest, ColorComponents)
{
    using C = ClipClassifier::ColorComponents;
    struct Case {
        const char* text;
        std::optional<C> expected;
    };
    // Short hex digits are doubled, so #abc gives 0xAA, 0xBB and 0xCC. Eight digits end with the
    // alpha, here 0x80 / 255, or about 0.502. Channels in rgb() are divided by 255 without
    // clamping, so 510 gives 2, and an unreadable alpha falls back to 1. "#0x1234" has six
    // characters after the sign and would slip past a number parser that accepts a 0x prefix.
    // "RGB(" is accepted here, although analyse files such text as plain text.
    const QList<Case> cases{
        {"#abc", C{0xAA / 255.0, 0xBB / 255.0, 0xCC / 255.0, 1}},
        {"#1a2b3c80", C{0x1A / 255.0, 0x2B / 255.0, 0x3C / 255.0, 0x80 / 255.0}},
        {"  #FFCC00\n", C{1, 0xCC / 255.0, 0, 1}},
        {"rgb(255, 128, 0)", C{1, 128 / 255.0, 0, 1}},
        {"rgba(10,20,30,0.5)", C{10 / 255.0, 20 / 255.0, 30 / 255.0, 0.5}},
        {"RGB(0,0,0)", C{0, 0, 0, 1}},
        {"rgba(0,0,0,x)", C{0, 0, 0, 1}},
        {"rgb(510,0,0)", C{2, 0, 0, 1}},
        {"rgb(1,2)", std::nullopt},
        {"rgb)1,2,3(", std::nullopt},
        {"rgb(1,a,3)", std::nullopt},
        {"hsl(1,2,3)", std::nullopt},
        {"#abcd", std::nullopt},
        {"#ggg", std::nullopt},
        {"#0x1234", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<C> result = ClipClassifier::colorComponents(QString::fromUtf8(c.text));
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.text;
        if (!result)
            continue;
        EXPECT_DOUBLE_EQ(result->red, c.expected->red) << c.text;
        EXPECT_DOUBLE_EQ(result->green, c.expected->green) << c.text;
        EXPECT_DOUBLE_EQ(result->blue, c.expected->blue) << c.text;
        EXPECT_DOUBLE_EQ(result->alpha, c.expected->alpha) << c.text;
    }
}
