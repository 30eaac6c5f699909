/*
 * Draws one card with a QPainter, from the shadow up to the selection badge.
 * ClipCardPainter::paint divides the card into a top band, a preview and a footer, and picks the
 * preview's helper by the item's kind; the helpers share the small drawing functions at the top.
 * Icons, thumbnails, tints and the current time come from CardResources, colours from the palette.
 * Two caches outlive a paint, one of laid-out texts and one of scaled thumbnails, so a card
 * painted again in the same size skips the costly work.
 */
#include "Panel/ClipCardPainter.h"

#include "Panel/CardGeometry.h"
#include "Panel/CardResources.h"
#include "Panel/CardTexts.h"
#include "PellorinCore/ClipClassifier.h"
#include "Support/ClipKindStyle.h"
#include "Support/SecondaryText.h"
#include "Support/Symbols.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QCache>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace Pellorin {

namespace {

using namespace CardGeometry;

QFont font(qreal size, QFont::Weight weight = QFont::Normal)
{
    QFont result;
    // Sizes are rounded to whole pixels, so 11.5 becomes 12 and 10.5 becomes 11. The floor of 1 is
    // needed because QFont refuses a pixel size of zero or less.
    result.setPixelSize(std::max(1, qRound(size)));
    result.setWeight(weight);
    return result;
}

QColor withAlpha(QColor colour, qreal alpha)
{
    // The factor multiplies the colour's own alpha, so a palette colour that is already
    // see-through becomes fainter still: 0.5 with a factor of 0.08 gives 0.04.
    colour.setAlphaF(static_cast<float>(colour.alphaF() * alpha));
    return colour;
}

QColor primary(const QPalette& palette, qreal alpha = 1.0)
{
    return withAlpha(palette.color(QPalette::Text), alpha);
}

QColor secondary(const QPalette& palette)
{
    return SecondaryText::colour(palette, QPalette::Text);
}

qreal dpr(const QPainter& painter)
{
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

void drawSymbol(QPainter& painter, const QString& symbol, const QRectF& rect, const QColor& colour)
{
    // The symbol is a square of the shorter side, centred in the rectangle. The pixmap is
    // requested with the device's pixel ratio so that it stays sharp on a scaled display.
    const int side = qRound(std::min(rect.width(), rect.height()));
    const QPixmap pixmap = Symbols::pixmap(symbol, side, colour, dpr(painter));
    if (pixmap.isNull())
        return;
    const QRectF target(rect.center() - QPointF(side / 2.0, side / 2.0), QSizeF(side, side));
    painter.drawPixmap(target.topLeft(), pixmap);
}

void drawIcon(QPainter& painter, const QIcon& icon, const QRectF& rect)
{
    icon.paint(&painter, rect.toAlignedRect(), Qt::AlignCenter);
}

// One line, elided where it does not fit.
void drawLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& lineFont,
              const QColor& colour, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
              Qt::TextElideMode elide = Qt::ElideRight)
{
    painter.setFont(lineFont);
    painter.setPen(colour);
    const QFontMetricsF metrics(lineFont);
    QString line = text;
    // A line feed becomes a space before measuring, so that the elided width is worked out for the
    // same single line that is drawn.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine,
                     metrics.elidedText(line, elide, rect.width()));
}

// A text laid out into lines once: shaping is the dearest part of painting a card, and the same cards
// are painted on every frame of a scroll.
struct LaidOutText {
    std::unique_ptr<QTextLayout> layout;
    int lines = 0;
    qreal height = 0;
};

QCache<QString, LaidOutText>& layoutCache()
{
    // Entries are inserted with the default cost of 1, so the limit means 600 layouts. QCache owns
    // them and deletes the least recently used ones when a new entry needs room.
    static QCache<QString, LaidOutText> cache(600);
    return cache;
}

