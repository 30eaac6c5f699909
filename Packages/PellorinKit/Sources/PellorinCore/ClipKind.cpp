/*
 * Converts kinds to and from their names. Both directions share the one table in rawValue, so a
 * new kind needs a case there and an entry in allCases.
 */
#include "PellorinCore/ClipKind.h"

namespace Pellorin::ClipKinds {

QString rawValue(ClipKind kind)
{
    switch (kind) {
    case ClipKind::text:
        return QStringLiteral("text");
    case ClipKind::richText:
        return QStringLiteral("richText");
    case ClipKind::link:
        return QStringLiteral("link");
    case ClipKind::color:
        return QStringLiteral("color");
    case ClipKind::image:
        return QStringLiteral("image");
    case ClipKind::file:
        return QStringLiteral("file");
    }
    // Reached only by a value outside the enumeration, for instance one cast from a number.
    return {};
}

std::optional<ClipKind> fromRawValue(const QString& name)
{
    for (ClipKind kind : allCases) {
        if (rawValue(kind) == name)
            return kind;
    }
    return std::nullopt;
}

bool isTextLike(ClipKind kind)
{
    return kind == ClipKind::text || kind == ClipKind::richText || kind == ClipKind::link ||
           kind == ClipKind::color;
}

} // namespace Pellorin::ClipKinds
