#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace Velmor {

// The user's consent to error reports: the texts that ask for it, and the tie that makes the error
// reporter follow the consent setting through every change. GUI thread only. The one-time question
// itself is shown by the system module, with alertMessage(), alertInformation() and the two buttons.
class ReportsConsent {
public:
    ReportsConsent() = delete;

    static QString settingsTitle();
    static QString onboardingTitle();
    static QString explanation();
    static QString onboardingExplanation(const QString& settingsSection);
    static QString alertMessage();
    static QString alertInformation();
    static QString sendReportsButton(); // the first, default button
    static QString notNowButton();

    // Switches the reporter to `consent()` now and again on every `changed` signal of the source, with
    // the value current when the switch runs (queued to the GUI thread, once per change). Only the first
    // call of a process counts: a later one is logged and ignored (answers false).
    template <typename Source, typename Signal>
    static bool follow(const Source* source, Signal changed, std::function<bool()> consent)
    {
        if (!beginFollowing())
            return false;
        apply(consent);
        QObject::connect(
            source, changed, context(), [consent] { apply(consent); }, Qt::QueuedConnection);
        return true;
    }

    static bool isFollowing();
    // Forgets an earlier follow(): for tests that run several cases in one process.
    static void resetForTesting();

private:
    static bool beginFollowing();
    static void apply(const std::function<bool()>& consent);
    static QObject* context();
};

} // namespace Velmor
