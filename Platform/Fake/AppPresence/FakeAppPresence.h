/*
 * Keeps the application's activation state in plain fields that a test presets and reads back. The
 * overridden actions append a tag to one shared list, so a test can check their order across
 * different calls; the queries leave no trace.
 */
#pragma once

#include "Platform/AppPresence/AppPresence.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace Platform {

// Records every call in `calls` ("policy:regular", "activate", "hide", "force", "front", "terminate").
class FakeAppPresence : public AppPresence {
public:
    ActivationPolicy policy = ActivationPolicy::accessory;
    bool active = false;
    bool activateSucceeds = true;
    bool forceAvailable = true;
    bool forceSucceeds = true;
    QStringList calls;
    // Turns null by itself once the widget is destroyed, so it can be checked after the window is
    // gone.
    QPointer<QWidget> lastFront;

    ActivationPolicy activationPolicy() const override { return policy; }
    void setActivationPolicy(ActivationPolicy value) override
    {
        policy = value;
        calls.append(value == ActivationPolicy::regular ? QStringLiteral("policy:regular")
                                                        : QStringLiteral("policy:accessory"));
    }
    void activate() override
    {
        calls.append(QStringLiteral("activate"));
        // With activateSucceeds false this also clears an earlier active state.
        active = activateSucceeds;
    }
    bool isActive() const override { return active; }
    void hide() override
    {
        calls.append(QStringLiteral("hide"));
        active = false;
    }
    bool forceActivate() override
    {
        calls.append(QStringLiteral("force"));
        if (forceAvailable && forceSucceeds)
            active = true;
        // Answers whether forcing exists, not whether it worked: with forceSucceeds false the
        // result is still true while active keeps its value.
        return forceAvailable;
    }
    void makeKeyAndOrderFront(QWidget* window) override
    {
        calls.append(QStringLiteral("front"));
        lastFront = window;
        if (window)
            window->show();
    }
    void terminate() override { calls.append(QStringLiteral("terminate")); }
};

} // namespace Platform
