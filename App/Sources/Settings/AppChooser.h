#pragma once

#include "Platform/Workspace/InstalledApplication.h"

#include <QDialog>
#include <QList>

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
// and filled in when it arrives; a filter narrows it as the user types, and Return takes what is selected.
class AppChooser : public QDialog {
    Q_OBJECT
public:
    explicit AppChooser(std::shared_ptr<Platform::Workspace> workspace, QWidget* parent = nullptr);

    // Runs the dialog modally; none when the user cancelled.
    static std::optional<QList<Platform::InstalledApplication>>
    choose(std::shared_ptr<Platform::Workspace> workspace, QWidget* parent);

    // The selected applications, in list order.
    QList<Platform::InstalledApplication> chosen() const;
    bool isLoaded() const { return m_loaded; }
    QLineEdit* filterField() const { return m_filter; }
    QListWidget* list() const { return m_list; }
    QDialogButtonBox* buttons() const { return m_buttons; }

signals:
    void loaded();

private:
    void fill(const QList<Platform::InstalledApplication>& applications);
    void applyFilter();
    void updateButtons();

    QLineEdit* m_filter = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_status = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QList<Platform::InstalledApplication> m_applications;
    bool m_loaded = false;
};

} // namespace Pellorin
