#pragma once

#include "Platform/Permissions/PermissionServices.h"

#include <QStringList>

#include <vector>

namespace Platform {

// Statuses set by the test; requests are counted and, where the test says so, grant the permission.
// The microphone and speech answers are held until the test delivers them, unless answerAtOnce is set.
class FakePermissionServices : public PermissionServices {
public:
    bool accessibility = false;
    bool postEvents = false;
    bool listenEvents = false;
    bool screenCapture = false;
    int microphone = notDetermined;
    int speech = notDetermined;
    // What a yes-or-no request does to its permission.
    bool requestsGrant = false;
    // The answer given to microphone and speech requests when answered at once.
    bool answerAtOnce = true;
    int speechAnswer = denied;
    bool microphoneAnswer = false;

    int requestCount = 0;
    QStringList requestLog; // "accessibility", "postEvents", ... in call order
    QStringList openedPages;
    std::vector<std::function<void(bool)>> pendingMicrophone;
    std::vector<std::function<void(int)>> pendingSpeech;

    bool accessibilityTrusted() override { return accessibility; }
    bool requestAccessibilityTrust() override
    {
        return yesNoRequest(QStringLiteral("accessibility"), accessibility);
    }
    bool postEventAccess() override { return postEvents; }
    bool requestPostEventAccess() override { return yesNoRequest(QStringLiteral("postEvents"), postEvents); }
    bool listenEventAccess() override { return listenEvents; }
    bool requestListenEventAccess() override
    {
        return yesNoRequest(QStringLiteral("inputMonitoring"), listenEvents);
    }
    bool screenCaptureAccess() override { return screenCapture; }
    bool requestScreenCaptureAccess() override
    {
        return yesNoRequest(QStringLiteral("screenRecording"), screenCapture);
    }
    int microphoneAuthorization() override { return microphone; }
    void requestMicrophoneAccess(std::function<void(bool)> completion) override;
    int speechRecognitionAuthorization() override { return speech; }
    void requestSpeechRecognitionAuthorization(std::function<void(int)> completion) override;
    void openSettingsPage(const QString& permission) override { openedPages.append(permission); }

private:
    bool yesNoRequest(const QString& name, bool& status);
};

} // namespace Platform
