#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace Pellorin {

// A named, coloured list of pinned items; its membership lives in the store.
struct Pinboard {
    QUuid id;
    QString name;
    QString colorHex;
    std::optional<QString> icon;
    QString sortKey;
    QString zoneName;
    bool isShared = false;
    QDateTime createdAt;
    QDateTime modifiedAt;
    QString deviceID;
    std::optional<QDateTime> deletedAt;

    Pinboard() = default;
    // A missing zone name becomes "pinboard-" and the upper-case form of the id.
    Pinboard(QUuid id, QString name, QString colorHex, std::optional<QString> icon, QString sortKey,
             std::optional<QString> zoneName, bool isShared, QDateTime createdAt, QDateTime modifiedAt,
             QString deviceID, std::optional<QDateTime> deletedAt);

    bool operator==(const Pinboard&) const = default;

    // The ten colours a new pinboard takes its colour from.
    static const QStringList& palette();
    static QString defaultZoneName(const QUuid& id);
    QJsonObject toJson() const;
};

size_t qHash(const Pinboard& pinboard, size_t seed = 0) noexcept;

} // namespace Pellorin
