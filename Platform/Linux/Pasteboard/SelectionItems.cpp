#include "Platform/Linux/Pasteboard/SelectionItems.h"

#include "Platform/Pasteboard/PasteboardItemDataProvider.h"

#include <algorithm>

namespace Platform::SelectionItems {

namespace {

// Serves the plain text of an owner that offers it only in UTF-16: the owner's bytes, through the
// provider that fetches them, converted to the UTF-8 every text is kept in.
class Utf16Text : public PasteboardItemDataProvider {
public:
    explicit Utf16Text(std::shared_ptr<PasteboardItemDataProvider> fetching)
        : m_fetching(std::move(fetching))
    {
    }

    void provideData(Pasteboard& pasteboard, PasteboardItem& item, const QString& type) override
    {
        PasteboardItem raw; // on no pasteboard: its data is only what the provider sets
        m_fetching->provideData(pasteboard, raw, type);
        if (const std::optional<QByteArray> bytes = raw.data(type))
            item.setData(PasteboardTypeTable::utf8FromUtf16(*bytes), type);
    }
    // The fetching provider serves the item's other types too and is told on its own.
    void finishedWithDataProvider(Pasteboard&) override {}

private:
    std::shared_ptr<PasteboardItemDataProvider> m_fetching;
};

} // namespace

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
    const std::shared_ptr<PasteboardItemDataProvider> utf16Text =
        PasteboardTypeTable::isUtf16Target(targets.value(PasteboardTypeTable::plainText))
            ? std::make_shared<Utf16Text>(provider)
            : nullptr;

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
        item->setDataProvider(
            source.type == PasteboardTypeTable::plainText && utf16Text ? utf16Text : provider, {source.type});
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
