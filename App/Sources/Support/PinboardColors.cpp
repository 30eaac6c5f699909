/*
 * Works from hex strings and colours: colorName() looks a string up in a fixed table, color()
 * parses one through ClipClassifier, and swatch() paints a colour as a dot. Nothing is cached, so
 * a name follows the translation installed at the time of the call.
 */
#include "Support/PinboardColors.h"

#include "PellorinCore/ClipClassifier.h"

#include <QCoreApplication>
#include <QPainter>

#include <array>

namespace Pellorin::PinboardColors {

namespace {
struct Named {
    const char* hex;
    const char* name;
};
// The hex values must stay in upper case, because colorName() compares them with an upper-cased
// input. The names are only marked for translation here and translated at lookup.
constexpr std::array<Named, 10> names{{
    {"#FF3B30", QT_TRANSLATE_NOOP("Pinboard", "Red")},
    {"#FF9500", QT_TRANSLATE_NOOP("Pinboard", "Orange")},
    {"#FFCC00", QT_TRANSLATE_NOOP("Pinboard", "Yellow")},
    {"#34C759", QT_TRANSLATE_NOOP("Pinboard", "Green")},
    {"#00C7BE", QT_TRANSLATE_NOOP("Pinboard", "Teal")},
    {"#007AFF", QT_TRANSLATE_NOOP("Pinboard", "Blue")},
    {"#5856D6", QT_TRANSLATE_NOOP("Pinboard", "Indigo")},
    {"#AF52DE", QT_TRANSLATE_NOOP("Pinboard", "Purple")},
    {"#FF2D55", QT_TRANSLATE_NOOP("Pinboard", "Pink")},
    {"#8E8E93", QT_TRANSLATE_NOOP("Pinboard", "Gray")},
}};
} // namespace

QString colorName(const QString& hex)
{
    const QString upper = hex.toUpper();
    for (const Named& named : names) {
        if (upper == QLatin1String(named.hex))
            return QCoreApplication::translate("Pinboard", named.name);
    }
    return hex;
}

QColor color(const QString& hex)
{
    const std::optional<ClipClassifier::ColorComponents> parts = ClipClassifier::colorComponents(hex);
    if (!parts)
        return QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    // A component outside 0 to 1 moves to the nearer bound, so 1.2 becomes 1.
    const auto clamp = [](double value) { return static_cast<float>(std::clamp(value, 0.0, 1.0)); };
    return QColor::fromRgbF(clamp(parts->red), clamp(parts->green), clamp(parts->blue), clamp(parts->alpha));
}

QImage swatch(const QColor& fill, qreal devicePixelRatio)
{
    // A ratio of 1.5 gives 18 pixels; the lower bound of 1 keeps a tiny ratio from producing a
    // null image.
    const int pixels = qMax(1, qRound(12 * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Set before the painter opens, so that drawing uses 12 × 12 logical units and the circle
    // needs no scaling of its own.
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(1, 1, 10, 10));
    return image;
}

} // namespace Pellorin::PinboardColors
