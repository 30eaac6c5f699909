#pragma once

#include <QString>

#include <optional>
#include <string_view>

namespace Pellorin {

// Text keys for user-ordered lists (pinboards, pinboard entries) that sort in plain byte order, so a
// new key fits between two neighbours without renumbering any other row. The keys are stored, so the
// way they are made must never change.
namespace FractionalIndex {

// The 62 digits in ASCII order: comparing keys as bytes compares them digit by digit.
inline constexpr std::string_view digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// A new key: the first of an empty list (both absent), before upper (lower absent), after lower (upper
// absent, or lower not less than upper), else strictly between them. Never ends in "0". Keys that this
// function did not make (characters outside the digits, a trailing "0") still give a key and never a
// failure, but the ordering promise holds only for keys it made. In particular no key fits between a
// lower key and the same key followed only by "0"s; the answer then sorts after the upper key.
QString between(const std::optional<QString>& lower, const std::optional<QString>& upper);

} // namespace FractionalIndex

} // namespace Pellorin
