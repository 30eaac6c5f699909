/*
 * Turns Markdown release notes into releases made of titled sections with items, and looks
 * releases up by version. The text is split into lines and fed to a parser that keeps one release
 * and one section open; a new heading closes what was open before it, and the end of the text
 * closes the rest. For bundled notes, a file is first chosen by language and read under a size
 * limit with strict decoding, then parsed the same way. The lookups walk the releases in file
 * order and return copies.
 */
#include "VelmorChangelog/Changelog.h"

#include "VelmorChangelog/Version.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>

namespace Velmor {

namespace {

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

// The lines are views into the text, which must outlive them. Since CR and LF each end a line,
// "a\r\nb" gives "a", an empty line and "b"; the parser ignores the empty one. Empty text gives
// one empty line.
QList<QStringView> splitLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i])) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

// Call line() for the lines in order, then finish() once. An open release reaches m_releases when
// the next release header or finish() closes it.
class Parser {
public:
    explicit Parser(bool english)
        : m_defaultTitle(english ? QStringLiteral("Changes") : QStringLiteral("Изменения"))
    {
    }

    // Markers are looked for in the trimmed line, so indented headings and items count as well;
    // the raw line is needed to recognise a continuation by its indent. Other unindented text is
    // ignored.
    void line(QStringView raw)
    {
        const QString trimmed = raw.trimmed().toString();
        if (trimmed.startsWith(QLatin1String("## "))) {
            // The section must be closed while its release is still current, because
            // closeSection() adds it to m_current.
            closeSection();
            if (m_current)
                m_releases.append(*m_current);
            m_current = Changelog::parseReleaseHeader(trimmed.mid(3));
        } else if (trimmed.startsWith(QLatin1String("### "))) {
            closeSection();
            m_section = Changelog::Section{trimmed.mid(4).trimmed(), {}};
        } else if (trimmed.startsWith(QLatin1String("- ")) || trimmed.startsWith(QLatin1String("* "))) {
            // Items before the first release header belong to no release and are dropped.
            if (!m_current)
                return;
            // Items that come before any section heading are gathered under the default title.
            if (!m_section)
                m_section = Changelog::Section{m_defaultTitle, {}};
            m_section->items.append(trimmed.mid(2).trimmed());
        } else if (trimmed.isEmpty()) {
            // A blank line leaves the section open, so an indented line after it still continues
            // the last item.
            return;
        } else if (raw.startsWith(QLatin1String("  "))) {
            // A wrapped item is joined with a single space: "- one" followed by "  two" becomes
            // "one two".
            if (m_section && !m_section->items.isEmpty())
                m_section->items.last() += QLatin1Char(' ') + trimmed;
        }
    }

    // No header follows the last release, so it is closed here. The list is moved out, which is
    // why this is called once.
    QList<Changelog::Release> finish()
    {
        closeSection();
        if (m_current)
            m_releases.append(*m_current);
        m_current.reset();
        return std::move(m_releases);
    }

private:
    void closeSection()
    {
        std::optional<Changelog::Section> section = std::move(m_section);
        // Moving from an optional leaves it engaged, so it has to be reset for the next section to
        // start clean.
        m_section.reset();
        if (!section || section->items.isEmpty() || !m_current)
            return;
        // Sections with the same title are merged into the first: Fixes [a], Added [b], Fixes [c]
        // becomes Fixes [a, c], Added [b]. This keeps titles unique within a release, and sections
        // without items never get this far.
        for (Changelog::Section& earlier : m_current->sections) {
            if (earlier.title == section->title) {
                earlier.items.append(section->items);
                return;
            }
        }
        m_current->sections.append(std::move(*section));
    }

    QString m_defaultTitle;
    std::optional<Changelog::Release> m_current;
    std::optional<Changelog::Section> m_section;
    QList<Changelog::Release> m_releases;
};

std::optional<QString> readUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asking for one byte more than the limit tells a file that is too large from one that fits
    // exactly, without reading the rest of it.
    const QByteArray bytes = file.read(Changelog::maximumFileSize + 1);
    if (bytes.size() > Changelog::maximumFileSize)
        return std::nullopt;
    // With the stateless flag, a sequence cut off at the end of the file counts as an error
    // instead of being kept for a next call. Errors are known only after the result has been
    // converted to a QString, so hasError() comes after that.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

