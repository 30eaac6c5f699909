#pragma once

#include "VelmorSystem/FloatingPanel.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace Velmor {

// A short message near the bottom of the screen the user looks at. Never takes the keyboard, never
// catches clicks, is announced to assistive technology, and goes away by itself. One at a time: a new
// toast replaces the one on screen at once. GUI thread only.
class Toast : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds baseDisplayTime{2200};
    static constexpr std::chrono::milliseconds perDetailCharacter{35};
    static constexpr std::chrono::milliseconds maximumDisplayTime{7000};
    static constexpr std::chrono::milliseconds fadeInTime{150};
    static constexpr std::chrono::milliseconds fadeOutTime{300};
    static constexpr int distanceFromBottom = 60;

    // The toast goes to the screen under the pointer among `screens`.
    static void show(Platform::Screens& screens, const QString& title, const std::optional<QString>& detail,
                     const QString& symbol, WindowSharingType sharingType);

    // How long a toast stays before it fades: grows with the detail's length (in characters as the user
    // sees them); the title does not count.
    static std::chrono::milliseconds displayTime(const std::optional<QString>& detail);
    // What assistive technology reads: the title, or the title, ". " and the detail.
    static QString announcement(const QString& title, const std::optional<QString>& detail);
    // The toast on screen now, if any.
    static Toast* current();

    FloatingPanel* panel() const { return m_panel.get(); }
    ~Toast() override;

private:
    explicit Toast(std::unique_ptr<FloatingPanel> panel);
    void expire();
    void finish();

    std::unique_ptr<FloatingPanel> m_panel;
};

} // namespace Velmor
