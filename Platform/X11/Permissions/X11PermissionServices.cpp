#include "Platform/X11/Permissions/X11PermissionServices.h"

#include "Platform/X11/Keyboard/X11KeyboardEventAccess.h"
#include "Platform/X11/X11Connection.h"

namespace Platform {

X11PermissionServices::X11PermissionServices(std::shared_ptr<KeyboardEventAccess> keyboard)
    : m_keyboard(keyboard ? std::move(keyboard) : std::make_shared<X11KeyboardEventAccess>())
{
}

bool X11PermissionServices::displayReachable()
{
    // A short-lived connection of our own: the statuses are read rarely (on activation, once a second
    // while watching), and Qt's connection may not exist (offscreen) or belong to another platform plugin.
    return connectToDisplay(QString()) != nullptr;
}

bool X11PermissionServices::accessibilityTrusted()
{
    return displayReachable();
}

bool X11PermissionServices::requestAccessibilityTrust()
{
    return accessibilityTrusted();
}

bool X11PermissionServices::postEventAccess()
{
    return m_keyboard->canPostEvents();
}

bool X11PermissionServices::requestPostEventAccess()
{
    return m_keyboard->requestPostEvents();
}

bool X11PermissionServices::listenEventAccess()
{
    return m_keyboard->canListenToEvents();
}

bool X11PermissionServices::requestListenEventAccess()
{
    return m_keyboard->requestListenToEvents();
}

bool X11PermissionServices::screenCaptureAccess()
{
    return displayReachable();
}

bool X11PermissionServices::requestScreenCaptureAccess()
{
    return screenCaptureAccess();
}

int X11PermissionServices::microphoneAuthorization()
{
    return displayReachable() ? authorized : denied;
}

void X11PermissionServices::requestMicrophoneAccess(std::function<void(bool granted)> completion)
{
    completion(microphoneAuthorization() == authorized);
}

int X11PermissionServices::speechRecognitionAuthorization()
{
    return displayReachable() ? authorized : denied;
}

void X11PermissionServices::requestSpeechRecognitionAuthorization(
    std::function<void(int authorization)> completion)
{
    completion(speechRecognitionAuthorization());
}

void X11PermissionServices::openSettingsPage(const QString&)
{
    // There is no settings page for these permissions on an X11 desktop; the caller has logged the step.
}

} // namespace Platform
