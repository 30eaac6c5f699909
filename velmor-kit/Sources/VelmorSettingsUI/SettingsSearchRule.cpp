/*
 * Compares texts and filters sections and entries without keeping any state. The search text first
 * passes through effectiveQuery(), its result goes to found(), and the entries found there go with
 * the same query to visibleBlocks() and groups(). Both of these keep a section on the same
 * condition, so the sidebar and the result list agree during a search.
 */
#include "VelmorSettingsUI/SettingsSearchRule.h"

namespace Velmor::SettingsSearchRule {

namespace {
bool isMark(QChar::Category category)
{
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

bool isTrimmed(QChar c)
{
    // A tab is a control character and needs its own test; the category covers the ordinary and
    // the no-break space.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool titleMatches(const SettingsSectionInfo& section, const QString& query)
{
    return standardContains(section.title, query);
}

bool holdsFound(const SettingsSectionInfo& section, const QList<SettingsSearchItem>& found)
{
    for (const SettingsSearchItem& item : found) {
        if (item.section == section.id)
            return true;
    }
    return false;
}
} // namespace

QString folded(const QString& text)
{
    // Decomposition splits an accented letter into its base and a combining mark, which the loop
    // can then drop: "É" becomes "E" plus a mark, then "E", and "e" after case folding.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (!isMark(c.category()))
            result.append(c);
    }
    return result.toCaseFolded();
}

bool standardContains(const QString& candidate, const QString& query)
{
    const QString needle = folded(query);
    // Tested after folding, as a query of marks alone becomes empty only then, and contains()
    // accepts an empty needle in any text.
    if (needle.isEmpty())
        return false;
    return folded(candidate).contains(needle);
}

QString effectiveQuery(const QString& query)
{
    qsizetype begin = 0;
    qsizetype end = query.size();
    // For two spaces, "dark mode" and one space, 12 characters in all, begin stops at 2 and end at
    // 11, so mid(2, 9) is returned. In a blank text begin meets end and the result is empty.
    while (begin < end && isTrimmed(query.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(query.at(end - 1)))
        --end;
    return query.mid(begin, end - begin);
}

QList<SettingsSearchItem> found(const QList<SettingsSearchItem>& items, const QString& effectiveQuery)
{
    QList<SettingsSearchItem> result;
    if (effectiveQuery.isEmpty())
        return result;
    for (const SettingsSearchItem& item : items) {
        if (item.matches(effectiveQuery))
            result.append(item);
    }
    return result;
}

Blocks visibleBlocks(const Blocks& blocks, const QString& effectiveQuery,
                     const QList<SettingsSearchItem>& found)
{
    if (effectiveQuery.isEmpty())
        return blocks;
    Blocks result;
    for (const QList<SettingsSectionInfo>& block : blocks) {
        QList<SettingsSectionInfo> visible;
        for (const SettingsSectionInfo& section : block) {
            if (titleMatches(section, effectiveQuery) || holdsFound(section, found))
                visible.append(section);
        }
        // A block left without sections is still appended, so blocks keep their number and
        // positions.
        result.append(visible);
    }
    return result;
}

QList<ResultGroup> groups(const Blocks& blocks, const QString& effectiveQuery,
                          const QList<SettingsSearchItem>& found)
{
    QList<ResultGroup> result;
    if (effectiveQuery.isEmpty())
        return result;
    for (const QList<SettingsSectionInfo>& block : blocks) {
        for (const SettingsSectionInfo& section : block) {
            ResultGroup group{section, {}};
            // Entries keep the order of the found list; one whose section is in no block ends up
            // in no group.
            for (const SettingsSearchItem& item : found) {
                if (item.section == section.id)
                    group.items.append(item);
            }
            if (!group.items.isEmpty() || titleMatches(section, effectiveQuery))
                result.append(group);
        }
    }
    return result;
}

} // namespace Velmor::SettingsSearchRule
