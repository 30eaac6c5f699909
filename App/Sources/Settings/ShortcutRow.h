#pragma once

#include "Settings/ShortcutRecorder.h"
#include "VelmorSettingsUI/SettingRow.h"

namespace Velmor {
class PillButton;
class RowHint;
} // namespace Velmor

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
    // The line that says the name's combination does nothing, why and what to do instead; empty while it
    // is bound (or none is set).
    static QString notBoundText(const ShortcutRecorder::Context& context, const QString& name);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showBinding();

    ShortcutRecorder::Context m_context;
    ShortcutRecorder* m_recorder = nullptr;
    Velmor::PillButton* m_reset = nullptr;
    Velmor::RowHint* m_notBound = nullptr;
};

} // namespace Pellorin
