/*
 * Answers permission requests from preset fields, logging each one by name. Yes-or-no requests
 * finish at once, while microphone and speech requests may park their completion for the test to
 * call.
 */
#include "Platform/Fake/Permissions/FakePermissionServices.h"

namespace Platform {

bool FakePermissionServices::yesNoRequest(const QString& name, bool& status)
{
    ++requestCount;
    requestLog.append(name);
    // The reference is the public status field itself, so a grant shows in later queries too.
    if (requestsGrant)
        status = true;
    return status;
}

void FakePermissionServices::requestMicrophoneAccess(std::function<void(bool)> completion)
{
    ++requestCount;
    requestLog.append(QStringLiteral("microphone"));
    if (!answerAtOnce) {
        pendingMicrophone.push_back(std::move(completion));
        return;
    }
    // Stored before the completion runs, so a callback that queries the status sees the new
    // answer.
    microphone = microphoneAnswer ? authorized : denied;
    completion(microphoneAnswer);
}

void FakePermissionServices::requestSpeechRecognitionAuthorization(std::function<void(int)> completion)
{
    ++requestCount;
    requestLog.append(QStringLiteral("speechRecognition"));
    if (!answerAtOnce) {
        pendingSpeech.push_back(std::move(completion));
        return;
    }
    speech = speechAnswer;
    completion(speechAnswer);
}

} // namespace Platform
