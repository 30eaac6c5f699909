/*
 * Checks and orders dotted version texts. compare() turns both texts into lists of 64-bit numbers
 * and lets the first differing position decide, so 1.10 is above 1.9 and 1.2 equals 1.2.0. It
 * accepts text that isVersion() rejects.
 */
#include "VelmorChangelog/Version.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace Velmor::Version {

namespace {

qint64 pieceValue(QStringView piece)
{
    qsizetype at = 0;
    bool negative = false;
    if (!piece.isEmpty() && (piece[0] == u'+' || piece[0] == u'-')) {
        negative = piece[0] == u'-';
        at = 1;
    }
    if (at == piece.size())
        return 0;
    // The negative range reaches one further than the positive one.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    quint64 magnitude = 0;
    for (; at < piece.size(); ++at) {
        const char16_t c = piece[at].unicode();
        if (c < u'0' || c > u'9')
            return 0;
        const quint64 digit = c - u'0';
        // Tests before multiplying, so the magnitude cannot pass the limit. With
        // 922337203685477580 read so far, a positive piece may still end in 7, but an 8 makes it
        // 0.
        if (magnitude > (limit - digit) / 10)
            return 0;
        magnitude = magnitude * 10 + digit;
    }
    if (!negative)
        return qint64(magnitude);
    // The lowest value has no positive counterpart in qint64 and is returned directly.
    return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
}

QList<qint64> pieces(const QString& text)
{
    QList<qint64> values;
    // Empty parts are dropped, so "1..2" compares like "1.2".
    for (const QStringView piece : QStringView(text).split(u'.', Qt::SkipEmptyParts))
        values.append(pieceValue(piece));
    return values;
}

} // namespace

bool isVersion(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QString& piece : text.split(u'.', Qt::KeepEmptyParts)) {
        if (piece.isEmpty())
            return false;
        // Decoding to full code points lets digits outside the 16-bit range count too.
        for (const char32_t c : piece.toUcs4()) {
            if (!QChar::isNumber(c))
                return false;
        }
    }
    return true;
}

Order compare(const QString& lhs, const QString& rhs)
{
    const QList<qint64> a = pieces(lhs);
    const QList<qint64> b = pieces(rhs);
    const qsizetype count = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x < y ? Order::ascending : Order::descending;
    }
    return Order::same;
}

} // namespace Velmor::Version
