/*
 * Cuts a captured clip down to the flavors worth storing. It works on a copy and in a fixed order:
 * unwanted flavors go first, then the first TIFF is converted, and only then are the size limits
 * applied, for each flavor and then for the whole clip. The flavors that remain keep their order.
 */
#include "PellorinCore/ClipNormalizer.h"

#include "PellorinCore/PasteboardTypes.h"
#include "PellorinCore/ThumbnailMaker.h"

#include <algorithm>

namespace Pellorin::ClipNormalizer {

namespace {

using Flavor = CapturedClip::Flavor;

bool isOverSizeKeeper(const QString& type)
{
    return overSizeKeepers().contains(type);
}

void keepOnly(QList<Flavor>& flavors, auto&& keep)
{
    flavors.removeIf([&](const Flavor& flavor) { return !keep(flavor); });
}

// Deals with the first TIFF only; a PNG made from it takes over its place in the list and its
// entry index.
void convertFirstTiff(QList<Flavor>& flavors)
{
    const bool hasPNG = std::any_of(flavors.cbegin(), flavors.cend(),
                                    [](const Flavor& flavor) { return flavor.type == PasteboardTypes::png; });
    const auto tiff = std::find_if(flavors.begin(), flavors.end(),
                                   [](const Flavor& flavor) { return flavor.type == PasteboardTypes::tiff; });
    if (tiff == flavors.end())
        return;
    // The clip already has a PNG, so the TIFF is dropped without the cost of converting it.
    if (hasPNG) {
        flavors.erase(tiff);
        return;
    }
    // An image that cannot be converted stays TIFF rather than being lost.
    if (std::optional<QByteArray> png = ThumbnailMaker::convertToPNG(tiff->data))
        *tiff = Flavor{PasteboardTypes::png, std::move(*png), tiff->entryIndex};
}

} // namespace

const QList<QString>& overSizeKeepers()
{
    static const QList<QString> keepers{PasteboardTypes::plainText, PasteboardTypes::png,
                                        PasteboardTypes::jpeg, PasteboardTypes::fileURL,
                                        PasteboardTypes::url};
    return keepers;
}

const QList<QString>& droppedTypes()
{
    static const QList<QString> types{
        QStringLiteral("com.apple.pasteboard.promised-file-url"),
        QStringLiteral("com.apple.pasteboard.promised-file-content-type"),
        QStringLiteral("com.apple.pasteboard.promised-suggested-file-name"),
        PasteboardTypes::ownMarker,
    };
    return types;
}

CapturedClip normalize(const CapturedClip& clip, bool plainTextOnly)
{
    CapturedClip result = clip;
    QList<Flavor>& flavors = result.flavors;

    keepOnly(flavors, [](const Flavor& flavor) {
        return !flavor.data.isEmpty() && !droppedTypes().contains(flavor.type);
    });
    // Done before the conversion, so that no image is converted just to be thrown away.
    if (plainTextOnly) {
        keepOnly(flavors, [](const Flavor& flavor) {
            return flavor.type == PasteboardTypes::plainText || flavor.type == PasteboardTypes::fileURL;
        });
    }
    // Must come before the size limits, which then judge the PNG: a 40 MiB TIFF that shrinks to 5
    // MiB is kept.
    convertFirstTiff(flavors);
    keepOnly(flavors, [](const Flavor& flavor) { return flavor.data.size() <= maxFlavorSize; });
    // The total counts only what passed the limit above. Two flavors of exactly 30 MiB make 60 MiB
    // and pass untouched.
    if (result.totalSize() > maxClipSize)
        keepOnly(flavors, [](const Flavor& flavor) { return isOverSizeKeeper(flavor.type); });
    return result;
}

} // namespace Pellorin::ClipNormalizer
