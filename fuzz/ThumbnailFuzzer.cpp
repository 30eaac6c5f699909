// Random bytes as image data: every path of the thumbnail maker must answer or decline, within bounds.
#include "FuzzSupport.h"

#include "PellorinCore/ThumbnailMaker.h"

#include <QImage>

#include <algorithm>

using namespace Pellorin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PellorinFuzz::ensureApplication();
    if (size < 1)
        return 0;
    // The first byte picks the thumbnail size, the rest is the image.
    const int maxPixelSize = 1 + data[0] * 4;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    if (const std::optional<ThumbnailMaker::Result> result = ThumbnailMaker::thumbnail(bytes, maxPixelSize)) {
        const QImage thumbnail = QImage::fromData(result->pngData, "png");
        if (thumbnail.isNull())
            PellorinFuzz::fail("thumbnail is no PNG");
        if (std::max(thumbnail.width(), thumbnail.height()) > maxPixelSize)
            PellorinFuzz::fail("thumbnail larger than asked");
        if (result->originalWidth <= 0 || result->originalHeight <= 0)
            PellorinFuzz::fail("image without a size");
    }
    if (const std::optional<QByteArray> png = ThumbnailMaker::convertToPNG(bytes)) {
        if (QImage::fromData(*png, "png").isNull())
            PellorinFuzz::fail("conversion gave no PNG");
    }
    (void)ThumbnailMaker::convertToTIFF(bytes);
    return 0;
}
