/*
 * Checks clipboard cards from their measurements to their pixels. The geometry and text tests
 * compare CardGeometry and CardTexts with expected values, while the painter tests draw whole
 * cards onto an image and read it back. Those cards are built by makeClip, and a TableResources
 * object supplies icons, thumbnails, tint and clock, so a test decides what the painter finds. The
 * paint helper puts the card 20 pixels in from the canvas corner, which is why the pixel checks
 * add 20 to each coordinate. Their positions also lean on the band heights that the geometry test
 * pins down.
 */
#include "Panel/CardGeometry.h"
#include "Panel/CardResources.h"
#include "Panel/CardTexts.h"
#include "Panel/ClipCardPainter.h"

#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

// Sets just these four fields; a test that needs a length, title, source app or thumbnail hash
// adds it afterwards, and leaving one out is how the fallbacks are reached.
ClipItem makeClip(ClipKind kind, const QString& preview)
{
    ClipItem item;
    item.id = QUuid::createUuid();
    item.kind = kind;
    item.previewText = preview;
    item.lastUsedAt = QDateTime::currentDateTimeUtc();
    return item;
}

// Resources from tables; counts what painting asked for.
struct TableResources : CardResources {
    QHash<QString, QIcon> icons;
    QHash<QString, QImage> thumbnails;
    QColor tintColour = QColor(200, 40, 40);
    // Read once at construction and then held still, so time spent painting does not move the
    // clock.
    QDateTime clock = QDateTime::currentDateTimeUtc();
    int thumbnailAsks = 0;

    // A missing ID and an ID absent from the table both give nullopt, which is how a test gets a
    // card whose app has no icon.
    std::optional<QIcon> appIcon(const std::optional<QString>& bundleID) override
    {
        if (bundleID && icons.contains(*bundleID))
            return icons.value(*bundleID);
        return std::nullopt;
    }
    // Ignores the app and the kind, so the header colour is known in advance whatever clip is
    // painted.
    QColor tint(const std::optional<QString>&, ClipKind) override { return tintColour; }
    QIcon fileIcon(const QString&) override { return {}; }
    std::optional<QImage> thumbnail(const QString& hash) override
    {
        ++thumbnailAsks;
        if (thumbnails.contains(hash))
            return thumbnails.value(hash);
        return std::nullopt;
    }
    QDateTime now() override { return clock; }
};

QImage paint(const ClipItem& item, const QSizeF& size, TableResources& resources,
             const ClipCardPainter::State& state = {})
{
    // The extra 40 pixels leave a 20 pixel margin on each side: a 276 by 276 card gets a 316 by
    // 316 canvas.
    QImage canvas(QSize(qRound(size.width()) + 40, qRound(size.height()) + 40),
                  QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without the fill the pixel checks could read
    // leftovers.
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    ClipCardPainter::paint(painter, QRectF(QPointF(20, 20), size), item, state, resources,
                           QApplication::palette());
    // Painting ends before the canvas is returned, so the image leaves with no painter active on
    // it.
    painter.end();
    return canvas;
}

} // namespace

TEST(CardGeometryTest, CardSizeFollowsTheStripHeight)
{
    // The side is the strip height less 24, at least 100, and only the width stops at 340. So 125
    // gives 101, 124 and 0 both give 100, and 400 gives 340 by 376, no longer a square.
    const QList<std::pair<qreal, QSizeF>> cases{
        {100, {100, 100}}, {124, {100, 100}}, {125, {101, 101}}, {300, {276, 276}},
        {364, {340, 340}}, {400, {340, 376}}, {0, {100, 100}},
    };
    for (const auto& [height, size] : cases)
        EXPECT_EQ(CardGeometry::cardSize(height), size) << height;
}

