/*
 * Collects rule violations as a list of message strings; an empty list means that nothing was
 * found. problems() looks at one changelog, and translationProblems() compares two of them.
 * Neither stops at the first finding, so one run reports as much as it can. Both work on the
 * releases that carry a version, and the entries without one matter just for the item count of the
 * translation check.
 */
#include "VelmorChangelog/ChangelogCheck.h"

#include "VelmorChangelog/Version.h"

#include <QSet>

namespace Velmor::ChangelogCheck {

namespace {

// Builds one comparison key per release from version and date together, such as "1.2 (без даты)"
// when the date is missing. A translation with the right version but another date therefore
// differs in its key.
QStringList releaseKeys(const Changelog& changelog)
{
    QStringList keys;
    for (const Changelog::Release& release : changelog.released())
        keys.append(*release.version + QStringLiteral(" (") +
                    release.date.value_or(QStringLiteral("без даты")) + QLatin1Char(')'));
    return keys;
}

// Adds up the items of all sections in all entries without a version, so several such entries
// count as one.
qsizetype unreleasedItemCount(const Changelog& changelog)
{
    qsizetype count = 0;
    for (const Changelog::Release& release : changelog.releases) {
        if (release.isReleased())
            continue;
        for (const Changelog::Section& section : release.sections)
            count += section.items.size();
    }
    return count;
}

} // namespace

const QStringList& sectionTitles()
{
    static const QStringList titles{QStringLiteral("Добавлено"), QStringLiteral("Изменено"),
                                    QStringLiteral("Исправлено"), QStringLiteral("Удалено")};
    return titles;
}

const QStringList& englishSectionTitles()
{
    static const QStringList titles{QStringLiteral("Added"), QStringLiteral("Changed"),
                                    QStringLiteral("Fixed"), QStringLiteral("Removed")};
    return titles;
}

QStringList problems(const Changelog& changelog)
{
    QStringList messages;
    const QList<Changelog::Release> released = changelog.released();
    if (released.isEmpty())
        messages.append(QStringLiteral("нет ни одной выпущенной версии"));

    // Only neighbours are compared, and equal versions fail too: 1.10 above 1.9 passes, 1.9 above
    // 1.10 or 1.9 above 1.9 is reported. The bound i + 1 keeps lists of zero or one release out of
    // the loop.
    for (qsizetype i = 0; i + 1 < released.size(); ++i) {
        const QString& upper = *released[i].version;
        const QString& lower = *released[i + 1].version;
        if (Version::compare(upper, lower) != Version::Order::descending)
            messages.append(QStringLiteral("версии не по убыванию: ") + upper +
                            QStringLiteral(" стоит выше ") + lower);
    }

    const QStringList& allowed = changelog.isEnglish ? englishSectionTitles() : sectionTitles();
    for (const Changelog::Release& release : released) {
        const QString& version = *release.version;
        if (!release.date)
            messages.append(QStringLiteral("у версии ") + version + QStringLiteral(" нет даты (ГГГГ-ММ-ДД)"));
        if (release.sections.isEmpty()) {
            messages.append(QStringLiteral("у версии ") + version + QStringLiteral(" нет ни одного пункта"));
            continue;
        }
        for (const Changelog::Section& section : release.sections) {
            if (!allowed.contains(section.title))
                messages.append(QStringLiteral("у версии ") + version + QStringLiteral(" раздел «") +
                                section.title + QStringLiteral("» — допустимы: ") +
                                allowed.join(QStringLiteral(", ")));
        }
    }

    // Duplicates are found by exact text, wherever they stand in the list. "1.0" and "1.0.0" are
    // different here, although the order check above treats them as equal. The loop ends at the
    // first repeat, so this message appears at most once.
    QSet<QString> seen;
    for (const Changelog::Release& release : released) {
        if (seen.contains(*release.version)) {
            messages.append(QStringLiteral("одна и та же версия записана дважды"));
            break;
        }
        seen.insert(*release.version);
    }
    return messages;
}

QStringList translationProblems(const Changelog& original, const Changelog& translation)
{
    QStringList messages;
    const QStringList originalKeys = releaseKeys(original);
    const QStringList translationKeys = releaseKeys(translation);
    // The keys are checked in both directions. A release whose date differs gives two messages:
    // its original key is absent, and its translated key is extra.
    for (const QString& key : originalKeys) {
        if (!translationKeys.contains(key))
            messages.append(QStringLiteral("в английском журнале нет версии ") + key);
    }
    for (const QString& key : translationKeys) {
        if (!originalKeys.contains(key))
            messages.append(QStringLiteral("в английском журнале лишняя версия ") + key);
    }
    // Unreleased entries have no version to match on, so only their item totals are compared, not
    // titles or wording.
    const qsizetype originalCount = unreleasedItemCount(original);
    const qsizetype translationCount = unreleasedItemCount(translation);
    if (originalCount != translationCount)
        messages.append(QStringLiteral("в «Не выпущено» пунктов: ") + QString::number(originalCount) +
                        QStringLiteral(", в английском «Unreleased»: ") + QString::number(translationCount) +
                        QStringLiteral(" — перевод отстал"));
    return messages;
}

} // namespace Velmor::ChangelogCheck
