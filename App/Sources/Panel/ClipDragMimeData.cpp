/*
 * Offers the dragged entries under a few MIME types and builds the bytes for a type when a target
 * asks for it. The constructor derives the type list from the kinds of entries, without reading
 * data. retrieveData() then picks the builder for the requested type, and that walks the entries
 * in drag order and has their providers read, convert or write a file. An offered type can
 * therefore still come back empty if the read fails.
 */
#include "Panel/ClipDragMimeData.h"

#include "Panel/PinboardDrop.h"

namespace Pellorin {

namespace {

const QString plainTextType = QStringLiteral("text/plain");
const QString uriListType = QStringLiteral("text/uri-list");
const QString pngType = QStringLiteral("image/png");

// Both text kinds count as text; what remains is an image.
bool isText(const ClipDataProvider& provider)
{
    return provider.content().kind != ClipDataProvider::Content::Kind::image;
}

} // namespace

ClipDragMimeData::ClipDragMimeData(QList<Entry> entries, QByteArray itemReference)
    : m_entries(std::move(entries))
    , m_itemReference(std::move(itemReference))
{
    // An image sets two flags, as it can be taken as a file or as PNG. A text, an image and a file
    // item together give text/plain, text/uri-list, image/png and then the item reference.
    bool hasText = false;
    bool hasFiles = false;
    bool hasImage = false;
    for (const Entry& entry : std::as_const(m_entries)) {
        if (entry.provider && isText(*entry.provider))
            hasText = true;
        else if (entry.provider)
            hasFiles = hasImage = true;
        if (!entry.fileURLs.isEmpty())
            hasFiles = true;
    }
    if (hasText)
        m_formats.append(plainTextType);
    if (hasFiles)
        m_formats.append(uriListType);
    if (hasImage)
        m_formats.append(pngType);
    // The reference travels only beside another type, so an object without entries offers nothing.
    if (!m_formats.isEmpty() && !m_itemReference.isEmpty())
        m_formats.append(PinboardDrop::itemReferenceType);
}

QStringList ClipDragMimeData::formats() const
{
    return m_formats;
}

bool ClipDragMimeData::hasFormat(const QString& mimeType) const
{
    return m_formats.contains(mimeType);
}

QVariant ClipDragMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    Q_UNUSED(type); // QMimeData converts the bytes to what the caller asked for
    // The spelling with a charset is answered although formats() does not list it; the text is
    // UTF-8 under both names.
    QByteArray bytes;
    if (mimeType == plainTextType || mimeType == QLatin1String("text/plain;charset=utf-8"))
        bytes = m_formats.contains(plainTextType) ? joinedText() : QByteArray();
    else if (mimeType == uriListType)
        bytes = m_formats.contains(uriListType) ? uriList() : QByteArray();
    else if (mimeType == pngType)
        bytes = m_formats.contains(pngType) ? firstImageAsPNG() : QByteArray();
    else if (mimeType == PinboardDrop::itemReferenceType && m_formats.contains(mimeType))
        bytes = m_itemReference;
    // An invalid variant tells the target there is no data, whether the type was not offered or
    // its read failed.
    if (bytes.isEmpty())
        return {};
    return bytes;
}

QByteArray ClipDragMimeData::joinedText() const
{
    // Several text items among images and files give their texts in drag order, one per line.
    QByteArray joined;
    // A flag rather than a test for empty `joined`, so that an empty text keeps its line: "", "b"
    // gives "\nb". An entry without data adds no separator: "a", absent, "b" gives "a\nb".
    bool first = true;
    for (const Entry& entry : m_entries) {
        if (!entry.provider || !isText(*entry.provider))
            continue;
        const std::optional<QByteArray> data = entry.provider->data();
        if (!data)
            continue;
        if (!first)
            joined.append('\n');
        joined.append(*data);
        first = false;
    }
    return joined;
}

QByteArray ClipDragMimeData::uriList() const
{
    QByteArray list;
    // The text/uri-list format ends each line with CR LF, the last included.
    const auto add = [&list](const QUrl& url) { list.append(url.toEncoded()).append("\r\n"); };
    for (const Entry& entry : m_entries) {
        if (entry.provider && !isText(*entry.provider)) {
            // The image's file is written here on the first request; later ones get the same path.
            // An image that cannot be written is left out of the list.
            if (const std::optional<QString> file = entry.provider->writeFile())
                add(QUrl::fromLocalFile(*file));
        }
        for (const QUrl& url : entry.fileURLs)
            add(url);
    }
    return list;
}

QByteArray ClipDragMimeData::firstImageAsPNG() const
{
    for (const Entry& entry : m_entries) {
        // The first image decides even if it fails: no later one takes its place, which matches
        // the one PNG that the drag prefetches.
        if (entry.provider && !isText(*entry.provider))
            return entry.provider->pngData().value_or(QByteArray());
    }
    return {};
}

} // namespace Pellorin
