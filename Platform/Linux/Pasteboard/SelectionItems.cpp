#include "Platform/Linux/Pasteboard/SelectionItems.h"

#include "Platform/Pasteboard/PasteboardItemDataProvider.h"

#include <algorithm>

namespace Platform::SelectionItems {

QList<PasteboardItemPtr> fromSources(Pasteboard& pasteboard,
                                     const QList<PasteboardTypeTable::ReadSource>& sources,
                                     const QSet<QString>& refusedTypes, const Fetch& fetch,
                                     const MakeProvider& makeProvider)
{
    const bool refused = std::any_of(sources.begin(), sources.end(),
                                     [&](const auto& source) { return refusedTypes.contains(source.type); });

    // File copies: one item per file URI. The list is fetched now, since it decides the item count.
    QList<QByteArray> fileUris;
    std::optional<QByteArray> firstOtherUri;
    for (const auto& source : sources) {
        if (refused || source.type != PasteboardTypeTable::fileURL)
            continue;
        if (const std::optional<QByteArray> body = fetch(source.target)) {
            const QList<QByteArray> uris = source.target == "x-special/gnome-copied-files"
                                               ? PasteboardTypeTable::parseGnomeCopiedFiles(*body)
                                               : PasteboardTypeTable::parseUriList(*body);
            for (const QByteArray& uri : uris) {
                if (PasteboardTypeTable::isFileUri(uri))
                    fileUris.append(uri);
                else if (!firstOtherUri)
                    firstOtherUri = uri;
            }
        }
    }
    const bool offersUrl = std::any_of(sources.begin(), sources.end(),
                                       [](const auto& s) { return s.type == PasteboardTypeTable::url; });

    QHash<QString, QByteArray> targets;
    for (const auto& source : sources)
        targets.insert(source.type, source.target);
    const std::shared_ptr<PasteboardItemDataProvider> provider = makeProvider(targets);

    // The first item keeps the offer's order; file data is known already, the rest is fetched on request.
    auto item = std::make_shared<PasteboardItem>();
    for (const auto& source : sources) {
        if (source.type == PasteboardTypeTable::fileURL && !refused) {
            if (!fileUris.isEmpty())
                item->setData(fileUris.first(), source.type);
            // A link list without files still names a URL; it is kept as one when nothing else does.
            else if (firstOtherUri && !offersUrl)
                item->setData(*firstOtherUri, PasteboardTypeTable::url);
            continue;
        }
        item->setDataProvider(provider, {source.type});
    }
    item->attach(&pasteboard);

    QList<PasteboardItemPtr> result{item};
    for (qsizetype k = 1; k < fileUris.size(); ++k) {
        auto fileItem = std::make_shared<PasteboardItem>();
        fileItem->setData(fileUris[k], PasteboardTypeTable::fileURL);
        fileItem->attach(&pasteboard);
        result.append(fileItem);
    }
    return result;
}

} // namespace Platform::SelectionItems
