#include "PellorinCore/TextUtils.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <cstdint>

namespace Pellorin::TextUtils {

namespace {

// Replacement decoding for bytes that are not valid UTF-8. One U+FFFD per maximal subpart of an
// ill-formed sequence: a truncated but well-begun sequence is one error, not one per byte.
QString decodeReplacingMaximalSubparts(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            out.append(QChar(lead));
            ++i;
            continue;
        }
        int needed = 0;
        char32_t cp = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            cp = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            cp = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // beyond U+10FFFF
        } else {
            out.append(QChar::ReplacementCharacter);
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        int got = 0;
        while (got < needed && j < n) {
            const unsigned char c = p[j];
            if (c < low || c > high)
                break;
            cp = (cp << 6) | (c & 0x3F);
            low = 0x80;
            high = 0xBF;
            ++j;
            ++got;
        }
        if (got == needed) {
            const char32_t ucs4[1] = {cp};
            out.append(QString::fromUcs4(ucs4, 1));
        } else {
            out.append(QChar::ReplacementCharacter);
        }
        i = j;
    }
    return out;
}

bool isAscii(QChar c)
{
    return c.unicode() < 0x80;
}

// A boundary lies between two ASCII characters unless they are CR LF: no ASCII character extends,
// joins or prepends a cluster. Such a boundary also cuts every rule that looks further back (emoji ZWJ
// sequences, regional-indicator pairs), so the text between two of them can be segmented on its own.
bool isAsciiBoundary(QStringView text, qsizetype i)
{
    return isAscii(text[i - 1]) && isAscii(text[i]) && !(text[i - 1] == u'\r' && text[i] == u'\n');
}

// Qt's finder may report a boundary inside a surrogate pair when an emoji stands next to Thai text;
// cutting there would leave half a character behind, so such boundaries are not boundaries.
bool splitsSurrogatePair(QStringView text, qsizetype i)
{
    return i > 0 && i < text.size() && text[i - 1].isHighSurrogate() && text[i].isLowSurrogate();
}

struct Scan {
    qsizetype clusters = 0;
    qsizetype end = 0; // UTF-16 offset after the last cluster counted
};

// Counts clusters from the start, stopping after `limit`. Runs of plain ASCII are counted directly;
// only the stretches around other characters go through the boundary finder, one stretch at a time,
// so the extra memory follows the longest such stretch rather than the whole text.
Scan scan(QStringView text, qsizetype limit)
{
    Scan result;
    const qsizetype n = text.size();
    qsizetype pos = 0; // always at a cluster boundary
    while (pos < n && result.clusters < limit) {
        if (isAscii(text[pos]) && text[pos] != u'\r' && (pos + 1 == n || isAscii(text[pos + 1]))) {
            ++pos;
            ++result.clusters;
            continue;
        }
        qsizetype stretchEnd = pos + 1;
        while (stretchEnd < n && !isAsciiBoundary(text, stretchEnd))
            ++stretchEnd;
        const QStringView stretch = text.sliced(pos, stretchEnd - pos);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, stretch);
        qsizetype reached = 0;
        while (result.clusters < limit) {
            const qsizetype next = finder.toNextBoundary();
            if (next <= 0)
                break;
            if (splitsSurrogatePair(stretch, next))
                continue;
            reached = next;
            ++result.clusters;
        }
        pos += reached;
        if (reached == 0)
            break; // cannot happen for a non-empty stretch; never loop forever
    }
    result.end = pos;
    return result;
}

} // namespace

QString decodeUTF8(QByteArrayView bytes, bool* lossless)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    const bool valid = !decoder.hasError();
    if (!valid)
        text = decodeReplacingMaximalSubparts(bytes);
    if (lossless)
        *lossless = valid;
    return text;
}

qsizetype graphemeCount(QStringView text)
{
    return scan(text, text.size()).clusters;
}

qsizetype graphemeOffset(QStringView text, qsizetype clusters)
{
    if (clusters <= 0)
        return 0;
    return scan(text, clusters).end;
}

QString graphemePrefix(const QString& text, qsizetype clusters)
{
    const qsizetype end = graphemeOffset(text, clusters);
    return end >= text.size() ? text : text.first(end);
}

} // namespace Pellorin::TextUtils