TEST(CardGeometryTest, BandsByCardHeightAndTitle)
{
    using CardGeometry::TopBand;
    struct Case {
        QSizeF card;
        bool hasTitle;
        CardGeometry::Bands bands;
    };
    // Content gets what is left after the top band and a fixed 28: 276 - 54 - 28 = 194. The header
    // appears from a height of 200 with or without a title; 199.9 falls just short, and there only
    // a title earns a band, the 22 high one. At 40 the sum is 40 - 22 - 28 = -10, which must come
    // out as 0.
    const QList<Case> cases{
        {{276, 276}, false, {TopBand::header, 54, 194}},
        {{276, 276}, true, {TopBand::header, 54, 194}},
        {{150, 150}, true, {TopBand::compactTitle, 22, 100}},
        {{150, 150}, false, {TopBand::none, 0, 122}},
        {{200, 200}, false, {TopBand::header, 54, 118}},
        {{199.9, 199.9}, false, {TopBand::none, 0, 171.9}},
        {{40, 40}, true, {TopBand::compactTitle, 22, 0}}, // never negative
    };
    for (const Case& c : cases) {
        const CardGeometry::Bands bands = CardGeometry::bands(c.card, c.hasTitle);
        EXPECT_EQ(bands.top, c.bands.top) << c.card.height();
        EXPECT_DOUBLE_EQ(bands.topHeight, c.bands.topHeight);
        // Compared with a tolerance because 199.9 has no exact binary form, so the subtraction may
        // differ in the last digits.
        EXPECT_NEAR(bands.contentHeight, c.bands.contentHeight, 1e-9) << c.card.height();
    }
    // The three inputs hit the lower bound, the range between and the upper bound: 20 is raised to
    // 28, 100 gives 45, and 500 is held at 72.
    EXPECT_EQ(CardGeometry::fileIconSide(20), 28);
    EXPECT_EQ(CardGeometry::fileIconSide(100), 45);
    EXPECT_EQ(CardGeometry::fileIconSide(500), 72);
}

TEST(CardTextsTest, DetailLines)
{
    ClipItem text = makeClip(ClipKind::text, QStringLiteral("hello"));
    text.textLength = 12345;
    // No textLength is set, so the count falls back on the preview. The accented letter makes it
    // six bytes in UTF-8 but still five characters.
    ClipItem untold = makeClip(ClipKind::richText, QStringLiteral("héllo"));
    ClipItem link = makeClip(ClipKind::link, QStringLiteral("https://example.com/a%20b?q=1"));
    ClipItem notURL = makeClip(ClipKind::link, QStringLiteral("not a url at all"));
    ClipItem schemeless = makeClip(ClipKind::link, QStringLiteral("example.com/page"));
    ClipItem colour = makeClip(ClipKind::color, QStringLiteral("#FF0000"));
    ClipItem sized = makeClip(ClipKind::image, QString());
    sized.imageWidth = 1920;
    sized.imageHeight = 1080;
    ClipItem unsized = makeClip(ClipKind::image, QString());
    // Without a width and height the line shows the byte size, in decimal units: 2400000 / 1000000
    // gives 2.4 MB.
    unsized.byteSize = 2400000;
    // The blank line and the trailing newline must not count as files, so five newline-separated
    // pieces give three.
    ClipItem files = makeClip(ClipKind::file, QStringLiteral("a.txt\n\nb.txt\nc.txt\n"));
    ClipItem single = makeClip(ClipKind::file, QStringLiteral("a.txt"));
    ClipItem counted = makeClip(ClipKind::file, QStringLiteral("a.txt"));
    // A stored count wins over the preview, which here names a single file while the answer must
    // be 10000.
    counted.textLength = 10000;

    const QList<std::pair<ClipItem, QString>> cases{
        {text, QStringLiteral("12345 characters")},
        {untold, QStringLiteral("5 characters")},
        {link, QStringLiteral("HTTPS")},
        {notURL, QStringLiteral("URL")},
        {schemeless, QStringLiteral("URL")},
        {colour, QStringLiteral("Color")},
        {sized, QStringLiteral("1920 × 1080")},
        {unsized, QStringLiteral("2.4 MB")},
        {files, QStringLiteral("3 files")},
        {counted, QStringLiteral("10000 files")},
    };
    for (const auto& [item, expected] : cases)
        EXPECT_EQ(CardTexts::detailText(item), expected) << item.previewText.toStdString();

    EXPECT_EQ(CardTexts::linkHost(link.previewText), QStringLiteral("example.com"));
    EXPECT_EQ(CardTexts::linkHost(notURL.previewText), notURL.previewText);
    EXPECT_EQ(CardTexts::byteCount(512), QStringLiteral("512 bytes"));
    EXPECT_EQ(CardTexts::byteCount(18200), QStringLiteral("18 KB"));
}

