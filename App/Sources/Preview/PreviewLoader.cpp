/*
 * Reads the parts of an item that its kind needs and shrinks them to what a preview can show. Each
 * store read has its own try block, so one that fails leaves its field unset and the others still
 * run. Texts are cut, pictures fitted to a box, and HTML is fetched only for rich text that was
 * not cut.
 */
#include "Preview/PreviewLoader.h"

#include "PellorinCore/PasteboardTypes.h"
#include "PellorinStorage/ClipReading.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>

namespace Pellorin::PreviewLoader {

QString cut(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // The limit counts UTF-16 units and leaves out the marker: 60001 units become 60000 plus 2.
    qsizetype end = limit;
    // Never half a surrogate pair at the cut.
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + cutMarker;
}

QImage decodeFitted(const QByteArray& data, const QSize& box)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && box.isValid() && (size.width() > box.width() || size.height() > box.height()))
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio));
    QImage image;
    if (!reader.read(&image))
        return {};
    // The size asked for above is the one before the automatic rotation, and some formats report
    // none. A 4000 by 3000 photo turned upright for an 800 by 600 box arrives as 600 by 800 and
    // becomes 450 by 600 here.
    if (box.isValid() && (image.width() > box.width() || image.height() > box.height()))
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

LoadedContent load(const ClipReading& store, ClipKind kind, const QUuid& id, const QSize& imageBox)
{
    LoadedContent content;
    switch (kind) {
    case ClipKind::text:
    case ClipKind::richText:
    case ClipKind::link:
    case ClipKind::color:
        try {
            if (const std::optional<QString> text = store.plainText(id))
                content.text = cut(*text);
        } catch (const std::exception&) {
        }
        break;
    case ClipKind::image:
        try {
            if (const auto representation = store.representation(id, PasteboardTypes::imagePreference()))
                content.imageData = representation->data;
        } catch (const std::exception&) {
        }
        if (content.imageData)
            content.image = decodeFitted(*content.imageData, imageBox);
        break;
    case ClipKind::file:
        try {
            for (const QUrl& url : store.fileURLs(id))
                content.filePaths.append(url.isLocalFile() ? url.toLocalFile() : url.path());
        } catch (const std::exception&) {
        }
        break;
    }
    // A cut text is never rendered rich: the whole rendering would be as slow as the text is long.
    const bool wasCut = content.text && content.text->size() > textLimit;
    // A cut text is at least 60001 units long with its marker, so its length alone gives it away.
    // If the plain text could not be read, the HTML is still tried.
    if (kind == ClipKind::richText && !wasCut) {
        try {
            if (const auto representation = store.representation(id, {PasteboardTypes::html});
                representation && representation->data.size() <= htmlLimit)
                content.html = QString::fromUtf8(representation->data);
        } catch (const std::exception&) {
        }
    }
    return content;
}

} // namespace Pellorin::PreviewLoader
