/*
 * Keeps one version string in QSettings and uses it as the lower bound when asking a changelog for
 * unseen releases.
 */
#include "VelmorChangelog/WhatsNewTracker.h"

#include "VelmorSystem/UserDefaults.h"

#include <QSettings>

namespace Velmor {

WhatsNewTracker WhatsNewTracker::standard()
{
    return WhatsNewTracker{std::shared_ptr<QSettings>(UserDefaults::open()), standardKey};
}

std::optional<QString> WhatsNewTracker::lastSeenVersion() const
{
    const QVariant value = defaults->value(key);
    // A missing key gives an invalid value, reported as no version and not as an empty one.
    if (!value.isValid() || !value.canConvert<QString>())
        return std::nullopt;
    return value.toString();
}

QList<Changelog::Release> WhatsNewTracker::pending(const Changelog& changelog, const QString& current) const
{
    const std::optional<QString> lastSeen = lastSeenVersion();
    if (!lastSeen)
        return {};
    return changelog.releasesAfter(*lastSeen, current);
}

void WhatsNewTracker::markSeen(const QString& version) const
{
    defaults->setValue(key, version);
    // Writes the record out at once, without waiting for QSettings to do it later.
    defaults->sync();
}

} // namespace Velmor
