#include "Platform/X11/Pasteboard/X11PasteboardItems.h"

#include "Platform/Pasteboard/PasteboardItemDataProvider.h"

#include <algorithm>

namespace Platform::X11PasteboardItems {

QList<PasteboardItemPtr> fromSources(Pasteboard& pasteboard,
                                     const QList<X11PasteboardTypes::ReadSource>& sources,
                                     const QSet<QString>& refusedTypes, const Fetch& fetch,
                                     const MakeProvider& makeProvider)
{
    const bool refused = std::any_of(sources.begin(), sources.end(),
                                     [&](const auto& source) { return refusedTypes.contains(source.type); });

    // File copies: one item per file URI. The list is fetched now, since it decides the item count.
    QList<QByteArray> fileUris;
    std::optional<QByteArray> firstOtherUri;
    for (const auto& source : sources) {
        if (refused || source.type != X11PasteboardTypes::fileURL)
            continue;
        if (const std::optional<QByteArray> body = fetch(source.target)) {
            const QList<QByteArray> uris = source.target == "x-special/gnome-copied-files"
                                               ? X11PasteboardTypes::parseGnomeCopiedFiles(*body)
                                               : X11PasteboardTypes::parseUriList(*body);
            for (const QByteArray& uri : uris) {
                if (X11PasteboardTypes::isFileUri(uri))
                    fileUris.append(uri);
                else if (!firstOtherUri)
                    firstOtherUri = uri;
            }
        }
    }
    const bool offersUrl = std::any_of(sources.begin(), sources.end(),
                                       [](const auto& s) { return s.type == X11PasteboardTypes::url; });

    QHash<QString, QByteArray> targets;
    for (const auto& source : sources)
        targets.insert(source.type, source.target);
    const std::shared_ptr<PasteboardItemDataProvider> provider = makeProvider(targets);

    // The first item keeps the offer's order; file data is known already, the rest is fetched on request.
    auto item = std::make_shared<PasteboardItem>();
    for (const auto& source : sources) {
        if (source.type == X11PasteboardTypes::fileURL && !refused) {
            if (!fileUris.isEmpty())
                item->setData(fileUris.first(), source.type);
            // A link list without files still names a URL; it is kept as one when nothing else does.
            else if (firstOtherUri && !offersUrl)
                item->setData(*firstOtherUri, X11PasteboardTypes::url);
            continue;
        }
        item->setDataProvider(provider, {source.type});
    }
    item->attach(&pasteboard);

    QList<PasteboardItemPtr> result{item};
    for (qsizetype k = 1; k < fileUris.size(); ++k) {
        auto fileItem = std::make_shared<PasteboardItem>();
        fileItem->setData(fileUris[k], X11PasteboardTypes::fileURL);
        fileItem->attach(&pasteboard);
        result.append(fileItem);
    }
    return result;
}

} // namespace Platform::X11PasteboardItems
