// Random feeds through the update feed's parser and the signature-file reader: a feed that parses only
// ever offers plain versions with https pages, and sizes stay within their bounds.
#include "FuzzSupport.h"

#include "VelmorUpdates/UpdateFeed.h"
#include "VelmorUpdates/UpdateSignature.h"

using namespace Velmor;

// The same bytes go to both readers, independently of each other. Declining the input is a valid
// answer for either; the checks apply to what was accepted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PellorinFuzz::ensureApplication();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<UpdateFeed> feed = UpdateFeed::parse(bytes);
    if (feed) {
        if (feed->releases.size() > UpdateFeed::maximumReleases)
            PellorinFuzz::fail("more releases than the bound");
        for (const UpdateFeed::Release& release : feed->releases) {
            if (!UpdateFeed::isPlainVersion(release.version))
                PellorinFuzz::fail("a release with a version that is not plain");
            if (release.page.scheme() != QLatin1String("https") || release.page.host().isEmpty())
                PellorinFuzz::fail("a release whose page is not https");
            if (release.notes.size() > UpdateFeed::maximumNotesLength)
                PellorinFuzz::fail("notes beyond their bound");
        }
        // Neighbours are compared in pairs, starting at index 1, so a list of none or one passes.
        // Equal versions may stand next to each other, because only a negative comparison counts
        // as out of order.
        const QList<UpdateFeed::Release> newer = feed->newerThan(QStringLiteral("1.0"));
        for (qsizetype i = 1; i < newer.size(); ++i) {
            if (UpdateFeed::compareVersions(newer[i - 1].version, newer[i].version) < 0)
                PellorinFuzz::fail("newer releases out of order");
        }
    }
    // This runs even when the bytes were no feed. An absent signature is fine, while one that is
    // returned must hold 64 bytes.
    if (const auto signature = UpdateSignature::signature(bytes); signature && signature->size() != 64)
        PellorinFuzz::fail("a signature of the wrong size");
    return 0;
}