TEST(CardTextsTest, FileNamesAccessibilityAndAges)
{
    EXPECT_EQ(CardTexts::namesLine(CardTexts::fileNames(QStringLiteral("one.txt"))),
              QStringLiteral("one.txt"));
    // Five names go in and three come out: the line stops after the third and does not mark the
    // rest.
    EXPECT_EQ(CardTexts::namesLine(CardTexts::fileNames(QStringLiteral("a\nb\nc\nd\ne"))),
              QStringLiteral("a, b, c"));

    // The label joins title, preview and app name with commas. Without a title the kind's name
    // comes first, and the preview is cut to 200 of its 300 characters.
    ClipItem item = makeClip(ClipKind::text, QString(300, QLatin1Char('x')));
    EXPECT_EQ(CardTexts::accessibilityLabel(item), QStringLiteral("Text, ") + QString(200, QLatin1Char('x')));
    item.title = QStringLiteral("Greeting");
    item.sourceAppName = QStringLiteral("Editor");
    item.previewText = QStringLiteral("hi");
    EXPECT_EQ(CardTexts::accessibilityLabel(item), QStringLiteral("Greeting, hi, Editor"));
    ClipItem image = makeClip(ClipKind::image, QString());
    // An empty preview is replaced by the kind's name, hence the word twice.
    EXPECT_EQ(CardTexts::accessibilityLabel(image), QStringLiteral("Image, Image"));
    // A name is one line, whatever the copy held.
    const struct {
        ClipKind kind;
        const char* preview;
        const char* name;
    } oneLine[] = {
        {ClipKind::file, "/home/a/one.txt\n/home/a/two.txt\n/home/a/three.txt\n",
         "File, /home/a/one.txt, /home/a/two.txt, /home/a/three.txt"},
        {ClipKind::text, "first line\r\n\tsecond\u2028third", "Text, first line second third"},
    };
    for (const auto& c : oneLine) {
        ClipItem clip = makeClip(c.kind, QString::fromUtf8(c.preview));
        if (c.kind == ClipKind::file)
            clip.textLength = 3;
        // A run of line breaks and tabs shrinks to one space, and U+2028 counts as a break too.
        // For files each break becomes a comma, with none left after the last name.
        EXPECT_EQ(CardTexts::accessibilityLabel(clip), QString::fromUtf8(c.name));
    }

    // One instant serves as both the base of each age and the reference, so 59 and 60 seconds stay
    // on their own sides of the minute.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Ages round down to the largest whole unit: 3599 seconds is 59m and 8 days is 1w. The
    // negative entry is a clip dated an hour ahead, which reads as "now".
    const QList<std::pair<qint64, QString>> ages{
        {-3600, QStringLiteral("now")},      {0, QStringLiteral("now")},
        {59, QStringLiteral("now")},         {60, QStringLiteral("1m")},
        {3599, QStringLiteral("59m")},       {3600 * 3, QStringLiteral("3h")},
        {86400 * 2, QStringLiteral("2d")},   {86400 * 8, QStringLiteral("1w")},
        {86400 * 400, QStringLiteral("1y")},
    };
    for (const auto& [seconds, text] : ages)
        EXPECT_EQ(CardTexts::shortAge(now.addSecs(-seconds), now), text) << seconds;
    EXPECT_EQ(CardTexts::relativeDate(now.addSecs(-3 * 3600), now), QStringLiteral("3 hours ago"));
    EXPECT_EQ(CardTexts::relativeDate(now.addSecs(-86400 - 60), now), QStringLiteral("yesterday"));
}

