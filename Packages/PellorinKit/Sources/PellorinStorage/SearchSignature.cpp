#include "PellorinStorage/SearchSignature.h"

#include "PellorinCore/Utf8CodePoints.h"

#include <QString>

namespace Pellorin::SearchSignature {

namespace {

// Past the 26 letters and 10 digits: the other characters of ASCII share a few bits, those beyond it the
// rest. Apart, a term of another script is not let through by the signs every link or color holds.
constexpr int firstSign = 36;
constexpr int signBits = 7;
constexpr int firstBeyondAscii = firstSign + signBits;
constexpr int bitsBeyondAscii = 63 - firstBeyondAscii;

// Spread by a multiplier so that neighbouring characters fall on different bits.
int spread(char32_t c, int bits)
{
    return int((quint64(c) * 2654435761u >> 8) % quint64(bits));
}

qint64 bitOf(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return qint64(1) << (c - U'a');
    if (c >= U'0' && c <= U'9')
        return qint64(1) << (26 + (c - U'0'));
    if (c < 0x80)
        return qint64(1) << (firstSign + spread(c, signBits));
    return qint64(1) << (firstBeyondAscii + spread(c, bitsBeyondAscii));
}

} // namespace

qint64 ofLowered(std::string_view text)
{
    qint64 bits = 0;
    const bool known = forEachCodePoint(text, [&](char32_t c) {
        // A character this Unicode does not know yet may be given a lower case by a later one, which the
        // texts' test would then find where this signature has no bit for it.
        if (c >= 0x80 && QChar::category(c) == QChar::Other_NotAssigned)
            return false;
        // No term holds white space, which every text does.
        if (QChar::isSpace(c))
            return true;
        bits |= bitOf(c);
        // The long s is its own lower case, and the index folds it to s (see ofLongTerms).
        if (c == 0x17F)
            bits |= bitOf(U's');
        return true;
    });
    return known ? bits : unknown;
}

qint64 ofTerms(const QStringList& terms)
{
    // A term holding a character not assigned yet asks for every bit, which only the signatures of texts
    // holding such characters have: nothing lowers to one, so a text holding the term holds it itself.
    qint64 bits = 0;
    for (const QString& term : terms)
        bits |= ofLowered(term.toStdString());
    return bits;
}

qint64 ofLongTerms(const QStringList& terms)
{
    qint64 bits = 0;
    for (const QString& term : terms) {
        for (const QChar c : term) {
            if (c.unicode() < 0x80)
                bits |= bitOf(c.toLower().unicode());
        }
    }
    return bits;
}

} // namespace Pellorin::SearchSignature
