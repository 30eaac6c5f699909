/*
 * Turns the dragged items into the one data object that the drag carries. mimeData() gives
 * text-like items a single provider that joins them, while a mixed selection gets one entry per
 * item that has something to offer. Just the image types and file lists are read from the store on
 * the calling thread; contents are left to the providers, the first of which are told to prefetch.
 * A store error while looking up an item drops that item, not the drag.
 */
#include "Panel/ClipDrag.h"

#include "Panel/ClipDragMimeData.h"
#include "Panel/DragFiles.h"
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinStorage/ClipReading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace Pellorin::ClipDrag {

QByteArray encodeItemReference(const QList<QUuid>& ids)
{
    QJsonArray array;
    for (const QUuid& id : ids)
        array.append(id.toString(QUuid::WithoutBraces).toUpper());
    return QJsonDocument(QJsonObject{{QStringLiteral("ids"), array}}).toJson(QJsonDocument::Compact);
}

namespace {

using Content = ClipDataProvider::Content;

// The order of imagePreference() decides, not the order in which the item lists its types: the
// first preferred type the item has wins.
std::optional<QString> preferredImageType(const ClipReading& store, const QUuid& id)
{
    QStringList types;
    try {
        types = store.representationTypes(id);
    } catch (const std::exception&) {
        return std::nullopt; // counts as an image without any type to offer
    }
    for (const QString& type : PasteboardTypes::imagePreference()) {
        if (types.contains(type))
            return type;
    }
    return std::nullopt;
}

// An error gives an empty list, which mimeData() treats like an item without files: no entry.
QList<QUrl> fileURLs(const ClipReading& store, const QUuid& id)
{
    try {
        return store.fileURLs(id);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

std::unique_ptr<ClipDragMimeData> mimeData(const QList<ClipItem>& items,
                                           const std::shared_ptr<ClipReading>& store)
{
    if (items.isEmpty() || !store)
        return nullptr;
    // Clears leftovers of earlier drags once per drag, before this one can write files of its own.
    DragFiles::removeStale();
    QList<QUuid> ids;
    for (const ClipItem& item : items)
        ids.append(item.id);

    QList<ClipDragMimeData::Entry> entries;
    int prefetched = 0;
    bool pngPrefetched = false;
    // The limit counts providers, not items, so file entries use none of it. Of ten images, the
    // first eight prefetch, the first of them also as PNG, and the last two read on request. An
    // image that follows eight texts is not prefetched at all.
    const auto addProvider = [&](Content content) {
        auto provider = std::make_shared<ClipDataProvider>(store, std::move(content));
        if (prefetched < prefetchLimit) {
            ++prefetched;
            // Only the first image is offered as PNG as well.
            const bool alsoPNG = !pngPrefetched && provider->content().kind == Content::Kind::image;
            pngPrefetched = pngPrefetched || alsoPNG;
            provider->prefetch(alsoPNG);
        }
        entries.append({std::move(provider), {}});
    };

    if (std::all_of(items.cbegin(), items.cend(), [](const ClipItem& item) { return item.isTextLike(); })) {
        addProvider({Content::Kind::joinedText, ids, {}, {}});
    } else {
        // Counts just the images that have a type to offer, for the fallback file name: if the
        // second of three has none, the others are numbered 1 and 2.
        int imageNumber = 0;
        for (const ClipItem& item : items) {
            if (item.kind == ClipKind::image) {
                const std::optional<QString> type = preferredImageType(*store, item.id);
                if (!type)
                    continue;
                ++imageNumber;
                addProvider(
                    {Content::Kind::image, {item.id}, *type, DragFiles::fileName(item, *type, imageNumber)});
            } else if (item.kind == ClipKind::file) {
                const QList<QUrl> urls = fileURLs(*store, item.id);
                if (!urls.isEmpty())
                    entries.append({nullptr, urls});
            } else {
                addProvider({Content::Kind::text, {item.id}, {}, {}});
            }
        }
    }
    if (entries.isEmpty())
        return nullptr;
    // The references name all dragged items, including those that gave no entry.
    return std::make_unique<ClipDragMimeData>(std::move(entries), encodeItemReference(ids));
}

} // namespace Pellorin::ClipDrag
