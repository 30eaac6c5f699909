#pragma once

#include <QString>

namespace Velmor {

// Version numbers of the release notes: dot-separated numbers, compared piece by piece.
namespace Version {

enum class Order { ascending, same, descending };

// Every dot-separated piece is non-empty and made of numeric characters only (any script).
bool isVersion(const QString& text);
// Pieces that are not plain signed ASCII numbers, or overflow 64 bits, count as 0; missing pieces too.
Order compare(const QString& lhs, const QString& rhs);

} // namespace Version

} // namespace Velmor
