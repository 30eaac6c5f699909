#pragma once

#include "Platform/Permissions/PermissionServices.h"

#include "Platform/Keyboard/KeyboardEventAccess.h"

#include <memory>

namespace Platform {

// X11 has no permission model: an application that reaches the X server may post synthetic events when
// the server offers XTEST and may listen to input when it offers RECORD; everything else is granted.
// Without a reachable X server (a Wayland-only session) every permission is denied. Requests change
// nothing and answer the current state.
class X11PermissionServices : public PermissionServices {
public:
    // Posting and listening are the keyboard layer's own access checks (the X11 ones by default).
    explicit X11PermissionServices(std::shared_ptr<KeyboardEventAccess> keyboard = {});

    bool accessibilityTrusted() override;
    bool requestAccessibilityTrust() override;
    bool postEventAccess() override;
    bool requestPostEventAccess() override;
    bool listenEventAccess() override;
    bool requestListenEventAccess() override;
    bool screenCaptureAccess() override;
    bool requestScreenCaptureAccess() override;
    int microphoneAuthorization() override;
    void requestMicrophoneAccess(std::function<void(bool granted)> completion) override;
    int speechRecognitionAuthorization() override;
    void requestSpeechRecognitionAuthorization(std::function<void(int authorization)> completion) override;
    void openSettingsPage(const QString& url) override;

    // Whether the X server named by DISPLAY answers.
    static bool displayReachable();

private:
    std::shared_ptr<KeyboardEventAccess> m_keyboard;
};

} // namespace Platform
