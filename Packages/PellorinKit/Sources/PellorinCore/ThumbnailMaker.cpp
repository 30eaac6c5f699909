#include "PellorinCore/ThumbnailMaker.h"

#include "PellorinCore/Log.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Pellorin::ThumbnailMaker {

namespace {

// The limit is process-wide in Qt; it is set once, before the first image is read here.
void applyAllocationLimit()
{
    static const bool applied = [] {
        QImageReader::setAllocationLimit(imageAllocationLimitMiB);
        return true;
    }();
    Q_UNUSED(applied);
}

// A reader over the bytes, which it shares rather than copies; the format is told by the content.
class Source {
public:
    explicit Source(const QByteArray& data)
    {
        applyAllocationLimit();
        m_buffer.setData(data);
        m_buffer.open(QIODevice::ReadOnly);
        m_reader.setDevice(&m_buffer);
        m_reader.setDecideFormatFromContent(true);
    }

    QImageReader& reader() { return m_reader; }
    bool isImage() { return !m_buffer.data().isEmpty() && m_reader.canRead(); }

private:
    QBuffer m_buffer;
    QImageReader m_reader;
};

std::optional<QByteArray> encode(const QImage& image, const char* format)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return std::nullopt;
    buffer.close();
    return bytes;
}

// Decoders that scale while decoding (JPEG at 1/8) would otherwise still allocate hundreds of megabytes
// for a few bytes of header declaring a gigantic picture; the full size must fit the allocation limit too.
bool isDecodableSize(QSize size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    constexpr qint64 bytesPerPixel = 4;
    const qint64 bytes = qint64(size.width()) * qint64(size.height()) * bytesPerPixel;
    return bytes <= qint64(imageAllocationLimitMiB) * 1024 * 1024;
}

QSize boundedSize(QSize size, int maxPixelSize)
{
    const int longer = std::max(size.width(), size.height());
    if (longer <= maxPixelSize)
        return size;
    const double factor = static_cast<double>(maxPixelSize) / longer;
    return QSize(std::clamp(static_cast<int>(std::lround(size.width() * factor)), 1, maxPixelSize),
                 std::clamp(static_cast<int>(std::lround(size.height() * factor)), 1, maxPixelSize));
}

// The first image, decoded whole and turned upright: a converted image must look as the original did.
// Its header must state a size within the allocation limit, as for a thumbnail.
std::optional<QByteArray> convert(const QByteArray& data, const char* format)
{
    Source source(data);
    if (!source.isImage() || !isDecodableSize(source.reader().size()))
        return std::nullopt;
    source.reader().setAutoTransform(true);
    QImage image;
    if (!source.reader().read(&image))
        return std::nullopt;
    return encode(image, format);
}

} // namespace

std::optional<Result> thumbnail(const QByteArray& data, int maxPixelSize)
{
    if (maxPixelSize <= 0)
        return std::nullopt;
    Source source(data);
    if (!source.isImage())
        return std::nullopt;
    QImageReader& reader = source.reader();

    // The full size comes from the header, never from decoding the whole image.
    const QSize pixelSize = reader.size();
    if (!isDecodableSize(pixelSize))
        return std::nullopt;
    const bool quarterTurn = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const qint64 width = quarterTurn ? pixelSize.height() : pixelSize.width();
    const qint64 height = quarterTurn ? pixelSize.width() : pixelSize.height();

    // Formats that can decode at reduced resolution (JPEG) do so; the others are scaled after decoding.
    const QSize scaled = boundedSize(pixelSize, maxPixelSize);
    reader.setAutoTransform(true);
    if (scaled != pixelSize)
        reader.setScaledSize(scaled);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    if (std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    std::optional<QByteArray> png = encode(image, "png");
    if (!png)
        return std::nullopt;
    return Result{std::move(*png), width, height};
}

std::optional<QByteArray> convertToPNG(const QByteArray& data)
{
    return convert(data, "png");
}

std::optional<QByteArray> convertToTIFF(const QByteArray& data)
{
    return convert(data, "tiff");
}

std::optional<QByteArray> pngData(const QImage& image)
{
    return encode(image, "png");
}

bool checkImageFormatSupport()
{
    applyAllocationLimit();
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    QStringList missing;
    if (!readable.contains("tiff"))
        missing.append(QStringLiteral("TIFF reading"));
    if (!writable.contains("tiff"))
        missing.append(QStringLiteral("TIFF writing"));
    if (!readable.contains("jpeg"))
        missing.append(QStringLiteral("JPEG reading"));
    if (missing.isEmpty())
        return true;
    PellorinLog::storage().error(
        QStringLiteral("Image format support missing (%1): install the Qt image-formats plugins "
                       "(qt6-image-formats-plugins); TIFF images stay unconverted and pastes offer no TIFF")
            .arg(missing.join(QStringLiteral(", "))));
    return false;
}

} // namespace Pellorin::ThumbnailMaker
