/*
 * Describes one searchable setting and tests its texts against a query, stopping at the first that
 * contains it.
 */
#include "VelmorSettingsUI/SettingsSearchItem.h"

#include "VelmorSettingsUI/SettingsSearchRule.h"

namespace Velmor {

SettingsSearchItem::SettingsSearchItem(QString section, QString title, std::optional<QString> subtitle,
                                       QStringList keywords, ControlFactory control)
    : section(std::move(section))
    , title(std::move(title))
    , subtitle(std::move(subtitle))
    , keywords(std::move(keywords))
    , control(std::move(control))
{
}

QString SettingsSearchItem::id() const
{
    // Entries of one section with equal titles share an id.
    return section + QLatin1Char('|') + title;
}

bool SettingsSearchItem::matches(const QString& query) const
{
    if (SettingsSearchRule::standardContains(title, query))
        return true;
    // A missing subtitle is compared as empty text, which cannot contain a query:
    // standardContains() rejects a query that folds to nothing.
    if (SettingsSearchRule::standardContains(subtitle.value_or(QString()), query))
        return true;
    for (const QString& keyword : keywords) {
        if (SettingsSearchRule::standardContains(keyword, query))
            return true;
    }
    return false;
}

} // namespace Velmor
