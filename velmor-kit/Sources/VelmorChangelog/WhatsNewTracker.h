#pragma once

#include "VelmorChangelog/Changelog.h"

#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace Velmor {

// Where the version whose release notes the user last saw is kept.
struct WhatsNewTracker {
    std::shared_ptr<QSettings> defaults;
    QString key;

    static inline const QString standardKey = QStringLiteral("velmorkit.whatsNew.lastSeenVersion");
    // The user's defaults under the standard key.
    static WhatsNewTracker standard();

    std::optional<QString> lastSeenVersion() const;
    // Releases after the last seen version up to `current`; none before a version was recorded.
    QList<Changelog::Release> pending(const Changelog& changelog, const QString& current) const;
    void markSeen(const QString& version) const;
};

} // namespace Velmor
