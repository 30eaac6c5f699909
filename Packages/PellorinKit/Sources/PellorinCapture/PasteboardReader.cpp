#include "PellorinCapture/PasteboardReader.h"

#include "PellorinCapture/KeptFormats.h"
#include "PellorinCore/ClipNormalizer.h"
#include "PellorinCore/Log.h"
#include "Platform/SystemLog/LogFileWriter.h"
#include "PellorinCore/PasteboardTypes.h"
#include "Platform/Pasteboard/Pasteboard.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

namespace Pellorin::PasteboardReader {

namespace {

using Platform::PasteboardItemPtr;

// Whether the file the URL text names is an image, judged by its name's extension.
bool namesImageFile(const QByteArray& urlData)
{
    const QUrl url(QString::fromUtf8(urlData), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString extension = QFileInfo(url.path()).suffix();
    if (extension.isEmpty())
        return false;
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return false;
    const QStringList ancestors = type.allAncestors(); // one list: begin and end of two copies never meet
    return type.name().startsWith(QLatin1String("image/")) ||
           std::any_of(ancestors.begin(), ancestors.end(),
                       [](const QString& ancestor) { return ancestor.startsWith(QLatin1String("image/")); });
}

void addSingleImageFile(const PasteboardItemPtr& item, QList<CapturedClip::Flavor>& flavors)
{
    const QStringList types = item->types();
    if (types.contains(PasteboardTypes::finderIcon))
        return;
    const std::optional<QByteArray> urlData = item->data(PasteboardTypes::fileURL);
    if (!urlData || !namesImageFile(*urlData))
        return;
    for (const QString& preferred : PasteboardTypes::imagePreference()) {
        if (!types.contains(preferred))
            continue;
        // Only the most preferred type present is tried, even when it gives no data.
        if (const std::optional<QByteArray> image = item->data(preferred))
            flavors.append({preferred, *image, 0});
        return;
    }
}

QStringList chooseTypes(const QStringList& types, qsizetype* othersLeftOut)
{
    return KeptFormats::choose(types, othersLeftOut);
}

// The chosen types in the order they are fetched: what a copy too large for one read keeps comes first,
// so a read whose budget runs out leaves out the rest, never the text.
QStringList inReadOrder(const QStringList& chosen)
{
    QStringList ordered;
    for (const QString& keeper : ClipNormalizer::overSizeKeepers()) {
        if (chosen.contains(keeper))
            ordered.append(keeper);
    }
    for (const QString& type : chosen) {
        if (!ordered.contains(type))
            ordered.append(type);
    }
    return ordered;
}

} // namespace

QStringList typesToRead(const QStringList& types)
{
    return inReadOrder(KeptFormats::choose(types));
}

std::optional<CapturedClip> read(Platform::Pasteboard& pasteboard,
                                 const std::optional<QString>& sourceAppBundleID,
                                 const std::optional<QString>& sourceAppName, qint64 expectedChangeCount)
{
    const std::optional<QList<PasteboardItemPtr>> items = pasteboard.pasteboardItems();
    if (!items || items->isEmpty())
        return std::nullopt;

    QList<QStringList> itemTypes;
    QSet<QString> allTypes;
    for (const PasteboardItemPtr& item : *items) {
        itemTypes.append(item->types());
        for (const QString& type : itemTypes.last())
            allTypes.insert(type);
    }
    if (allTypes.contains(PasteboardTypes::ownMarker) ||
        allTypes.intersects(PasteboardTypes::concealedMarkers()))
        return std::nullopt;

    QList<CapturedClip::Flavor> flavors;
    QList<qsizetype> fileItems;
    for (qsizetype i = 0; i < items->size(); ++i) {
        if (itemTypes[i].contains(PasteboardTypes::fileURL))
            fileItems.append(i);
    }

    if (!fileItems.isEmpty()) {
        for (qsizetype k = 0; k < fileItems.size(); ++k) {
            // An item without URL data adds nothing but still takes its index.
            if (const std::optional<QByteArray> url = items->at(fileItems[k])->data(PasteboardTypes::fileURL))
                flavors.append({PasteboardTypes::fileURL, *url, k});
        }
        if (fileItems.size() == 1)
            addSingleImageFile(items->at(fileItems.first()), flavors);
    } else {
        // No item has a file URL here, so these are the first item's types less the left-out ones.
        const PasteboardItemPtr& first = items->first();
        qsizetype leftOut = 0;
        const QStringList wanted = chooseTypes(itemTypes.first(), &leftOut);
        if (leftOut > 0)
            Platform::LogFileWriter::write(
                PellorinLog::subsystem, PellorinLog::capture().category(), Platform::LogLevel::Default,
                // Counted among the formats read at all: where a copy offers more than are looked at,
                // the clipboard's own line tells how many it offered.
                QStringLiteral(
                    "Of the %1 formats of other programs looked at in a copy, the first %2 are kept")
                    .arg(maxOtherTypes + leftOut)
                    .arg(maxOtherTypes));
        QHash<QString, QByteArray> fetched;
        for (const QString& type : inReadOrder(wanted)) {
            if (const std::optional<QByteArray> bytes = first->data(type))
                fetched.insert(type, *bytes);
        }
        for (const QString& type : wanted) {
            const auto found = fetched.constFind(type);
            if (found != fetched.constEnd())
                flavors.append({type, *found, 0});
        }
    }

    if (flavors.isEmpty())
        return std::nullopt;
    if (pasteboard.changeCount() != expectedChangeCount)
        return std::nullopt;
    return CapturedClip(flavors, QDateTime::currentDateTime(), sourceAppBundleID, sourceAppName);
}

} // namespace Pellorin::PasteboardReader
