#pragma once

#include "Platform/Keyboard/KeyboardLayoutSource.h"
#include "Platform/X11/X11Connection.h"

#include <memory>

class QSocketNotifier;
struct xkb_context;
struct xkb_keymap;

namespace Platform {

// The XKB keymap of the X server's core keyboard, read with xkbcommon. Each XKB group is one layout;
// the active group comes first. Listens for keymap replacements and group switches on its own
// connection and then reports layoutChanged().
class X11KeyboardLayoutSource : public KeyboardLayoutSource {
    Q_OBJECT

public:
    // displayName empty: $DISPLAY.
    explicit X11KeyboardLayoutSource(const QString& displayName = {}, QObject* parent = nullptr);
    ~X11KeyboardLayoutSource() override;

    std::vector<KeyLayout> candidateLayouts() override;

private:
    void readEvents();
    xkb_keymap* keymap();
    void dropKeymap();

    XcbConnection m_connection;
    int32_t m_deviceId = -1;
    uint8_t m_xkbEventBase = 0;
    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace Platform
