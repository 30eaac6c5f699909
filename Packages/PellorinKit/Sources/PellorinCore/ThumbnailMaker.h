#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace Pellorin::ThumbnailMaker {

// Largest decoded image any image reader may allocate, in mebibytes: about 67 megapixels of RGBA, more
// than an 8K screenshot or a 61-megapixel photo. A header that declares more is refused before decoding,
// and a few bytes of GIF whose frames grow far past their header cannot cost more than this.
inline constexpr int imageAllocationLimitMiB = 256;

struct Result {
    QByteArray pngData;
    // Size of the full image as displayed, that is after its orientation is applied.
    qint64 originalWidth = 0;
    qint64 originalHeight = 0;

    bool operator==(const Result&) const = default;
};

// An upright PNG thumbnail whose longer side is at most `maxPixelSize`, decoded at that resolution, with
// the full image's displayed size read from its header. Nothing for bytes that are no image.
std::optional<Result> thumbnail(const QByteArray& data, int maxPixelSize);

// The first image of the bytes (first page, first frame), upright, as PNG or TIFF.
std::optional<QByteArray> convertToPNG(const QByteArray& data);
std::optional<QByteArray> convertToTIFF(const QByteArray& data);

// An already decoded image as PNG.
std::optional<QByteArray> pngData(const QImage& image);

// Whether the image formats clips rely on (TIFF read and write, JPEG read) are available; logs one line
// naming what is missing otherwise. Call once at start.
bool checkImageFormatSupport();

} // namespace Pellorin::ThumbnailMaker
