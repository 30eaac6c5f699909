/*
 * Turns a label's raw pointers into a translated title and a clean list of search words.
 */
#include "Support/SettingDefinition.h"

#include <QCoreApplication>

namespace Pellorin::SettingLabels {

QString title(const SettingLabel& label)
{
    // titleOf wins over title, and its result is used as it comes, without a lookup in the
    // "Settings" context.
    if (label.titleOf)
        return label.titleOf();
    return label.title ? QCoreApplication::translate("Settings", label.title) : QString();
}

QStringList searchWords(const SettingLabel& label)
{
    QStringList words;
    // "limit, лимит" gives "limit" and "лимит". A null pointer becomes an empty string, whose
    // single empty part is dropped, leaving an empty list.
    for (const QString& word : QString::fromUtf8(label.searchWords).split(QLatin1Char(','))) {
        if (!word.trimmed().isEmpty())
            words.append(word.trimmed());
    }
    return words;
}

} // namespace Pellorin::SettingLabels
