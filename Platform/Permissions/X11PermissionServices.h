#pragma once

#include "Platform/Permissions/PermissionServices.h"

#include <QByteArray>

namespace Platform {

// X11 has no permission model: an application that reaches the X server may post synthetic events when
// the server offers XTEST and may listen to input when it offers RECORD; everything else is granted.
// Without a reachable X server (a Wayland-only session) every permission is denied. Requests change
// nothing and answer the current state.
class X11PermissionServices : public PermissionServices {
public:
    using AccessCheck = std::function<bool()>;

    // The keyboard layer's own access checks may be handed in; without them the server's extension list
    // is asked directly.
    explicit X11PermissionServices(AccessCheck postEvents = {}, AccessCheck listenEvents = {});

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

    // Whether the X server named by DISPLAY answers, and whether it offers the named extension.
    static bool displayReachable();
    static bool serverHasExtension(const QByteArray& name);

private:
    AccessCheck m_postEvents;
    AccessCheck m_listenEvents;
};

} // namespace Platform
