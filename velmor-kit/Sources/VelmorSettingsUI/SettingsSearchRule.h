#pragma once

#include "VelmorSettingsUI/SettingsSearchItem.h"
#include "VelmorSettingsUI/SettingsSectionInfo.h"

#include <QList>
#include <QString>

namespace Velmor {

// How the settings search turns the search text into what the shell shows: the entries found, the
// sections left in the sidebar and the groups of the result list.
namespace SettingsSearchRule {

using Blocks = QList<QList<SettingsSectionInfo>>;

struct ResultGroup {
    SettingsSectionInfo section;
    QList<SettingsSearchItem> items; // empty when only the section's title matched
};

// The text compared: case folded, compatibility forms unified, accents and other combining marks dropped.
QString folded(const QString& text);
// Substring search that ignores case and accents; an empty (or all-accent) query is contained in nothing.
bool standardContains(const QString& candidate, const QString& query);
// The query with spaces and tabs (not line breaks) removed from both ends; empty means no search.
QString effectiveQuery(const QString& query);
// The entries that match the effective query, in the provider's order.
QList<SettingsSearchItem> found(const QList<SettingsSearchItem>& items, const QString& effectiveQuery);
// Each block keeps, in order, the sections whose title matches or that hold a found entry. With an empty
// query every section stays.
Blocks visibleBlocks(const Blocks& blocks, const QString& effectiveQuery,
                     const QList<SettingsSearchItem>& found);
// One group per section, in sidebar order, holding its found entries; a section without entries forms an
// empty group only when its title matches.
QList<ResultGroup> groups(const Blocks& blocks, const QString& effectiveQuery,
                          const QList<SettingsSearchItem>& found);

} // namespace SettingsSearchRule

} // namespace Velmor
