/*
 * Reduces an image to one background colour by voting. The image is drawn into a small square, and
 * its fairly opaque pixels are split into greys, which are counted and averaged, and coloured
 * ones, which go into twelve hue buckets weighted by saturation. The heaviest bucket gives the
 * colour if it outweighs a share of the greys; otherwise the greys give a blue-grey of matching
 * brightness. Both results are clamped to a narrow range of brightness.
 */
#include "Support/DominantColor.h"

#include <QPainter>

#include <algorithm>
#include <array>

namespace Pellorin {

namespace {
constexpr int sampleSide = 24;
constexpr int bucketCount = 12;
constexpr float minimumAlpha = 0.5f;
constexpr float greySaturation = 0.2f;
constexpr float greyBrightness = 0.15f;
constexpr float colouredShare = 0.08f;

struct Bucket {
    float weight = 0;
    float hue = 0;
    float saturation = 0;
    float brightness = 0;
};
} // namespace

std::optional<QColor> dominantColor(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QImage sample(sampleSide, sampleSide, QImage::Format_ARGB32);
    sample.fill(Qt::transparent);
    {
        QPainter painter(&sample);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, sampleSide, sampleSide), image);
    }

    std::array<Bucket, bucketCount> buckets{};
    int greyCount = 0;
    float greySum = 0;
    for (int x = 0; x < sampleSide; ++x) {
        for (int y = 0; y < sampleSide; ++y) {
            const QColor pixel = QColor::fromRgba(sample.pixel(x, y));
            if (pixel.alphaF() <= minimumAlpha)
                continue;
            const float saturation = pixel.hsvSaturationF();
            const float brightness = pixel.valueF();
            if (saturation < greySaturation || brightness < greyBrightness) {
                greySum += brightness;
                ++greyCount;
                continue;
            }
            // An achromatic pixel reports hue -1, which would give a negative index.
            const float hue = std::max(0.0f, pixel.hsvHueF());
            // Hue 0.55 gives 6.6 and so bucket 6; the upper bound keeps a hue of exactly 1.0 in
            // bucket 11.
            Bucket& bucket = buckets[std::min(static_cast<int>(hue * bucketCount), bucketCount - 1)];
            bucket.weight += saturation;
            bucket.hue += saturation * hue;
            bucket.saturation += saturation * saturation;
            bucket.brightness += saturation * brightness;
        }
    }

    // On equal weights the lower bucket wins: max_element keeps the first of equals.
    const Bucket& best = *std::max_element(
        buckets.begin(), buckets.end(), [](const Bucket& a, const Bucket& b) { return a.weight < b.weight; });
    // With 500 grey pixels the bucket must weigh more than 40, so 50 pixels of saturation 0.9 (45)
    // win. The strict comparison also rejects a weight of 0 when no pixel was counted, which keeps
    // the divisions below from dividing by zero.
    if (best.weight > colouredShare * greyCount) {
        float hue = best.hue / best.weight;
        // Yellows turn muddy under white text; they are pulled towards orange.
        if (hue >= 0.1f && hue <= 0.2f)
            hue = 0.085f;
        float saturation = best.saturation / best.weight;
        saturation = saturation <= 0.45f ? 0.45f : std::min(saturation, 0.8f);
        // A mean of 0.7 becomes 0.56 and stays; a mean of 1.0 becomes 0.8 and is cut to 0.62.
        float brightness = best.brightness / best.weight * 0.8f;
        brightness = brightness <= 0.4f ? 0.4f : std::min(brightness, 0.62f);
        return QColor::fromHsvF(hue, saturation, brightness, 1.0f);
    }
    if (greyCount > 0) {
        float brightness = greySum / greyCount * 0.7f;
        brightness = brightness <= 0.3f ? 0.3f : std::min(brightness, 0.45f);
        return QColor::fromHsvF(0.6f, 0.08f, brightness, 1.0f);
    }
    return QColor::fromHsvF(0.6f, 0.08f, 0.4f, 1.0f);
}

} // namespace Pellorin
