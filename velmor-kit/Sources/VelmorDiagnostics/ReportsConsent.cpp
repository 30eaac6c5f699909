/*
 * Supplies the translated texts that ask for consent to error reports and passes the user's answer
 * to ErrorReporter. beginFollowing() admits one follower, context() gives its signal connections
 * an object on the GUI thread, and apply() reads the consent and sets the switch. The following
 * state is kept in two globals without a lock.
 */
#include "VelmorDiagnostics/ReportsConsent.h"

#include "VelmorDiagnostics/ErrorReporter.h"
#include "VelmorDiagnostics/Log.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>

namespace Velmor {

namespace {

// Translations are looked up under this context; without a match the English source text is shown.
const char* const textContext = "VelmorDiagnostics";

QString tr(const char* text)
{
    return QCoreApplication::translate(textContext, text);
}

bool following = false;
std::unique_ptr<QObject> followContext;

} // namespace

QString ReportsConsent::settingsTitle()
{
    return tr("Send error reports");
}

QString ReportsConsent::onboardingTitle()
{
    // The name is filled in after translation, so a translation must keep %1.
    return tr("Help improve %1").arg(Log::appName());
}

QString ReportsConsent::explanation()
{
    return tr(
        "If something breaks, the developer gets a technical report: computer model, versions, app state, "
        "event log. Your texts, recordings and files are never sent.");
}

QString ReportsConsent::onboardingExplanation(const QString& settingsSection)
{
    return explanation() + QLatin1Char(' ') +
           tr("You can turn this off in Settings → %1.").arg(settingsSection);
}

QString ReportsConsent::alertMessage()
{
    return onboardingTitle() + QLatin1Char('?');
}

QString ReportsConsent::alertInformation()
{
    return explanation() + QLatin1Char(' ') + tr("You can change this in Settings.");
}

QString ReportsConsent::sendReportsButton()
{
    return tr("Send Reports");
}

QString ReportsConsent::notNowButton()
{
    return tr("Not Now");
}

bool ReportsConsent::isFollowing()
{
    return following;
}

bool ReportsConsent::beginFollowing()
{
    if (following) {
        Log::warn(QStringLiteral("ReportsConsent.follow вызван второй раз — игнорирую"));
        return false;
    }
    following = true;
    return true;
}

void ReportsConsent::apply(const std::function<bool()>& consent)
{
    // The consent is asked anew on each call, and an empty function counts as a refusal.
    ErrorReporter::setEnabled(consent && consent());
}

QObject* ReportsConsent::context()
{
    if (!followContext) {
        // It has no parent, because Qt refuses to move an object that has one to another thread.
        followContext = std::make_unique<QObject>();
        // Changes may be signalled on any thread; the switch runs on the GUI thread.
        if (QCoreApplication* app = QCoreApplication::instance();
            app && followContext->thread() != app->thread())
            followContext->moveToThread(app->thread());
    }
    return followContext.get();
}

void ReportsConsent::resetForTesting()
{
    following = false;
    // Destroying the context also ends the connections made with it, so an old follower no longer
    // fires.
    followContext.reset();
}

} // namespace Velmor
