#pragma once

#include "VelmorSettingsUI/SettingsSwitch.h"

#include <functional>

namespace Pellorin {

// The switch a search result shows for a setting it can change in place. It reads the value anew when
// the setting's change signal fires, so it and the pane's switch always agree.
class SearchToggle : public Velmor::SettingsSwitch {
    Q_OBJECT
public:
    template <typename Sender, typename Signal>
    SearchToggle(std::function<bool()> read, std::function<void(bool)> write, const Sender* sender,
                 Signal changed, QWidget* parent = nullptr)
        : SettingsSwitch(parent)
        , m_read(std::move(read))
    {
        setObjectName(QStringLiteral("SearchToggle"));
        setChecked(m_read());
        connect(this, &QAbstractButton::clicked, this, [write = std::move(write), this](bool on) {
            write(on);
            setChecked(m_read());
        });
        connect(sender, changed, this, [this] { setChecked(m_read()); });
    }

private:
    std::function<bool()> m_read;
};

} // namespace Pellorin
