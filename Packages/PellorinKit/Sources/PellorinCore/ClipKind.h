#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

namespace Pellorin {

// The kind of a clip. The name is its stored and exchanged form (database column, content hash, query).
enum class ClipKind { text, richText, link, color, image, file };

namespace ClipKinds {
// The six kinds in declaration order; the panel's kind filter lists them in this order.
inline constexpr std::array<ClipKind, 6> allCases{ClipKind::text,  ClipKind::richText, ClipKind::link,
                                                  ClipKind::color, ClipKind::image,    ClipKind::file};

QString rawValue(ClipKind kind);
// The kind whose name equals the text exactly (case-sensitive); absent for any other text.
std::optional<ClipKind> fromRawValue(const QString& name);
// text, richText, link and color: items that can be joined into one text.
bool isTextLike(ClipKind kind);
} // namespace ClipKinds

inline size_t qHash(ClipKind kind, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(kind), seed);
}

} // namespace Pellorin
