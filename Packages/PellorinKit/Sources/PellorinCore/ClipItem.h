#pragma once

#include "PellorinCore/ClipKind.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace Pellorin {

// One entry of the history. A plain value: equal when all 18 fields are equal.
struct ClipItem {
    QUuid id;
    ClipKind kind = ClipKind::text;
    std::optional<QString> title;
    QString previewText;
    std::optional<qint64> textLength;
    QString contentHash;
    qint64 byteSize = 0;
    std::optional<QString> sourceAppBundleID;
    std::optional<QString> sourceAppName;
    std::optional<QString> thumbnailHash;
    std::optional<qint64> imageWidth;
    std::optional<qint64> imageHeight;
    QDateTime createdAt;
    QDateTime modifiedAt;
    QDateTime lastUsedAt;
    qint64 useCount = 1;
    QString deviceID;
    std::optional<QDateTime> deletedAt;

    bool operator==(const ClipItem&) const = default;

    bool isTextLike() const { return ClipKinds::isTextLike(kind); }
    // The title when it holds a character, else the first non-empty line of the preview, trimmed of
    // blanks and tabs at both ends.
    QString displayTitle() const;
    // The encoded form: the field names in declaration order, absent fields left out.
    QJsonObject toJson() const;
};

size_t qHash(const ClipItem& item, size_t seed = 0) noexcept;

} // namespace Pellorin
