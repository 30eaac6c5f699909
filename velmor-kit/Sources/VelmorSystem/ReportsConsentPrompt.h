#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace Platform {
class AppPresence;
}

namespace Velmor {

class AppWindows;

// The one-time question whether error reports may be sent: a modal alert shown a short while after
// start, once onboarding is over. GUI thread only.
namespace ReportsConsentPrompt {

inline constexpr std::chrono::milliseconds defaultDelay{2000};

// The alert's texts, as the consent itself words them.
QString message();
QString information();
QString sendButtonTitle();
QString notNowButtonTitle();

// Brings the application forward and asks; true only when the user chose "Send Reports".
bool askOnce(Platform::AppPresence& presence);

// Schedules the question when it is due (onboarding finished, the error reporter has an endpoint, not
// asked before) and answers whether it did. After `after` the application comes forward, asks, hands the
// answer to `save` and goes back to the tray unless a window keeps it.
// `windows` must outlive the delay.
bool askOnceIfNeeded(AppWindows& windows, bool onboardingFinished, bool alreadyAsked,
                     std::chrono::milliseconds after, std::function<void(bool)> save);

} // namespace ReportsConsentPrompt

} // namespace Velmor