// Wrapped lines from the top of rect, at most maxLines (0: as many as fit); answers the height used.
qreal drawWrapped(QPainter& painter, const QRectF& rect, const QString& text, const QFont& textFont,
                  const QColor& colour, int maxLines = 0, Qt::Alignment alignment = Qt::AlignLeft)
{
    if (rect.width() <= 0 || rect.height() <= 0 || text.isEmpty())
        return 0;
    // The key names what shapes the layout: text hash and length, font size and weight, the box in
    // quarter pixels, line limit and alignment. A width of 200.5 enters as 802. The colour is left
    // out because it is set as the pen at drawing time, so cards in different colours can share a
    // layout. Anything new that changes line breaks or positions must be added here.
    const QString key = QStringLiteral("%1:%2:%3:%4:%5:%6:%7:%8")
                            .arg(qHash(text))
                            .arg(text.size())
                            .arg(textFont.pixelSize())
                            .arg(textFont.weight())
                            .arg(qRound(rect.width() * 4))
                            .arg(qRound(rect.height() * 4))
                            .arg(maxLines)
                            .arg(int(alignment));
    LaidOutText* laid = layoutCache().object(key);
    if (!laid) {
        auto fresh = std::make_unique<LaidOutText>();
        // The layout breaks lines only at line separators, not at line feeds.
        QString lines = text;
        lines.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
        lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
        lines.replace(QLatin1Char('\r'), QChar::LineSeparator);
        fresh->layout = std::make_unique<QTextLayout>(lines, textFont);
        QTextOption option(alignment);
        // Words stay whole where they can, but a long run without spaces, such as a URL, is broken
        // anywhere instead of running out of the box.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        fresh->layout->setTextOption(option);
        // Keeps the shaped glyphs after endLayout; without it they could be worked out again at
        // each draw, and caching the layout would save little.
        fresh->layout->setCacheEnabled(true);
        fresh->layout->beginLayout();
        qreal y = 0;
        int count = 0;
        while (true) {
            if (maxLines > 0 && count >= maxLines)
                break;
            QTextLine line = fresh->layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(rect.width());
            // A line that would pass the bottom is dropped, with half a pixel of tolerance, but
            // the first line stays even when it is too tall. With lines of 15 in a height of 40,
            // two are kept and the third is refused, since 45 exceeds 40.5; the height answered is
            // 30. The refused line still exists in the layout, so drawing must stop at the stored
            // count.
            if (y + line.height() > rect.height() + 0.5 && count > 0)
                break;
            line.setPosition(QPointF(0, y));
            y += line.height();
            ++count;
            if (y >= rect.height())
                break;
        }
        fresh->layout->endLayout();
        fresh->lines = count;
        fresh->height = y;
        // The pointer is taken before ownership passes to the cache. It stays valid for the
        // drawing below because an entry of cost 1 fits the limit, and insert deletes a new entry
        // at once only if its cost exceeds the whole limit.
        laid = fresh.get();
        layoutCache().insert(key, fresh.release());
    }
    painter.setPen(colour);
    for (int i = 0; i < laid->lines; ++i)
        laid->layout->lineAt(i).draw(&painter, rect.topLeft());
    return laid->height;
}

