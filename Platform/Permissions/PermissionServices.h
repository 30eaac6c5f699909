#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace Platform {

// The system's privacy permissions, each read without prompting and requested. Status queries are live:
// nothing is cached. Microphone and speech recognition answer a raw authorisation status
// (0 not determined, 1 restricted, 2 denied, 3 authorised); the others are yes or no.
class PermissionServices {
public:
    enum Authorization { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

    virtual ~PermissionServices() = default;

    virtual bool accessibilityTrusted() = 0;
    virtual bool requestAccessibilityTrust() = 0;
    virtual bool postEventAccess() = 0;
    virtual bool requestPostEventAccess() = 0;
    virtual bool listenEventAccess() = 0;
    virtual bool requestListenEventAccess() = 0;
    virtual bool screenCaptureAccess() = 0;
    virtual bool requestScreenCaptureAccess() = 0;
    virtual int microphoneAuthorization() = 0;
    // The completion may run on any thread.
    virtual void requestMicrophoneAccess(std::function<void(bool granted)> completion) = 0;
    virtual int speechRecognitionAuthorization() = 0;
    virtual void requestSpeechRecognitionAuthorization(std::function<void(int authorization)> completion) = 0;
    // Shows the system's settings page for the permission (named by its raw value, "accessibility"),
    // where the system has one.
    virtual void openSettingsPage(const QString& permission) = 0;
};

} // namespace Platform
