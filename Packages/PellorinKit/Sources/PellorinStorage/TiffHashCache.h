#pragma once

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

namespace Pellorin {

// Maps the digest of a clip's raw TIFF bytes to the content hash its item received, so a re-copied
// TIFF image is recognised before it is converted and classified again. In memory only, guarded by
// its own lock, which is held for one lookup or one insertion and never across other work. Bounded by
// emptying it before an insertion when it holds more than 64 entries.
class TiffHashCache {
public:
    static constexpr int emptyAbove = 64;

    std::optional<QString> lookup(const QString& tiffDigest) const;
    void insert(const QString& tiffDigest, const QString& contentHash);
    void remove(const QString& tiffDigest);
    int count() const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, QString> m_map;
};

} // namespace Pellorin
