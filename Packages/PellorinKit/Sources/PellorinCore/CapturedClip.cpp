/*
 * Answers questions about a clip by scanning its flavors from the front, so where a type occurs
 * twice the earlier one wins.
 */
#include "PellorinCore/CapturedClip.h"

namespace Pellorin {

CapturedClip::CapturedClip(QList<Flavor> flavors, QDateTime capturedAt,
                           std::optional<QString> sourceAppBundleID, std::optional<QString> sourceAppName)
    : flavors(std::move(flavors))
    , sourceAppBundleID(std::move(sourceAppBundleID))
    , sourceAppName(std::move(sourceAppName))
    , capturedAt(std::move(capturedAt))
{
}

// A flavor that is there but empty gives empty bytes; only a missing type gives an absent value.
std::optional<QByteArray> CapturedClip::data(const QString& type) const
{
    for (const Flavor& flavor : flavors) {
        if (flavor.type == type)
            return flavor.data;
    }
    return std::nullopt;
}

bool CapturedClip::hasType(const QString& type) const
{
    for (const Flavor& flavor : flavors) {
        if (flavor.type == type)
            return true;
    }
    return false;
}

// Counts the data bytes alone, not the type names.
qint64 CapturedClip::totalSize() const
{
    qint64 total = 0;
    for (const Flavor& flavor : flavors)
        total += flavor.data.size();
    return total;
}

} // namespace Pellorin
