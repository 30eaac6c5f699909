/*
 * Builds pinboard values, fills in a missing zone name and turns a pinboard into JSON or a hash.
 * The constructor and toJson() both write the id in upper case without braces, so a default zone
 * name ends in the same text as the exported id.
 */
#include "PellorinCore/Pinboard.h"

#include <QHashFunctions>

namespace Pellorin {

Pinboard::Pinboard(QUuid id, QString name, QString colorHex, std::optional<QString> icon, QString sortKey,
                   std::optional<QString> zoneName, bool isShared, QDateTime createdAt, QDateTime modifiedAt,
                   QString deviceID, std::optional<QDateTime> deletedAt)
    : id(id)
    , name(std::move(name))
    , colorHex(std::move(colorHex))
    , icon(std::move(icon))
    , sortKey(std::move(sortKey))
    , zoneName(zoneName ? std::move(*zoneName) : defaultZoneName(id))
    , isShared(isShared)
    , createdAt(std::move(createdAt))
    , modifiedAt(std::move(modifiedAt))
    , deviceID(std::move(deviceID))
    , deletedAt(std::move(deletedAt))
{
}

const QStringList& Pinboard::palette()
{
    static const QStringList colors{
        QStringLiteral("#FF3B30"), QStringLiteral("#FF9500"), QStringLiteral("#FFCC00"),
        QStringLiteral("#34C759"), QStringLiteral("#00C7BE"), QStringLiteral("#007AFF"),
        QStringLiteral("#5856D6"), QStringLiteral("#AF52DE"), QStringLiteral("#FF2D55"),
        QStringLiteral("#8E8E93"),
    };
    return colors;
}

QString Pinboard::defaultZoneName(const QUuid& id)
{
    return QStringLiteral("pinboard-") + id.toString(QUuid::WithoutBraces).toUpper();
}

// Optional fields that are absent leave out their key instead of writing null. Times are converted
// to UTC first, so 14:00 at +02:00 is written as 12:00 with milliseconds and a Z.
QJsonObject Pinboard::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("colorHex"), colorHex);
    if (icon)
        o.insert(QStringLiteral("icon"), *icon);
    o.insert(QStringLiteral("sortKey"), sortKey);
    o.insert(QStringLiteral("zoneName"), zoneName);
    o.insert(QStringLiteral("isShared"), isShared);
    o.insert(QStringLiteral("createdAt"), createdAt.toUTC().toString(Qt::ISODateWithMs));
    o.insert(QStringLiteral("modifiedAt"), modifiedAt.toUTC().toString(Qt::ISODateWithMs));
    o.insert(QStringLiteral("deviceID"), deviceID);
    if (deletedAt)
        o.insert(QStringLiteral("deletedAt"), deletedAt->toUTC().toString(Qt::ISODateWithMs));
    return o;
}

// Covers only some of the fields that operator== compares: equal pinboards still hash alike, while
// two that differ only in icon collide and are told apart by equality.
size_t qHash(const Pinboard& p, size_t seed) noexcept
{
    return qHashMulti(seed, p.id, p.name, p.colorHex, p.sortKey, p.modifiedAt);
}

} // namespace Pellorin
