#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace Platform {
class KeyEventTap;
class KeyboardEventAccess;
struct KeyPress;
} // namespace Platform

namespace Pellorin {

class KeyboardLayout;

// Tells its owner each time the user presses Ctrl+V (or a terminal's Shift+Insert) anywhere on the desktop,
// through a listen-only tap that sees key presses without being able to change or swallow them. The paste
// stack uses it to learn when the target application has pasted the head of its queue. Created, used and
// destroyed on the GUI thread; the callbacks run there too.
class PasteKeyListener : public QObject {
    Q_OBJECT

public:
    // `layout` must outlive the listener.
    PasteKeyListener(std::function<void()> onPaste, std::shared_ptr<Platform::KeyEventTap> tap,
                     std::shared_ptr<Platform::KeyboardEventAccess> access, KeyboardLayout& layout,
                     QObject* parent = nullptr);
    ~PasteKeyListener() override;

    // Called when the tap was switched off and listening is no longer permitted. Set before start().
    const std::function<void()>& onPermissionLost() const { return m_onPermissionLost; }
    void setOnPermissionLost(std::function<void()> callback) { m_onPermissionLost = std::move(callback); }

    // True when the listener runs afterwards (also when it already ran), false when no tap could be
    // set up, as without the access to listen.
    bool start();
    // Harmless when not running. Keeps onPermissionLost for a later start().
    void stop();
    bool isRunning() const { return m_running; }

    // Insert is no character a layout moves: it is this key in every evdev keymap, X11's and Wayland's.
    static constexpr quint16 insertKeyCode = 118;

private:
    void keyPressed(const Platform::KeyPress& press);
    void tapDisabled();

    const std::function<void()> m_onPaste;
    std::function<void()> m_onPermissionLost;
    std::shared_ptr<Platform::KeyEventTap> m_tap;
    std::shared_ptr<Platform::KeyboardEventAccess> m_access;
    KeyboardLayout& m_layout;
    bool m_running = false;
};

} // namespace Pellorin
