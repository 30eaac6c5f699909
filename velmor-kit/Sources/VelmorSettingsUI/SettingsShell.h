#pragma once

#include "VelmorSettingsUI/SettingsSearchItem.h"
#include "VelmorSettingsUI/SettingsSearchRule.h"
#include "VelmorSettingsUI/SettingsSectionInfo.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QSplitter;
class QToolBar;
class QVBoxLayout;

namespace Velmor {

class SettingsNavigation;

// The content of a settings window: Back and Forward over a sidebar of sections (application header,
// search field, blocks of sections) beside the pane of the current section or, while the search field
// holds more than spaces, the search results. It draws the navigation's state and changes it only
// through the navigation's operations; the window's title follows the section shown, or "Search".
class SettingsShell : public QWidget {
    Q_OBJECT
public:
    using SearchItemsProvider = std::function<QList<SettingsSearchItem>()>;
    // Builds the pane of a section; called each time the section is shown.
    using DetailBuilder = std::function<QWidget*(const QString& section)>;

    // Without a subtitle the header reads "Version " and the application's version. The shell takes
    // ownership of the footer, shown pinned under the sidebar's list when given.
    SettingsShell(SettingsNavigation& navigation, SettingsSearchRule::Blocks blocks,
                  const std::optional<QString>& headerSubtitle, SearchItemsProvider searchItems,
                  DetailBuilder detail, QWidget* sidebarFooter = nullptr, QWidget* parent = nullptr);

    SettingsNavigation& navigation() const { return m_navigation; }
    // "Search" during a search, else the current section's title.
    QString title() const { return m_title; }
    bool isSearching() const { return m_searching; }

    QAction* backAction() const { return m_back; }
    QAction* forwardAction() const { return m_forward; }
    QLineEdit* searchField() const { return m_searchField; }
    QListWidget* sidebarList() const { return m_list; }
    QWidget* sidebar() const { return m_sidebar; }
    QSplitter* splitter() const { return m_splitter; }
    // The pane or the results shown now.
    QWidget* detailWidget() const { return m_detailWidget; }
    // The ids of the sidebar's rows that are shown now, in order.
    QStringList visibleSections() const;
    QWidget* sidebarFooter() const { return m_footer; }

signals:
    void titleChanged(const QString& title);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleWindowTitle();
    void buildSidebar(const std::optional<QString>& headerSubtitle);
    void refresh();
    void updateSidebar(const SettingsSearchRule::Blocks& visible);
    void updateSelection();
    void replaceDetail(QWidget* widget);
    void updateActions();
    void setTitle(const QString& title);
    void sidebarRowChanged(QListWidgetItem* item);
    QString sectionTitle(const QString& id) const;

    SettingsNavigation& m_navigation;
    SettingsSearchRule::Blocks m_blocks;
    SearchItemsProvider m_searchItems;
    DetailBuilder m_detail;

    QToolBar* m_toolbar = nullptr;
    QAction* m_back = nullptr;
    QAction* m_forward = nullptr;
    QSplitter* m_splitter = nullptr;
    QWidget* m_sidebar = nullptr;
    QLineEdit* m_searchField = nullptr;
    QListWidget* m_list = nullptr;
    QWidget* m_footer = nullptr;
    QWidget* m_detailArea = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QPointer<QWidget> m_detailWidget;

    QString m_detailSection; // the section whose pane is shown; empty while results are shown
    bool m_searching = false;
    bool m_updatingSidebar = false;
    QString m_title;
};

} // namespace Velmor
