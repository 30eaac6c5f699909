#include "PellorinStorage/SearchSignature.h"

#include "PellorinCore/Utf8CodePoints.h"

#include <QString>

namespace Pellorin::SearchSignature {

namespace {

constexpr int sharedBits = 27;

qint64 bitOf(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return qint64(1) << (c - U'a');
    if (c >= U'0' && c <= U'9')
        return qint64(1) << (26 + (c - U'0'));
    // Spread by a multiplier so that neighbouring characters of a script fall on different bits.
    return qint64(1) << (36 + int((quint64(c) * 2654435761u >> 8) % sharedBits));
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