TEST(ClipCardPainterTest, HostileItemsPaintAndLongTextIsCutBeforeLayout)
{
    TableResources resources;
    QString combining;
    // Each round adds one letter with two combining marks, so 2000 visible characters take 6000
    // code units.
    for (int i = 0; i < 2000; ++i)
        combining += QStringLiteral("e\u0301\u0308");
    QStringList tenThousandFiles;
    for (int i = 0; i < 10000; ++i)
        tenThousandFiles.append(QStringLiteral("/home/u/file-%1.dat").arg(i));

    ClipItem megabyte = makeClip(ClipKind::text, QString(1024 * 1024, QLatin1Char('w')));
    ClipItem manyLines = makeClip(ClipKind::text, QStringLiteral("line\n").repeated(100000));
    ClipItem empty = makeClip(ClipKind::text, QString());
    ClipItem rtl = makeClip(ClipKind::text, QStringLiteral("שלום עולם مرحبا بالعالم ").repeated(50));
    ClipItem marks = makeClip(ClipKind::text, combining);
    ClipItem files = makeClip(ClipKind::file, tenThousandFiles.join(QLatin1Char('\n')));
    ClipItem vanished = makeClip(ClipKind::image, QString());
    // No thumbnail is stored under this hash, so the lookup returns nullopt and the card has to be
    // painted without its picture.
    vanished.thumbnailHash = QStringLiteral("gone");
    ClipItem alpha = makeClip(ClipKind::color, QStringLiteral("#FF000080"));
    ClipItem noIcon = makeClip(ClipKind::link, QStringLiteral("https://example.com"));
    noIcon.sourceAppBundleID = QStringLiteral("no.such.app");
    noIcon.title = QString(5000, QChar(0x05D0));
    ClipItem badColour = makeClip(ClipKind::color, QStringLiteral("rgb(nonsense)"));

    // The sizes cover cards below and above the 200 height where the header starts, so the titled
    // clip meets both the compact band and the header.
    for (const QSizeF& size : {QSizeF(100, 100), QSizeF(276, 276), QSizeF(340, 700)}) {
        for (const ClipItem& item :
             {megabyte, manyLines, empty, rtl, marks, files, vanished, alpha, noIcon, badColour}) {
            const QImage image = paint(item, size, resources, {3, true, 2});
            EXPECT_FALSE(image.isNull());
        }
    }
    // The first text is one endless line and meets the character limit; the second has 100000
    // short lines and meets the line limit.
    EXPECT_LE(ClipCardPainter::previewPrefix(megabyte.previewText).size(),
              ClipCardPainter::maxPreviewCharacters);
    EXPECT_LE(ClipCardPainter::previewPrefix(manyLines.previewText).count(QLatin1Char('\n')),
              ClipCardPainter::maxPreviewLines);
    // A cut never splits a character outside the Basic Multilingual Plane.
    const QString emoji = QStringLiteral("a") + QString::fromUtf8("😀").repeated(5000);
    const QString cut = ClipCardPainter::previewPrefix(emoji);
    EXPECT_FALSE(cut.back().isHighSurrogate());
}

TEST(ClipCardPainterTest, SelectionSwatchAndThumbnailShowInThePixels)
{
    TableResources resources;
    const QSizeF size(276, 276);
    const QColor accent = QApplication::palette().color(QPalette::Highlight);

    // The spaces and the newline around the value must be ignored for the swatch to come out pure
    // green.
    ClipItem colour = makeClip(ClipKind::color, QStringLiteral(" #00FF00 \n"));
    const QImage plain = paint(colour, size, resources);
    const QImage selected = paint(colour, size, resources, {1, true, std::nullopt});
    // The swatch in the middle of the preview area holds the colour.
    EXPECT_EQ(plain.pixelColor(20 + 138, 20 + 54 + 60), QColor(0, 255, 0));
    // The selection ring is drawn in the accent colour inside the card's edge.
    EXPECT_EQ(selected.pixelColor(20 + 138, 20 + 276 - 2), accent);
    EXPECT_NE(plain.pixelColor(20 + 138, 20 + 276 - 2), accent);

    ClipItem image = makeClip(ClipKind::image, QString());
    image.thumbnailHash = QStringLiteral("h");
    const QImage loading = paint(image, size, resources);
    // The 4:3 shape tells filling from fitting. Fitted into 276 by 194 it would be about 259 wide,
    // leaving some 8 pixels bare on each side, and the check 3 pixels from the edge would fail.
    QImage thumbnail(40, 30, QImage::Format_RGB32);
    thumbnail.fill(Qt::blue);
    resources.thumbnails.insert(QStringLiteral("h"), thumbnail);
    const QImage loaded = paint(image, size, resources);
    EXPECT_NE(loading.pixelColor(20 + 138, 20 + 140), QColor(Qt::blue));
    EXPECT_EQ(loaded.pixelColor(20 + 138, 20 + 140), QColor(Qt::blue));
    // Filled, so it reaches the sides of the card.
    EXPECT_EQ(loaded.pixelColor(20 + 3, 20 + 140), QColor(Qt::blue));

    // The header band carries the tint on tall cards; short cards without title have none.
    EXPECT_EQ(loaded.pixelColor(20 + 138, 20 + 4), resources.tintColour);
    // At 150 high and untitled the card has no top band, so the spot that held the tint above now
    // belongs to the content.
    const QImage shortCard = paint(image, QSizeF(150, 150), resources);
    EXPECT_NE(shortCard.pixelColor(20 + 75, 20 + 4), resources.tintColour);
}
