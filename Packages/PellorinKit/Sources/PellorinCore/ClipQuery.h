#pragma once

#include "PellorinCore/ClipKind.h"

#include <QHashFunctions>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace Pellorin {

// Which items a history list wants; the store runs it once or as an observation.
struct ClipQuery {
    QString searchText;                       // as typed; the store searches trimmedSearch()
    std::optional<QUuid> pinboardID;          // absent: the whole history
    QSet<ClipKind> kinds;                     // empty: every kind
    std::optional<QString> sourceAppBundleID; // absent: any application
    qint64 limit = 0;

    ClipQuery() = default;
    ClipQuery(QString searchText, std::optional<QUuid> pinboardID, QSet<ClipKind> kinds,
              std::optional<QString> sourceAppBundleID, qint64 limit);
    // Both optional fields absent.
    ClipQuery(QString searchText, QSet<ClipKind> kinds, qint64 limit);

    bool operator==(const ClipQuery&) const = default;

    // searchText without leading and trailing Unicode white space and line breaks.
    QString trimmedSearch() const;
};

size_t qHash(const ClipQuery& query, size_t seed = 0) noexcept;

} // namespace Pellorin
