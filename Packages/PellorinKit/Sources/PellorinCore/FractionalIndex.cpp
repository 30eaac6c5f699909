#include "PellorinCore/FractionalIndex.h"

#include <array>
#include <string>

namespace Pellorin::FractionalIndex {

namespace {

constexpr int base = static_cast<int>(digits.size());

constexpr std::array<int, 256> makeValues()
{
    std::array<int, 256> values{}; // a character outside the digits counts as 0
    for (int i = 0; i < base; ++i)
        values[static_cast<unsigned char>(digits[static_cast<size_t>(i)])] = i;
    return values;
}

constexpr std::array<int, 256> values = makeValues();

int valueOf(char c)
{
    return values[static_cast<unsigned char>(c)];
}

// The step behind between(), on UTF-8 bytes; without an upper bound (bounded false) b is unused.
std::string midpoint(std::string_view a, bool bounded, std::string_view b)
{
    // Each step either finishes the key or appends to it and shortens an input, so this ends after at
    // most |a| + |b| + 1 rounds; written as a loop so that a damaged, very long key cannot exhaust the
    // stack.
    std::string key;
    for (;;) {
        if (bounded && !b.empty()) {
            // Common prefix, where a runs on in "0"s past its end.
            size_t i = 0;
            while (i < b.size() && (i < a.size() ? a[i] : '0') == b[i])
                ++i;
            if (i > 0) {
                key.append(b.substr(0, i));
                a = i < a.size() ? a.substr(i) : std::string_view();
                b = b.substr(i); // empty, not absent, when nothing is left
                continue;
            }
        }

        const int lo = a.empty() ? 0 : valueOf(a.front());
        const int hi = (bounded && !b.empty()) ? valueOf(b.front()) : base;
        if (hi - lo < 2) {
            if (bounded && b.size() >= 2) {
                // b's first digit alone sorts after a and before b, of which it is a proper prefix.
                key.push_back(b.front());
                return key;
            }
            key.push_back(digits[static_cast<size_t>(lo)]);
            a = a.size() < 2 ? std::string_view() : a.substr(1);
            bounded = false;
            continue;
        }
        key.push_back(digits[static_cast<size_t>((lo + hi + 1) / 2)]);
        return key;
    }
}

} // namespace

QString between(const std::optional<QString>& lower, const std::optional<QString>& upper)
{
    const QByteArray lowerBytes = lower ? lower->toUtf8() : QByteArray();
    const QByteArray upperBytes = upper ? upper->toUtf8() : QByteArray();
    const std::string_view a(lowerBytes.constData(), static_cast<size_t>(lowerBytes.size()));
    const std::string_view b(upperBytes.constData(), static_cast<size_t>(upperBytes.size()));
    // Equal keys or keys in the wrong order: place the new one after the lower key.
    const bool bounded = upper && !(lower && !(a < b));
    return QString::fromUtf8(midpoint(a, bounded, b));
}

} // namespace Pellorin::FractionalIndex
