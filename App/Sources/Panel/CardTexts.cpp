/*
 * Turns an item's fields into the strings drawn on a card or read out for it, and keeps no state.
 * Translated wording goes through tr() under the "ClipCard" context, so translations must be filed
 * there. The age functions get the reference time from the caller instead of reading the clock,
 * which lets all cards of one paint share the same moment.
 */
#include "Panel/CardTexts.h"

#include "Support/ClipKindStyle.h"

#include <QCoreApplication>
#include <QLocale>
#include <QUrl>

namespace Pellorin::CardTexts {

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("ClipCard", text);
}

// Counts are written without grouping: "12345 characters".
QString plural(qint64 value, const char* one, const char* many)
{
    // Zero takes the second form, as in "0 characters".
    return value == 1 ? tr(one) : tr(many).arg(value);
}
} // namespace

bool hasTitle(const ClipItem& item)
{
    return item.title && !item.title->isEmpty();
}

QString headline(const ClipItem& item)
{
    return hasTitle(item) ? *item.title : ClipKindStyle::displayName(item.kind);
}

QStringList fileNames(const QString& previewText)
{
    return previewText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString namesLine(const QStringList& names)
{
    if (names.size() == 1)
        return names.first();
    return names.mid(0, 3).join(QStringLiteral(", "));
}

QString linkHost(const QString& previewText)
{
    const QUrl url(previewText, QUrl::StrictMode);
    // A URL such as "mailto:someone" is valid but has no host, so the text itself comes back.
    if (!url.isValid() || url.host().isEmpty())
        return previewText;
    return url.host(QUrl::FullyEncoded);
}

QString detailText(const ClipItem& item)
{
    switch (item.kind) {
    case ClipKind::text:
    case ClipKind::richText:
        // A stored length goes before the preview's own. The fallback counts UTF-16 units, so a
        // character outside the basic plane counts as two.
        return plural(item.textLength.value_or(item.previewText.size()), "1 character", "%1 characters");
    case ClipKind::link: {
        const QUrl url(item.previewText, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty())
            return QStringLiteral("URL");
        return url.scheme().toUpper();
    }
    case ClipKind::color:
        return tr("Color");
    case ClipKind::image:
        if (item.imageWidth && item.imageHeight)
            return QStringLiteral("%1 × %2").arg(*item.imageWidth).arg(*item.imageHeight);
        return byteCount(item.byteSize);
    case ClipKind::file:
        // For files the same textLength field is read as the number of files.
        return plural(item.textLength.value_or(fileNames(item.previewText).size()), "1 file", "%1 files");
    }
    return {};
}

QString accessibilityLabel(const ClipItem& item)
{
    QStringList parts{headline(item)};
    switch (item.kind) {
    case ClipKind::text:
    case ClipKind::richText:
    case ClipKind::link:
    case ClipKind::color:
        parts.append(item.previewText.left(200));
        break;
    case ClipKind::image:
        parts.append(item.previewText.isEmpty() ? ClipKindStyle::displayName(item.kind) : item.previewText);
        break;
    case ClipKind::file:
        parts.append(item.previewText.isEmpty() ? ClipKindStyle::displayName(item.kind)
                                                : fileNames(item.previewText).join(QStringLiteral(", ")));
        break;
    }
    if (item.sourceAppName && !item.sourceAppName->isEmpty())
        parts.append(*item.sourceAppName);
    // A screen reader reads a name as one line: the line breaks and tabs of a copied text would be read
    // out as such, or cut the name short.
    return parts.join(QStringLiteral(", ")).simplified();
}

QString shortAge(const QDateTime& from, const QDateTime& to)
{
    const qint64 seconds = from.secsTo(to);
    if (seconds < 60)
        return tr("now");
    const qint64 minutes = seconds / 60;
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    // The largest unit that fits is taken and rounded down: 45 days give 45 / 30 = "1mo", 29 days
    // give 29 / 7 = "4w".
    if (days >= 365)
        return tr("%1y").arg(days / 365);
    if (days >= 30)
        return tr("%1mo").arg(days / 30);
    if (days >= 7)
        return tr("%1w").arg(days / 7);
    if (days >= 1)
        return tr("%1d").arg(days);
    if (hours >= 1)
        return tr("%1h").arg(hours);
    return tr("%1m").arg(minutes);
}

QString relativeDate(const QDateTime& date, const QDateTime& now)
{
    const qint64 seconds = date.secsTo(now);
    const bool ahead = seconds < 0;
    // The span is measured without its sign and the direction is added at the end: 7200 seconds
    // ahead read "in 2 hours", 7200 behind "2 hours ago".
    const qint64 span = std::abs(seconds);
    if (span < 60)
        return tr("now");
    const qint64 minutes = span / 60;
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    QString amount;
    if (days >= 365)
        amount = plural(days / 365, "1 year", "%1 years");
    else if (days >= 30)
        amount = plural(days / 30, "1 month", "%1 months");
    else if (days >= 7)
        amount = plural(days / 7, "1 week", "%1 weeks");
    else if (days >= 1) {
        // A day is 24 to under 48 elapsed hours, whatever the calendar says: 30 hours back is
        // "yesterday", 20 hours back is "20 hours ago".
        if (days == 1)
            return ahead ? tr("tomorrow") : tr("yesterday");
        amount = plural(days, "1 day", "%1 days");
    } else if (hours >= 1)
        amount = plural(hours, "1 hour", "%1 hours");
    else
        amount = plural(minutes, "1 minute", "%1 minutes");
    return ahead ? tr("in %1").arg(amount) : tr("%1 ago").arg(amount);
}

QString byteCount(qint64 bytes)
{
    if (bytes == 0)
        return tr("Zero KB");
    if (bytes < 1000)
        return plural(bytes, "1 byte", "%1 bytes");
    const QLocale locale;
    // Kilobytes are rounded to whole numbers, while the larger units keep decimals in the locale's
    // format: 1500 bytes give "2 KB", 2400000 give 2.4 MB.
    if (bytes < 1000 * 1000)
        return tr("%1 KB").arg(qRound64(bytes / 1000.0));
    if (bytes < 1000LL * 1000 * 1000)
        return tr("%1 MB").arg(locale.toString(bytes / 1.0e6, 'f', 1));
    return tr("%1 GB").arg(locale.toString(bytes / 1.0e9, 'f', 2));
}

QString colorText(const QString& previewText)
{
    return previewText.trimmed();
}

} // namespace Pellorin::CardTexts
