#pragma once

#include "Platform/AppPresence/AppPresence.h"
#include "Platform/X11/X11Connection.h"

#include <QObject>

#include <cstdint>
#include <optional>

namespace Platform {

// EWMH presence: activation is a _NET_ACTIVE_WINDOW request to the window manager; "hiding" asks it to
// activate the window that was active before ours came forward (remembered each time one of our windows
// becomes active, however it did; else the front window of the stacking order that is not ours). X11 has
// no per-application policy: it is kept here for the callers that ask.
class X11AppPresence : public AppPresence {
public:
    X11AppPresence();
    ~X11AppPresence() override;
    X11AppPresence(const X11AppPresence&) = delete;
    X11AppPresence& operator=(const X11AppPresence&) = delete;

    ActivationPolicy activationPolicy() const override { return m_policy; }
    void setActivationPolicy(ActivationPolicy policy) override;
    void activate() override;
    bool isActive() const override;
    void hide() override;
    bool forceActivate() override;
    void makeKeyAndOrderFront(QWidget* window) override;
    void terminate() override;

    // The window that becomes active again when we step back, or 0.
    uint32_t previousWindow() const { return m_previous; }
    uint32_t activeWindow() const;

private:
    enum Source : uint32_t { application = 1, pager = 2 };

    void rememberPrevious();
    // The front window of the stacking order on screen that is not ours (nor a dock or the desktop), or 0.
    uint32_t frontOtherWindow() const;
    bool isOurs(uint32_t window) const;
    bool isViewable(uint32_t window) const;
    uint32_t ourFrontWindow() const;
    void requestActivation(uint32_t window, Source source);
    uint32_t serverTime();

    X11Connection m_x11;
    xcb_window_t m_clock = 0;
    ActivationPolicy m_policy = ActivationPolicy::accessory;
    uint32_t m_previous = 0;
    QObject m_context; // ends the connections to the application object with this object
};

} // namespace Platform
