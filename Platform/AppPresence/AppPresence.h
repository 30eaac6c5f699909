#pragma once

#include <memory>

class QWidget;

namespace Platform {

// How the application presents itself: with its windows in the task list and able to come to the front
// (regular), or as a tray item only (accessory).
enum class ActivationPolicy { regular, accessory };

// The application object's side of window presence: its policy, activation, hiding (which gives the front
// back to the window that was active before ours) and ending the application.
class AppPresence {
public:
    virtual ~AppPresence() = default;

    virtual ActivationPolicy activationPolicy() const = 0;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    // Asks for our application to become the active one.
    virtual void activate() = 0;
    virtual bool isActive() const = 0;
    // Steps back: the window that was active before ours becomes active again.
    virtual void hide() = 0;
    // The insistent activation; false when the system offers none.
    virtual bool forceActivate() = 0;
    // Shows the window, raises it and asks for it to receive the keyboard.
    virtual void makeKeyAndOrderFront(QWidget* window) = 0;
    // Ends the application through its normal quit path.
    virtual void terminate() = 0;
};

} // namespace Platform
