#pragma once

#include "VelmorSettingsUI/SettingsSearchItem.h"
#include "VelmorSettingsUI/SettingsSearchRule.h"

#include <QWidget>

namespace Velmor {

class SettingsNavigation;

// The result list of a settings search: one group per section in sidebar order, its header leading to
// the section and its found settings in a card, each with its inline control or a "Show" button. With
// no group it shows a placeholder naming the query.
class SettingsSearchResults : public QWidget {
    Q_OBJECT
public:
    SettingsSearchResults(const SettingsSearchRule::Blocks& blocks, const QString& query,
                          const QList<SettingsSearchItem>& found, SettingsNavigation& navigation,
                          QWidget* parent = nullptr);

    bool isEmptyResult() const { return m_groupCount == 0; }
    int groupCount() const { return m_groupCount; }

private:
    QWidget* makeGroup(const SettingsSearchRule::ResultGroup& group, QWidget* parent);
    QWidget* makePlaceholder(const QString& query);

    SettingsNavigation& m_navigation;
    int m_groupCount = 0;
};

} // namespace Velmor
