#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace Pellorin {

// The in-memory snapshot of one copied clip: its flavors in the order the reader found them, where it
// came from and when. Has no equality; its flavors do.
struct CapturedClip {
    struct Flavor {
        QString type;
        QByteArray data;
        qint64 entryIndex = 0;
        bool operator==(const Flavor&) const = default;
    };

    QList<Flavor> flavors;
    std::optional<QString> sourceAppBundleID;
    std::optional<QString> sourceAppName;
    QDateTime capturedAt;

    CapturedClip() = default;
    CapturedClip(QList<Flavor> flavors, QDateTime capturedAt, std::optional<QString> sourceAppBundleID = {},
                 std::optional<QString> sourceAppName = {});

    // The bytes of the first flavor of that type, whatever its entry index.
    std::optional<QByteArray> data(const QString& type) const;
    bool hasType(const QString& type) const;
    qint64 totalSize() const;
};

inline size_t qHash(const CapturedClip::Flavor& flavor, size_t seed = 0) noexcept
{
    return qHashMulti(seed, flavor.type, flavor.data, flavor.entryIndex);
}

} // namespace Pellorin
