/*
 * Renders a list of releases in the order given, either as an HTML document or as plain text.
 * html() starts from a fixed head with its own styles and passes each item through escaped() and
 * then formattedInline(). text() copies titles and items unchanged, Markdown markers included. The
 * language flag affects just the word before the version number.
 */
#include "VelmorChangelog/ReleaseNotes.h"

#include <QRegularExpression>
#include <QStringList>

namespace Velmor::ReleaseNotes {

namespace {

QString versionWord(bool english)
{
    return english ? QStringLiteral("Version") : QStringLiteral("Версия");
}

const QString& head()
{
    static const QString text =
        QStringLiteral("<!doctype html><meta charset=\"utf-8\"><style>"
                       "body{font:13px -apple-system,sans-serif;margin:12px;color:#222}"
                       "@media(prefers-color-scheme:dark){body{color:#ddd;background:transparent}}"
                       "h2{font-size:15px;margin:14px 0 4px}"
                       "h3{font-size:13px;margin:10px 0 2px;color:#888}"
                       "ul{margin:2px 0 0 18px;padding:0}"
                       "li{margin:2px 0}"
                       "</style>");
    return text;
}

} // namespace

QString escaped(const QString& text)
{
    QString result = text;
    // The ampersand has to go first: replaced last, it would turn a fresh "&lt;" into "&amp;lt;".
    // Quotes can stay because html() puts this text between tags and not into attributes.
    result.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    result.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    result.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return result;
}

QString formattedInline(const QString& escapedText)
{
    // The lazy match ends at the nearest closing marker, so "**a** and **b**" gives two bold words
    // and not one long span. At least one character is needed between the markers.
    static const QRegularExpression strong(QStringLiteral("\\*\\*(.+?)\\*\\*"));
    static const QRegularExpression code(QStringLiteral("`(.+?)`"));
    QString result = escapedText;
    result.replace(strong, QStringLiteral("<b>\\1</b>"));
    result.replace(code, QStringLiteral("<code>\\1</code>"));
    return result;
}

QString html(const QList<Changelog::Release>& releases, bool english)
{
    // An empty list yields the head alone. The html and body tags are left out, which HTML allows.
    QString document = head();
    for (const Changelog::Release& release : releases) {
        document += QStringLiteral("<h2>") + versionWord(english) + QLatin1Char(' ') +
                    (release.version ? escaped(*release.version) : QStringLiteral("—"));
        if (release.date)
            document += QStringLiteral(" · ") + escaped(*release.date);
        document += QStringLiteral("</h2>");
        for (const Changelog::Section& section : release.sections) {
            document += QStringLiteral("<h3>") + escaped(section.title) + QStringLiteral("</h3><ul>");
            for (const QString& item : section.items)
                document += QStringLiteral("<li>") + formattedInline(escaped(item)) + QStringLiteral("</li>");
            document += QStringLiteral("</ul>");
        }
    }
    return document;
}

QString text(const QList<Changelog::Release>& releases, bool english)
{
    QStringList blocks;
    for (const Changelog::Release& release : releases) {
        QStringList lines;
        QString first =
            versionWord(english) + QLatin1Char(' ') + release.version.value_or(QStringLiteral("—"));
        if (release.date)
            first += QStringLiteral(" · ") + *release.date;
        lines.append(first);
        for (const Changelog::Section& section : release.sections) {
            lines.append(section.title + QLatin1Char(':'));
            for (const QString& item : section.items)
                lines.append(QStringLiteral("• ") + item);
        }
        blocks.append(lines.join(QLatin1Char('\n')));
    }
    // A blank line separates releases, with none after the last; an empty list gives an empty
    // string.
    return blocks.join(QStringLiteral("\n\n"));
}

} // namespace Velmor::ReleaseNotes
