// Random clips through the normaliser and the classifier, as the store's ingest runs them, checking what
// their callers rely on.
#include "FuzzSupport.h"

#include "PellorinCore/ClipClassifier.h"
#include "PellorinCore/ClipNormalizer.h"
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinCore/TextUtils.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QRegularExpression>

using namespace Pellorin;

namespace {

// Types are drawn from a fixed list, as random strings would hardly ever spell a name that the
// code under test branches on. The list mixes text, links, images and documents with the own
// marker and two names written out here.
const QList<QString>& flavorTypes()
{
    namespace T = PasteboardTypes;
    static const QList<QString> types{T::plainText,
                                      T::url,
                                      T::fileURL,
                                      T::html,
                                      T::rtf,
                                      T::rtfd,
                                      T::png,
                                      T::tiff,
                                      T::jpeg,
                                      T::heic,
                                      T::pdf,
                                      T::ownMarker,
                                      QStringLiteral("com.apple.pasteboard.promised-file-url"),
                                      QStringLiteral("org.example.private")};
    return types;
}

// Checks the normalised clip first, then the analysis made from it. No analysis is a valid answer,
// but not for a clip that still holds an image flavor.
void check(const CapturedClip& normalized, const std::optional<ClipAnalysis>& analysis)
{
    static const QRegularExpression hexDigest(QStringLiteral("^[0-9a-f]{64}$"));
    for (const CapturedClip::Flavor& flavor : normalized.flavors) {
        if (flavor.data.isEmpty() || flavor.data.size() > ClipNormalizer::maxFlavorSize)
            PellorinFuzz::fail("normalised flavor empty or over the limit");
        if (ClipNormalizer::droppedTypes().contains(flavor.type))
            PellorinFuzz::fail("dropped type survived");
    }
    if (!analysis) {
        for (const CapturedClip::Flavor& flavor : normalized.flavors) {
            if (PasteboardTypes::imageTypes().contains(flavor.type))
                PellorinFuzz::fail("a clip holding an image was found not worth storing");
        }
        // Must return here, as everything below dereferences the analysis.
        return;
    }
    if (!hexDigest.match(analysis->contentHash).hasMatch())
        PellorinFuzz::fail("content hash is not 64 lowercase hex digits");
    // Limits are counted in grapheme clusters and not in UTF-16 units: an "e" followed by a
    // combining accent is two units but one cluster.
    if (TextUtils::graphemeCount(analysis->previewText) > ClipClassifier::previewLimit)
        PellorinFuzz::fail("preview over its limit");
    if (analysis->kind == ClipKind::image && analysis->textLength)
        PellorinFuzz::fail("image with a text length");
    if (ClipKinds::isTextLike(analysis->kind)) {
        if (TextUtils::graphemeCount(analysis->searchText) > ClipClassifier::searchLimit)
            PellorinFuzz::fail("search text over its limit");
        // The text is worked out again from the same normalised clip, to compare the analysis
        // against it; a clip without text counts as empty, with a length of 0.
        const QString text = ClipClassifier::plainText(normalized).value_or(QString());
        // The length describes the whole text, so it can be larger than the cluster count of the
        // search text, which is cut at its own limit.
        if (!analysis->textLength || *analysis->textLength != TextUtils::graphemeCount(text))
            PellorinFuzz::fail("text length differs from the text's clusters");
        // Both shortened forms must be cut from the start of the text without altering it: the
        // preview begins the search text, and the search text begins the full text.
        if (!text.startsWith(analysis->searchText) || !analysis->searchText.startsWith(analysis->previewText))
            PellorinFuzz::fail("preview and search text are not prefixes of the text");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PellorinFuzz::ensureApplication();
    FuzzedDataProvider provider(data, size);
    // The order of the provider calls decides which input bytes feed which choice, so reordering
    // them changes what saved inputs mean.
    const bool plainTextOnly = provider.ConsumeBool();
    QList<CapturedClip::Flavor> flavors;
    // Zero is allowed and gives a clip with no flavors; the loop also ends early once the input is
    // used up.
    const int count = provider.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count && provider.remaining_bytes() > 0; ++i) {
        const QString type =
            flavorTypes()[provider.ConsumeIntegralInRange<qsizetype>(0, flavorTypes().size() - 1)];
        // The small range makes it likely that several flavors share an entry.
        const qint64 entryIndex = provider.ConsumeIntegralInRange<qint64>(0, 3);
        // Earlier flavors take at most 4096 bytes so that some input is left for the rest; the
        // last one takes everything that remains and can therefore be larger.
        const std::string bytes = i + 1 == count ? provider.ConsumeRemainingBytesAsString()
                                                 : provider.ConsumeRandomLengthString(4096);
        // The size is passed along with the pointer, so zero bytes inside the data are kept.
        flavors.append({type, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), entryIndex});
    }
    const CapturedClip normalized = ClipNormalizer::normalize(CapturedClip(flavors, {}), plainTextOnly);
    const std::optional<ClipAnalysis> analysis = ClipClassifier::analyse(normalized);
    check(normalized, analysis);
    if (const std::optional<QString> text = ClipClassifier::plainText(normalized))
        (void)ClipClassifier::colorComponents(*text);
    return 0;
}
