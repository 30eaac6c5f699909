/*
 * Makes encoded pictures without touching the disk: Qt's image writer saves into a buffer over a
 * byte array, and that array is the result.
 */
#include "TestSupport/TestImages.h"

#include <QBuffer>

namespace PellorinTest {

QByteArray encodedImage(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray plainImage(int width, int height, const QColor& fill, const char* format, QImage::Format pixels)
{
    QImage image(width, height, pixels);
    image.fill(fill);
    return encodedImage(image, format);
}

} // namespace PellorinTest