Changelog Changelog::parse(const QString& text, bool english)
{
    Parser parser(english);
    for (const QStringView line : splitLines(text))
        parser.line(line);
    return Changelog{parser.finish(), english};
}

// Given "[1.2.0] - 2024-05-01", the brackets go, the first word becomes the version and the date
// is taken from the rest. If the first word is no version, as in "Unreleased", the version stays
// unset.
Changelog::Release Changelog::parseReleaseHeader(const QString& header)
{
    QString text = header;
    text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    Release release;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!words.isEmpty() && Version::isVersion(words.first()))
        release.version = words.first();
    // The first match anywhere in the header is taken, and with Unicode properties \d also matches
    // decimal digits of other scripts.
    static const QRegularExpression datePattern(QStringLiteral("\\d{4}-\\d{2}-\\d{2}"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = datePattern.match(text);
    if (match.hasMatch())
        release.date = match.captured(0);
    return release;
}

// Reduces the user's languages to the available ones, without duplicates, then appends those not
// mentioned: "de-DE", "ru_RU", "en-US" gives ru, en, while "de" alone gives en, ru. The result is
// therefore never empty.
QStringList Changelog::preferredLocalizations(const QStringList& userLanguages)
{
    // The notes come in English and in the main file's language; English is the fallback for everyone else.
    const QStringList available{QStringLiteral("en"), QStringLiteral("ru")};
    QStringList ordered;
    for (const QString& language : userLanguages) {
        const QString base = language.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
        if (available.contains(base) && !ordered.contains(base))
            ordered.append(base);
    }
    for (const QString& language : available) {
        if (!ordered.contains(language))
            ordered.append(language);
    }
    return ordered;
}

// Only the first preference counts. If English is wanted but its file is absent, the main file is
// used; without a main file, another language gets nothing even if the English file exists.
std::optional<Changelog> Changelog::bundled(const QString& folder, const QStringList& preferredLocalizations)
{
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QString path;
    if (!preferredLocalizations.isEmpty() && preferredLocalizations.first().startsWith(QLatin1String("en")) &&
        QFile::exists(base + QStringLiteral("CHANGELOG.en.md")))
        path = base + QStringLiteral("CHANGELOG.en.md");
    else if (QFile::exists(base + QStringLiteral("CHANGELOG.md")))
        path = base + QStringLiteral("CHANGELOG.md");
    if (path.isEmpty())
        return std::nullopt;
    const std::optional<QString> text = readUtf8(path);
    if (!text)
        return std::nullopt;
    // The flag follows the file that was opened and not the preference, so the default section
    // title is in the language of the notes. The base ends in a slash, so the suffix with a slash
    // matches the whole file name.
    return parse(*text, path.endsWith(QLatin1String("/CHANGELOG.en.md")));
}

std::optional<Changelog> Changelog::bundled()
{
    return bundled(QStringLiteral(":/"), preferredLocalizations(QLocale::system().uiLanguages()));
}

bool Changelog::isEnglishPath(const QString& path)
{
    return path.endsWith(QLatin1String(".en.md"));
}

QList<Changelog::Release> Changelog::released() const
{
    QList<Release> result;
    for (const Release& release : releases) {
        if (release.isReleased())
            result.append(release);
    }
    return result;
}

// An unset version equals no string, so releases without one are never found; if a version occurs
// twice, the first in the file is returned.
std::optional<Changelog::Release> Changelog::release(const QString& version) const
{
    for (const Release& release : releases) {
        if (release.version == version)
            return release;
    }
    return std::nullopt;
}

// The lower bound is excluded and the upper one included: after "1.0" up to "1.2" gives 1.1 and
// 1.2, but neither 1.0 nor 1.3. File order is kept, and releases without a version are skipped
// because they cannot be compared.
QList<Changelog::Release> Changelog::releasesAfter(const QString& after, const QString& upTo) const
{
    QList<Release> result;
    for (const Release& release : releases) {
        if (!release.version)
            continue;
        if (Version::compare(*release.version, after) == Version::Order::descending &&
            Version::compare(*release.version, upTo) != Version::Order::descending)
            result.append(release);
    }
    return result;
}

} // namespace Velmor
