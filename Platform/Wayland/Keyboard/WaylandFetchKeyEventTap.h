#pragma once

#include "Platform/Keyboard/KeyEventTap.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>

namespace Platform {

class Pasteboard;

// Wayland lets no program see the user's keys, so the paste stack learns of a paste from its effect: the
// program in front fetching what we put on the clipboard. Each fetch of our contents is reported as one
// Ctrl+V press of the paste key, which is what the stack waits for before it advances.
class WaylandFetchKeyEventTap : public KeyEventTap {
    Q_OBJECT
public:
    WaylandFetchKeyEventTap(std::shared_ptr<Pasteboard> pasteboard, KeyCode pasteKey,
                            QObject* parent = nullptr);
    ~WaylandFetchKeyEventTap() override;

    bool start() override;
    void stop() override;
    bool isRunning() const override { return static_cast<bool>(m_connection); }

private:
    std::shared_ptr<Pasteboard> m_pasteboard;
    KeyCode m_pasteKey;
    QMetaObject::Connection m_connection;
};

} // namespace Platform