QPainterPath rounded(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Thumbnails scaled to the card once, not on every frame: a smooth scale per card per frame would cost
// more than the rest of the card.
QCache<QString, QPixmap>& scaledCache()
{
    // The limit is in bytes, as drawImage gives width * height * 4 as the cost. A thumbnail of 480
    // x 360 device pixels costs 691200, so about 18 of that size fit.
    static QCache<QString, QPixmap> cache(12 * 1024 * 1024);
    return cache;
}

void drawImage(QPainter& painter, const QRectF& area, const QString& hash, const QImage& image, bool fill)
{
    if (image.isNull() || area.isEmpty())
        return;
    // Filling covers the whole area and lets the clip below cut the overhang; fitting shows the
    // whole image and may leave margins. A 400 x 200 image in a 200 x 200 area is drawn at 400 x
    // 200 when filling, with 100 cut from either side, and at 200 x 100 when fitting.
    const QSizeF size =
        QSizeF(image.size()).scaled(area.size(), fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF target(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
    const qreal ratio = dpr(painter);
    const QSize pixels = (size * ratio).toSize();
    // A very thin image can round to zero pixels in one direction, for instance 10000 x 1 fitted
    // into a width of 200, and there is then nothing to scale.
    if (pixels.isEmpty())
        return;
    // The size is in device pixels, so a move to a screen with another ratio gets its own pixmap.
    // The image's cacheKey keeps a different image under the same hash from being drawn with the
    // old pixels.
    const QString key = QStringLiteral("%1:%2x%3:%4")
                            .arg(hash)
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(image.cacheKey());
    QPixmap scaled;
    if (const QPixmap* kept = scaledCache().object(key)) {
        scaled = *kept;
    } else {
        // The target size already has the right proportions, so the aspect ratio is ignored here;
        // keeping it could make the result a pixel smaller than the key says.
        scaled = QPixmap::fromImage(image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        scaled.setDevicePixelRatio(ratio);
        // The cache gets its own QPixmap, which shares the pixels with the local one. Drawing uses
        // the local copy because insert deletes an entry larger than the whole limit at once, and
        // such an image must still appear.
        scaledCache().insert(key, new QPixmap(scaled), qsizetype(pixels.width()) * pixels.height() * 4);
    }
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.drawPixmap(target.topLeft(), scaled);
    painter.restore();
}

void paintThumbnail(QPainter& painter, const QRectF& area, const QString& hash, bool fill,
                    CardResources& resources, const QPalette& palette)
{
    // A filling thumbnail gets a faint ground first, which is what the area shows while there is
    // no image for the hash. A fitted one gets none, so its margins keep the card's background.
    if (fill)
        painter.fillRect(area, primary(palette, 0.04));
    if (const std::optional<QImage> image = resources.thumbnail(hash))
        drawImage(painter, area, hash, *image, fill);
}

void paintHeader(QPainter& painter, const QRectF& band, const ClipItem& item, const QColor& tint,
                 CardResources& resources)
{
    painter.fillRect(band, tint);
    // The text column is 17 + 2 + 14 = 33 high and stands beside an icon of 34. With an icon the
    // text ends 8 before it; without one it runs to the right inset.
    const QRectF inner = band.adjusted(12, 9, -12, -9);
    qreal textRight = inner.right();
    if (const std::optional<QIcon> icon = resources.appIcon(item.sourceAppBundleID)) {
        const QRectF iconRect(inner.right() - 34, inner.top(), 34, 34);
        drawIcon(painter, *icon, iconRect);
        textRight = iconRect.left() - 8;
    }
    const QRectF titleRect(inner.left(), inner.top(), textRight - inner.left(), 17);
    drawLine(painter, titleRect, CardTexts::headline(item), font(13, QFont::DemiBold), Qt::white);
    const QRectF ageRect(inner.left(), titleRect.bottom() + 2, titleRect.width(), 14);
    drawLine(painter, ageRect, CardTexts::relativeDate(item.lastUsedAt, resources.now()), font(11),
             withAlpha(Qt::white, 0.85));
}

void paintCompactTitle(QPainter& painter, const QRectF& band, const ClipItem& item, const QColor& tint)
{
    painter.fillRect(band, tint);
    // The title is dereferenced unchecked, so this may be called only for an item that has one;
    // paint passes hasTitle to the band layout that decides it.
    drawLine(painter, band.adjusted(10, 0, -10, 0), *item.title, font(11.5, QFont::DemiBold), Qt::white);
}

void paintTextPreview(QPainter& painter, const QRectF& area, const ClipItem& item, const QPalette& palette)
{
    // The text is shortened before layout, so a huge clip costs no more to hash and wrap than the
    // prefix limit allows.
    drawWrapped(painter, area.adjusted(10, 10, -10, -10), ClipCardPainter::previewPrefix(item.previewText),
                font(12), primary(palette));
}

void paintLinkPreview(QPainter& painter, const QRectF& area, const ClipItem& item, const QPalette& palette)
{
    const QRectF inner = area.adjusted(10, 10, -10, -10);
    drawSymbol(painter, QStringLiteral("link"), QRectF(inner.left(), inner.top(), 20, 20),
               secondary(palette));
    qreal y = inner.top() + 20 + 6;
    const QString text = ClipCardPainter::previewPrefix(item.previewText);
    // drawWrapped answers the height it used, so the full text follows directly below a host of
    // one or two lines. When the text has no host, linkHost answers the text itself and it appears
    // in both places. On a low card the remaining height can fall to zero or below, and
    // drawWrapped then draws nothing.
    y += drawWrapped(painter, QRectF(inner.left(), y, inner.width(), inner.bottom() - y),
                     CardTexts::linkHost(text), font(14, QFont::DemiBold), primary(palette), 2);
    y += 6;
    drawWrapped(painter, QRectF(inner.left(), y, inner.width(), inner.bottom() - y), text, font(11),
                palette.color(QPalette::Highlight), 6);
}

void paintColorPreview(QPainter& painter, const QRectF& area, const ClipItem& item, const QPalette& palette)
{
    const QRectF inner = area.adjusted(12, 12, -12, -12);
    const QFont textFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont mono = textFont;
    mono.setPixelSize(13);
    const qreal textHeight = QFontMetricsF(mono).height();
    // The swatch takes what the text line and the gap of 8 leave over, and its height stops at
    // zero on a very low card.
    const QRectF swatch(inner.left(), inner.top(), inner.width(),
                        std::max(0.0, inner.height() - textHeight - 8));
    // Medium grey stands in when the text cannot be read as a colour.
    QColor colour = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    if (const auto parts = ClipClassifier::colorComponents(item.previewText.trimmed())) {
        // Components are held to 0..1 because QColor rejects an alpha outside that range and
        // treats other values beyond it as extended colours.
        const auto unit = [](double value) { return static_cast<float>(std::clamp(value, 0.0, 1.0)); };
        colour =
            QColor::fromRgbF(unit(parts->red), unit(parts->green), unit(parts->blue), unit(parts->alpha));
    }
    if (colour.alpha() < 255) {
        // A checkerboard under a see-through colour shows that it is one.
        painter.save();
        painter.setClipPath(rounded(swatch, 10));
        const qreal cell = 8;
        // The column and row numbers of a cell are added, and even sums are painted: offset (0, 0)
        // gives 0 and is painted, (8, 0) gives 1 and is skipped, (8, 8) gives 2 and is painted.
        for (qreal y = swatch.top(); y < swatch.bottom(); y += cell)
            for (qreal x = swatch.left(); x < swatch.right(); x += cell)
                if (int((x - swatch.left()) / cell + (y - swatch.top()) / cell) % 2 == 0)
                    painter.fillRect(QRectF(x, y, cell, cell), primary(palette, 0.08));
        painter.restore();
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(rounded(swatch, 10));
    // The brush is cleared so that the outline does not fill the swatch a second time. The path is
    // inset by half the pen's width, which keeps the stroke inside the swatch; the radius shrinks
    // by the same 0.5.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(primary(palette, 0.10), 1));
    painter.drawPath(rounded(swatch.adjusted(0.5, 0.5, -0.5, -0.5), 9.5));
    drawLine(painter, QRectF(inner.left(), swatch.bottom() + 8, inner.width(), textHeight),
             CardTexts::colorText(item.previewText), mono, primary(palette), Qt::AlignCenter);
}

void paintImagePreview(QPainter& painter, const QRectF& area, const ClipItem& item, CardResources& resources,
                       const QPalette& palette)
{
    // An item with a hash never gets the photo symbol, even while its image is not there;
    // paintThumbnail's faint ground shows instead.
    if (item.thumbnailHash && !item.thumbnailHash->isEmpty()) {
        paintThumbnail(painter, area, *item.thumbnailHash, true, resources, palette);
        return;
    }
    drawSymbol(painter, QStringLiteral("photo"), QRectF(area.center() - QPointF(20, 20), QSizeF(40, 40)),
               secondary(palette));
}

void paintFilePreview(QPainter& painter, const QRectF& area, const ClipItem& item, CardResources& resources,
                      const QPalette& palette)
{
    // A list of ten thousand names: only the first few are ever shown.
    const QStringList names = CardTexts::fileNames(item.previewText.left(64 * 1024)).mid(0, 3);
    const QString line = CardTexts::namesLine(names);
    if (item.thumbnailHash && !item.thumbnailHash->isEmpty()) {
        const QFont nameFont = font(11.5, QFont::Medium);
        const qreal lineHeight = QFontMetricsF(nameFont).height();
        // The image gets the height left after 8 above, 6 between, the name's line and 4 below: an
        // area of 200 with a line of 14 leaves 168. The name is elided in the middle so that its
        // end, where the file extension stands, stays readable.
        const QRectF image(area.left() + 10, area.top() + 8, area.width() - 20,
                           std::max(0.0, area.height() - 8 - 6 - lineHeight - 4));
        paintThumbnail(painter, image, *item.thumbnailHash, false, resources, palette);
        drawLine(painter, QRectF(area.left() + 10, image.bottom() + 6, area.width() - 20, lineHeight), line,
                 nameFont, primary(palette), Qt::AlignCenter, Qt::ElideMiddle);
        return;
    }
    const qreal side = CardGeometry::fileIconSide(area.height());
    const int maxLines = area.height() > 150 ? 3 : 1;
    const QFont nameFont = font(12, QFont::Medium);
    const QFontMetricsF metrics(nameFont);
    const QRectF inner = area.adjusted(10, 10, -10, -10);
    // The group is 14 higher than one icon to hold the fan of up to three. With the first icon 13
    // below the group's top, the third starts 12 higher, at 1, and the first ends at side + 13, so
    // all stay inside.
    const qreal groupHeight = side + 14;
    // The names' height: what they take, up to their line limit.
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, inner.width(), 1000), Qt::AlignHCenter | Qt::TextWordWrap, line);
    const qreal textHeight = std::min(bounds.height(), metrics.lineSpacing() * maxLines);
    const qreal total = groupHeight + 6 + textHeight;
    // Icons and names are centred together as one block; if they are higher than the space, the
    // block starts at the top inset instead of moving up out of it.
    qreal top = inner.top() + std::max(0.0, (inner.height() - total) / 2);
    // Each further icon sits 10 right and 6 up of the one before, on top of it.
    const qreal left = inner.center().x() - side / 2;
    const qreal iconTop = top + 7 + 6;
    for (int i = 0; i < int(names.size()); ++i)
        drawIcon(painter, resources.fileIcon(names[i]), QRectF(left + 10 * i, iconTop - 6 * i, side, side));
    top += groupHeight + 6;
    painter.save();
    painter.setClipRect(QRectF(inner.left(), top, inner.width(), textHeight + 1), Qt::IntersectClip);
    // The extra pixel of height leaves room for small differences between the measured text height
    // and the laid-out lines, which could otherwise cost the last line.
    drawWrapped(painter, QRectF(inner.left(), top, inner.width(), textHeight + 1), line, nameFont,
                primary(palette), maxLines, Qt::AlignHCenter);
    painter.restore();
}

void paintFooter(QPainter& painter, const QRectF& band, const QSizeF& card, const ClipItem& item,
                 const ClipCardPainter::State& state, CardResources& resources, const QPalette& palette)
{
    // The shortcut badge is placed first, from the right, because its width decides how much room
    // the text has. An icon, when there is one, then moves the text's left edge by 14 + 5 = 19.
    const QRectF inner = band.adjusted(10, 0, -10, 0);
    qreal right = inner.right();
    if (state.shortcutNumber) {
        const QFont badgeFont = font(10.5, QFont::Medium);
        const QString text = QStringLiteral("Ctrl+%1").arg(*state.shortcutNumber);
        const QFontMetricsF metrics(badgeFont);
        const qreal width = metrics.horizontalAdvance(text) + 10;
        const qreal height = metrics.height() + 2;
        const QRectF badge(inner.right() - width, inner.center().y() - height / 2, width, height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(primary(palette, 0.07));
        painter.drawRoundedRect(badge, 4, 4);
        drawLine(painter, badge, text, badgeFont, secondary(palette), Qt::AlignCenter);
        right = badge.left() - 4;
    }
    qreal left = inner.left();
    QString text;
    // A tall card tells the item's size or type here; a lower one shows the application's icon and
    // the age, shortened to the form "5m" when the card is also narrow.
    if (card.height() >= tallCardHeight) {
        text = CardTexts::detailText(item);
    } else {
        if (const std::optional<QIcon> icon = resources.appIcon(item.sourceAppBundleID)) {
            drawIcon(painter, *icon, QRectF(left, inner.center().y() - 7, 14, 14));
            left += 14 + 5;
        }
        text = card.width() < wideCardWidth ? CardTexts::shortAge(item.lastUsedAt, resources.now())
                                            : CardTexts::relativeDate(item.lastUsedAt, resources.now());
    }
    // On a narrow card the badge and icon can use up the whole width, and the text is then left
    // out.
    if (right > left)
        drawLine(painter, QRectF(left, inner.top(), right - left, inner.height()), text, font(10.5),
                 secondary(palette));
}

void paintOrderBadge(QPainter& painter, const QRectF& card, qsizetype order, const QPalette& palette)
{
    QFont badgeFont = font(12, QFont::Bold);
    const QString text = QString::number(order);
    // One digit gives the minimum of 22, equal to the height, so the badge is a circle; longer
    // numbers widen it into a pill. The inner shape is inset by 1.5 with radius (22 - 3) / 2 =
    // 9.5, which leaves an even white rim.
    const qreal width = std::max(22.0, QFontMetricsF(badgeFont).horizontalAdvance(text) + 12);
    const QRectF badge(card.left() - 6, card.top() - 6, width, 22);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(badge, 11, 11);
    painter.setBrush(palette.color(QPalette::Highlight));
    painter.drawRoundedRect(badge.adjusted(1.5, 1.5, -1.5, -1.5), 9.5, 9.5);
    drawLine(painter, badge, text, badgeFont, Qt::white, Qt::AlignCenter);
}

void paintShadow(QPainter& painter, const QRectF& card, bool selected)
{
    // A few widening rings fading out stand in for a blur, which would cost a pass per card per frame.
    const qreal radius = selected ? 8 : 4;
    const qreal opacity = selected ? 0.22 : 0.10;
    const int rings = selected ? 4 : 3;
    painter.setBrush(Qt::NoBrush);
    // The rings are filled shapes laid over one another, so the darkness adds up towards the card
    // and is faintest where just the widest one reaches. Selected, there are four at 0.22 / 4 =
    // 0.055 each, growing by 1, 2, 3 and 4 on each side and lying 2 lower than the card.
    for (int i = rings; i >= 1; --i) {
        const qreal spread = radius * i / rings;
        QColor colour(0, 0, 0);
        colour.setAlphaF(static_cast<float>(opacity / rings));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPath(
            rounded(card.translated(0, 2).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
                    cornerRadius + spread / 2));
    }
}

} // namespace

void ClipCardPainter::paint(QPainter& painter, const QRectF& card, const ClipItem& item, const State& state,
                            CardResources& resources, const QPalette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The shadow lies partly outside the card, so it must come before the clip to the card's
    // shape, and before the background that covers its middle.
    paintShadow(painter, card, state.isSelected);

    const QPainterPath shape = rounded(card, cornerRadius);
    painter.save();
    // The rounded clip cuts the bands and thumbnails at the corners. Intersecting keeps the clip
    // the painter came with, so a partial repaint stays within its region.
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillRect(card, palette.color(QPalette::Base));

    const CardGeometry::Bands bands = CardGeometry::bands(card.size(), CardTexts::hasTitle(item));
    const QRectF top(card.left(), card.top(), card.width(), bands.topHeight);
    if (bands.top != TopBand::none) {
        const QColor tint = resources.tint(item.sourceAppBundleID, item.kind);
        if (bands.top == TopBand::header)
            paintHeader(painter, top, item, tint, resources);
        else
            paintCompactTitle(painter, top, item, tint);
    }

    // The preview starts where the top band ends. Its own clip keeps wrapped text and filling
    // images from running into the band above or the footer below.
    const QRectF preview(card.left(), top.bottom(), card.width(), bands.contentHeight);
    if (!preview.isEmpty()) {
        painter.save();
        painter.setClipRect(preview, Qt::IntersectClip);
        switch (item.kind) {
        case ClipKind::text:
        case ClipKind::richText:
            paintTextPreview(painter, preview, item, palette);
            break;
        case ClipKind::link:
            paintLinkPreview(painter, preview, item, palette);
            break;
        case ClipKind::color:
            paintColorPreview(painter, preview, item, palette);
            break;
        case ClipKind::image:
            paintImagePreview(painter, preview, item, resources, palette);
            break;
        case ClipKind::file:
            paintFilePreview(painter, preview, item, resources, palette);
            break;
        }
        painter.restore();
    }
    paintFooter(painter, QRectF(card.left(), card.bottom() - footerHeight, card.width(), footerHeight),
                card.size(), item, state, resources, palette);
    // Drops the rounded clip before the outline and the badge; the badge stands 6 out from the
    // card's corner and would be cut off otherwise.
    painter.restore();

    painter.setBrush(Qt::NoBrush);
    if (state.isSelected) {
        // The inset is half the pen's width, so the whole stroke of 3 stays within the card and
        // selecting it does not change its outer size.
        painter.setPen(QPen(palette.color(QPalette::Highlight), 3));
        painter.drawPath(rounded(card.adjusted(1.5, 1.5, -1.5, -1.5), cornerRadius - 1.5));
    } else {
        painter.setPen(QPen(primary(palette, 0.08), 1));
        painter.drawPath(rounded(card.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5));
    }
    if (state.selectionOrder)
        paintOrderBadge(painter, card, *state.selectionOrder, palette);
    painter.restore();
}

QString ClipCardPainter::previewPrefix(const QString& text)
{
    // Two limits apply, whichever is met first: a number of UTF-16 units and a number of lines.
    // The cut falls before the line feed that ends the last allowed line; if two lines were
    // allowed, "a\nb\nc" would give "a\nb".
    qsizetype end = std::min(text.size(), maxPreviewCharacters);
    qsizetype lines = 0;
    for (qsizetype i = 0; i < end; ++i) {
        if (text.at(i) == QLatin1Char('\n') && ++lines >= maxPreviewLines) {
            end = i;
            break;
        }
    }
    // Never end on half of a surrogate pair.
    if (end > 0 && end < text.size() && text.at(end - 1).isHighSurrogate())
        --end;
    // An uncut text is returned as it is, which shares its data instead of copying the characters.
    return end == text.size() ? text : text.left(end);
}

} // namespace Pellorin
