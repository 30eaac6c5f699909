/*
 * Turns one line of inline Markdown into HTML by walking it from left to right. At each position
 * render() tries a backslash escape, a code span, emphasis and a link, in that order, and
 * otherwise emits the single character escaped. The contents of emphasis and link labels go
 * through render() again one level deeper, while code contents are only escaped. Nothing is kept
 * between calls.
 */
#include "VelmorChangelog/InlineMarkdown.h"

#include <QUrl>

namespace Velmor::InlineMarkdown {

namespace {

// Nested emphasis inside emphasis inside emphasis is as deep as any item goes; deeper markers are text.
constexpr int maximumDepth = 8;

// Quotation marks are replaced as well because the result is also used inside the quoted href
// attribute, which a bare quote would end.
QString escapedText(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            result += QLatin1String("&amp;");
            break;
        case u'<':
            result += QLatin1String("&lt;");
            break;
        case u'>':
            result += QLatin1String("&gt;");
            break;
        case u'"':
            result += QLatin1String("&quot;");
            break;
        default:
            result += c;
        }
    }
    return result;
}

// Limits backslash escapes to ASCII punctuation: "\*" gives a plain asterisk, while the backslash
// in "C:\new" stays visible.
bool isEscapable(QChar c)
{
    return c.unicode() < 128 && c.isPunct();
}

QString render(QStringView text, int depth);

// The span closed by `marker` after `from`, when it holds something and does not start or end with a
// space (so "2 * 3 * 4" stays arithmetic).
qsizetype closingMarker(QStringView text, qsizetype from, QStringView marker)
{
    if (from >= text.size() || text[from].isSpace())
        return -1;
    qsizetype at = from;
    while (true) {
        at = text.indexOf(marker, at);
        if (at < 0)
            return -1;
        // A marker right at the start would enclose nothing, and one after a space does not close,
        // so the search moves on by one character.
        if (at > from && !text[at - 1].isSpace())
            return at;
        at += 1;
    }
}

QString render(QStringView text, int depth)
{
    QString out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < n && isEscapable(text[i + 1])) {
            out += escapedText(text.mid(i + 1, 1));
            i += 2;
            continue;
        }
        if (c == u'`') {
            const qsizetype end = text.indexOf(u'`', i + 1);
            // An empty pair of backticks fails this test and is shown as written.
            if (end > i + 1) {
                out += QLatin1String("<code>") + escapedText(text.mid(i + 1, end - i - 1)) +
                       QLatin1String("</code>");
                i = end + 1;
                continue;
            }
        }
        if (depth < maximumDepth && (c == u'*' || c == u'_')) {
            // A doubled character is tried as strong only. If that finds no partner, one character
            // is emitted and the next is tried alone: "**a*" becomes "*" followed by an emphasised
            // "a".
            const bool strong = i + 1 < n && text[i + 1] == c;
            const QString marker = strong ? QString(2, c) : QString(c);
            const qsizetype start = i + marker.size();
            const qsizetype end = closingMarker(text, start, marker);
            if (end > start) {
                const QLatin1String tag = strong ? QLatin1String("b") : QLatin1String("i");
                out += QLatin1Char('<') + tag + QLatin1Char('>') +
                       render(text.mid(start, end - start), depth + 1) + QLatin1String("</") + tag +
                       QLatin1Char('>');
                i = end + marker.size();
                continue;
            }
        }
        // At the depth limit emphasis and links are left as text, which bounds the recursion;
        // escapes and code spans still work there.
        if (depth < maximumDepth && c == u'[') {
            const qsizetype labelEnd = text.indexOf(QLatin1String("]("), i + 1);
            const qsizetype addressEnd = labelEnd < 0 ? -1 : text.indexOf(u')', labelEnd + 2);
            // Both label and address must be non-empty. The address ends at the first closing
            // parenthesis.
            if (labelEnd > i + 1 && addressEnd > labelEnd + 2) {
                const QStringView label = text.mid(i + 1, labelEnd - i - 1);
                const QString address =
                    text.mid(labelEnd + 2, addressEnd - labelEnd - 2).trimmed().toString();
                const QString shown = render(label, depth + 1);
                if (isWebLink(address))
                    out += QLatin1String("<a href=\"") +
                           escapedText(QUrl(address).toString(QUrl::FullyEncoded)) + QLatin1String("\">") +
                           shown + QLatin1String("</a>");
                else
                    out += shown;
                i = addressEnd + 1;
                continue;
            }
        }
        // Works on single UTF-16 units; the two halves of a surrogate pair are appended one after
        // the other and so stay a valid character.
        out += escapedText(text.mid(i, 1));
        ++i;
    }
    return out;
}

} // namespace

bool isWebLink(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

QString toHtml(const QString& text)
{
    return render(text, 0);
}

} // namespace Velmor::InlineMarkdown
