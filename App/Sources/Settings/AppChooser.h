#pragma once

#include "Platform/Workspace/InstalledApplication.h"

#include <QDialog>
#include <QList>
#include <QSet>

#include <memory>
#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace Platform {
class Workspace;
}

namespace Pellorin {

// Picks installed applications by their menu names, several at once. The list is read off the GUI thread
// and filled in when it arrives, each row with the application's icon and name (and its id where another
// has a name alike), sorted without regard to case; applications in `excluded` (ids, letter case aside)
// are not offered. A filter narrows it as the user types and selects the best match (the name itself,
// then a name that begins with the text, then a word of the name, then anything containing it, ids last),
// which Return takes; Down and Up move through the matches from the filter.
class AppChooser : public QDialog {
    Q_OBJECT
public:
    explicit AppChooser(std::shared_ptr<Platform::Workspace> workspace, QWidget* parent = nullptr,
                        QSet<QString> excluded = {});

    // Runs the dialog modally; none when the user cancelled.
    static std::optional<QList<Platform::InstalledApplication>>
    choose(std::shared_ptr<Platform::Workspace> workspace, QWidget* parent,
           const QSet<QString>& excluded = {});

    // The selected applications, in list order.
    QList<Platform::InstalledApplication> chosen() const;
    bool isLoaded() const { return m_loaded; }
    QLineEdit* filterField() const { return m_filter; }
    QListWidget* list() const { return m_list; }
    QDialogButtonBox* buttons() const { return m_buttons; }

signals:
    void loaded();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void fill(const QList<Platform::InstalledApplication>& applications);
    void applyFilter();
    void updateButtons();

    QLineEdit* m_filter = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_status = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    std::shared_ptr<Platform::Workspace> m_workspace;
    QSet<QString> m_excluded; // case-folded ids
    QList<Platform::InstalledApplication> m_applications;
    bool m_loaded = false;
};

} // namespace Pellorin
