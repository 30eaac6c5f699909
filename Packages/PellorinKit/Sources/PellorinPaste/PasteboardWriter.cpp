/*
 * Builds pasteboard items from stored representations or a text and writes them in place of the
 * pasteboard's contents. A write assembles its items first, then clears the pasteboard, replaces
 * the process-wide list of TIFF promises and hands the items over. That list holds the promises of
 * one write at a time, and a finished promise leaves it through release().
 */
#include "PellorinPaste/PasteboardWriter.h"

#include "PellorinCore/PasteboardTypes.h"
#include "PellorinPaste/TIFFPromise.h"
#include "Platform/Pasteboard/Pasteboard.h"
#include "Platform/Pasteboard/PasteboardItem.h"

#include <algorithm>
#include <map>

namespace Pellorin::PasteboardWriter {

namespace {

QList<std::shared_ptr<TIFFPromise>>& promises()
{
    static QList<std::shared_ptr<TIFFPromise>> list;
    return list;
}

struct Items {
    QList<Platform::PasteboardItemPtr> items;
    QList<std::shared_ptr<TIFFPromise>> promises;
};

Items makeItems(const Group& group, bool plainTextOnly)
{
    // Decided per group: one without plain text is written in full even when plainTextOnly is set.
    const bool plainMode =
        plainTextOnly && std::any_of(group.begin(), group.end(), [](const ClipRepresentation& r) {
            return r.type == PasteboardTypes::plainText;
        });

    // The map sorts the entries whatever their order in the group: entry indexes 2, 0, 2 give two
    // items, entry 0 first.
    std::map<qint64, QList<ClipRepresentation>> entries;
    for (const ClipRepresentation& representation : group)
        entries[representation.entryIndex].append(representation);

    Items result;
    for (auto& [entryIndex, representations] : entries) {
        auto item = std::make_shared<Platform::PasteboardItem>();
        // Representations with an equal sortIndex keep their order in the group, which also
        // settles which PNG counts as the first.
        std::stable_sort(representations.begin(), representations.end(),
                         [](const ClipRepresentation& a, const ClipRepresentation& b) {
                             return a.sortIndex < b.sortIndex;
                         });
        const ClipRepresentation* firstPNG = nullptr;
        bool hasTIFF = false;
        for (const ClipRepresentation& representation : representations) {
            if (representation.type == PasteboardTypes::png && !firstPNG)
                firstPNG = &representation;
            hasTIFF = hasTIFF || representation.type == PasteboardTypes::tiff;
            if (!plainMode || representation.type == PasteboardTypes::plainText)
                item->setData(representation.data, representation.type);
        }
        // A stored TIFF takes precedence over a promised one, and a promise is kept only when the
        // item accepts it as provider.
        if (!plainMode && firstPNG && !hasTIFF) {
            auto promise = std::make_shared<TIFFPromise>(firstPNG->data);
            if (item->setDataProvider(promise, {PasteboardTypes::tiff}))
                result.promises.append(promise);
        }
        item->setData({}, PasteboardTypes::ownMarker);
        result.items.append(item);
    }
    return result;
}

} // namespace

bool write(const Group& representations, bool plainTextOnly, Platform::Pasteboard& pasteboard)
{
    return write(QList<Group>{representations}, plainTextOnly, pasteboard);
}

bool write(const QList<Group>& groups, bool plainTextOnly, Platform::Pasteboard& pasteboard)
{
    Items all;
    for (const Group& group : groups) {
        Items made = makeItems(group, plainTextOnly);
        all.items.append(made.items);
        all.promises.append(made.promises);
    }
    if (all.items.isEmpty())
        return false;
    // The list is replaced after the clear, so the previous write's promises are still held while
    // the old contents go.
    pasteboard.clearContents();
    promises() = std::move(all.promises);
    return pasteboard.writeObjects(all.items);
}

bool writePlainText(const QString& text, Platform::Pasteboard& pasteboard)
{
    auto item = std::make_shared<Platform::PasteboardItem>();
    item->setString(text, PasteboardTypes::plainText);
    item->setData({}, PasteboardTypes::ownMarker);
    pasteboard.clearContents();
    // Plain text needs no promise, so the previous write's are dropped without replacement.
    promises().clear();
    return pasteboard.writeObjects({item});
}

const QList<std::shared_ptr<TIFFPromise>>& activePromises()
{
    return promises();
}

// Removes nothing when a newer write has already replaced the list that held the promise.
void release(const TIFFPromise& promise)
{
    promises().removeIf([&](const std::shared_ptr<TIFFPromise>& held) { return held.get() == &promise; });
}

} // namespace Pellorin::PasteboardWriter
