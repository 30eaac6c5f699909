#pragma once

#include <QWidget>

class QLabel;

namespace Velmor {
class PillButton;
}

namespace Pellorin {

class PasteboardPermission;

// Whether the application may read what other programs copy, and the way to the setting when not.
class PasteboardPermissionRow : public QWidget {
    Q_OBJECT
public:
    explicit PasteboardPermissionRow(PasteboardPermission& access, QWidget* parent = nullptr);

    bool showsAllowed() const;
    Velmor::PillButton* openSettingsButton() const { return m_button; }
    void refresh();

private:
    PasteboardPermission& m_access;
    QLabel* m_symbol = nullptr;
    QLabel* m_allowed = nullptr;
    Velmor::PillButton* m_button = nullptr;
};

} // namespace Pellorin
