#include "PellorinCore/TextUtils.h"

#include "PellorinCore/AsciiRuns.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>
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

// Characters that never join a neighbour into one cluster and never take part in the rules that look
// further back (emoji sequences, regional-indicator pairs, prepended marks): ASCII, and the CJK
// ideographs, kana and Hangul syllables that make up long East Asian texts.
bool isSimple(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x80 || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3041 && u <= 0x3096) ||
           (u >= 0x30A1 && u <= 0x30FA) || (u >= 0xAC00 && u <= 0xD7A3);
}

// Between two simple characters there is always a cluster boundary, CR LF apart; it also cuts every rule
// that looks back, so the text on either side of it can be segmented on its own.
bool isSimpleBoundary(QStringView text, qsizetype i)
{
    return isSimple(text[i - 1]) && isSimple(text[i]) && !(text[i - 1] == u'\r' && text[i] == u'\n');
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

// Counts clusters from the start, stopping after `limit`. Runs of simple characters are counted directly;
// only the stretches around other characters go through the boundary finder, one stretch at a time,
// so the extra memory follows the longest such stretch rather than the whole text.
Scan scan(QStringView text, qsizetype limit)
{
    Scan result;
    const qsizetype n = text.size();
    qsizetype pos = 0; // always at a cluster boundary
    while (pos < n && result.clusters < limit) {
        if (isSimple(text[pos]) && text[pos] != u'\r' && (pos + 1 == n || isSimple(text[pos + 1]))) {
            ++pos;
            ++result.clusters;
            continue;
        }
        qsizetype stretchEnd = pos + 1;
        while (stretchEnd < n && !isSimpleBoundary(text, stretchEnd))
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

// Bytes decoded per step of measureUTF8(): large enough that per-step work vanishes, small next to texts
// that matter for memory.
constexpr qsizetype measureStepBytes = 1 << 20;

// End of the step that starts at `from`: at most a step's bytes on, moved back so that it never falls
// inside a UTF-8 sequence.
qsizetype stepEnd(QByteArrayView bytes, qsizetype from)
{
    qsizetype end = std::min(bytes.size(), from + measureStepBytes);
    if (end == bytes.size())
        return end;
    qsizetype back = end;
    while (back > from && end - back < 4 && (static_cast<unsigned char>(bytes[back]) & 0xC0) == 0x80)
        --back;
    return back > from ? back : end;
}

// Last position in the text, after its start, where a boundary between simple characters lies; 0 when
// there is none.
qsizetype lastSimpleBoundary(QStringView text)
{
    for (qsizetype i = text.size() - 1; i > 0; --i) {
        if (isSimpleBoundary(text, i))
            return i;
    }
    return 0;
}

} // namespace

QString decodeUTF8(QByteArrayView bytes, bool* lossless)
{
    // Most texts are ASCII, whose bytes are their characters: no decoder, no check of sequences.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (AsciiRuns::length(data, std::size_t(bytes.size())) == std::size_t(bytes.size())) {
        if (lossless)
            *lossless = true;
        return QString::fromLatin1(bytes);
    }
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

std::optional<UTF8Measure> measureUTF8(QByteArrayView bytes, qsizetype headClusters)
{
    UTF8Measure measure;
    QString window; // decoded text not yet counted: it may end inside a cluster
    const auto count = [&](QStringView settled) {
        if (measure.clusters < headClusters) {
            const Scan head = scan(settled, headClusters - measure.clusters);
            measure.head.append(settled.first(head.end));
            measure.clusters += head.clusters;
            settled = settled.sliced(head.end);
        }
        measure.clusters += scan(settled, settled.size()).clusters;
    };

    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    for (qsizetype from = 0; from < bytes.size();) {
        const qsizetype end = stepEnd(bytes, from);
        const QString piece = decoder.decode(bytes.sliced(from, end - from));
        if (decoder.hasError())
            return std::nullopt;
        from = end;
        if (measure.blank)
            measure.blank = std::all_of(piece.cbegin(), piece.cend(), [](QChar c) { return c.isSpace(); });
        window.append(piece);
        const qsizetype settledEnd = lastSimpleBoundary(window);
        if (settledEnd > 0) {
            count(QStringView(window).first(settledEnd));
            window.remove(0, settledEnd);
        }
    }
    count(window);
    return measure;
}

} // namespace Pellorin::TextUtils
