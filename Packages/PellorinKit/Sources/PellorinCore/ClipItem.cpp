/*
 * Turns a history item into what is shown and exchanged: a one-line title, a JSON object and a
 * hash value. The title is worked out afresh from the stored title and preview on each call, so it
 * follows changes to either. The small helpers settle what counts as a line break, what counts as
 * a blank and how dates are written.
 */
#include "PellorinCore/ClipItem.h"

#include <QHashFunctions>

namespace Pellorin {

namespace {

// Besides LF and CR this takes vertical tab, form feed, next line and the Unicode line and
// paragraph separators.
bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// The category covers the no-break space and the other Unicode spaces, but not the tab, which is a
// control character and so is named separately.
bool isBlank(QChar c)
{
    return c == QChar(0x0009) || c.category() == QChar::Separator_Space;
}

// Converted to UTC first, so the text does not depend on the time zone of the machine.
QString isoDate(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

QString ClipItem::displayTitle() const
{
    if (title && !title->isEmpty())
        return *title;

    // The first non-empty line. A CR LF pair is one break, but since empty lines are dropped anyway,
    // splitting at every break character gives the same lines.
    const QString& text = previewText;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && !isLineBreak(text.at(end)))
            ++end;
        // Nothing between two breaks means an empty line, which is skipped. For a line feed
        // followed by two spaces and "Ab", the first round is empty at 0, the second runs from 1
        // to 5 and trims to 3 to 5, giving "Ab".
        if (end > start) {
            qsizetype first = start;
            qsizetype last = end;
            while (first < last && isBlank(text.at(first)))
                ++first;
            while (last > first && isBlank(text.at(last - 1)))
                --last;
            return text.mid(first, last - first);
        }
        start = end + 1;
    }
    return {};
}

QJsonObject ClipItem::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
    o.insert(QStringLiteral("kind"), ClipKinds::rawValue(kind));
    if (title)
        o.insert(QStringLiteral("title"), *title);
    o.insert(QStringLiteral("previewText"), previewText);
    // Tests for presence and not for value, so a length of zero is still written.
    if (textLength)
        o.insert(QStringLiteral("textLength"), *textLength);
    o.insert(QStringLiteral("contentHash"), contentHash);
    o.insert(QStringLiteral("byteSize"), byteSize);
    if (sourceAppBundleID)
        o.insert(QStringLiteral("sourceAppBundleID"), *sourceAppBundleID);
    if (sourceAppName)
        o.insert(QStringLiteral("sourceAppName"), *sourceAppName);
    if (thumbnailHash)
        o.insert(QStringLiteral("thumbnailHash"), *thumbnailHash);
    if (imageWidth)
        o.insert(QStringLiteral("imageWidth"), *imageWidth);
    if (imageHeight)
        o.insert(QStringLiteral("imageHeight"), *imageHeight);
    o.insert(QStringLiteral("createdAt"), isoDate(createdAt));
    o.insert(QStringLiteral("modifiedAt"), isoDate(modifiedAt));
    o.insert(QStringLiteral("lastUsedAt"), isoDate(lastUsedAt));
    o.insert(QStringLiteral("useCount"), useCount);
    o.insert(QStringLiteral("deviceID"), deviceID);
    if (deletedAt)
        o.insert(QStringLiteral("deletedAt"), isoDate(*deletedAt));
    return o;
}

size_t qHash(const ClipItem& item, size_t seed) noexcept
{
    // Equal items hash alike; the identity, hash and use fields spread them well enough.
    return qHashMulti(seed, item.id, item.contentHash, item.lastUsedAt, item.useCount, item.modifiedAt);
}

} // namespace Pellorin
