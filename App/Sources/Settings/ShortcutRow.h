#pragma once

#include "Settings/ShortcutRecorder.h"
#include "VelmorSettingsUI/SettingRow.h"

namespace Velmor {
class PillButton;
}

namespace Pellorin {

// A settings row that records one named global shortcut, with a button that puts it back to its
// default; a refused combination is said under the title.
class ShortcutRow : public Velmor::SettingRow {
    Q_OBJECT
public:
    ShortcutRow(const QString& title, const std::optional<QString>& subtitle,
                ShortcutRecorder::Context context, const QString& name, QWidget* parent = nullptr);

    ShortcutRecorder* recorder() const { return m_recorder; }
    Velmor::PillButton* resetButton() const { return m_reset; }

private:
    ShortcutRecorder* m_recorder = nullptr;
    Velmor::PillButton* m_reset = nullptr;
};

} // namespace Pellorin
