/*
 * Builds the modal question about error reports and schedules it for a moment after start. The
 * delayed path runs in a fixed order: wait, bring the application forward, ask, hand over the
 * answer, then let the application step back. Nothing is remembered here, so the caller must store
 * that the question was asked.
 */
#include "VelmorSystem/ReportsConsentPrompt.h"

#include "VelmorSystem/Mnemonics.h"
#include "VelmorSystem/AppWindows.h"

#include "VelmorDiagnostics/ErrorReporter.h"
#include "VelmorDiagnostics/ReportsConsent.h"

#include "Platform/AppPresence/AppPresence.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace Velmor::ReportsConsentPrompt {

QString message()
{
    return ReportsConsent::alertMessage();
}

QString information()
{
    return ReportsConsent::alertInformation();
}

QString sendButtonTitle()
{
    return ReportsConsent::sendReportsButton();
}

QString notNowButtonTitle()
{
    return ReportsConsent::notNowButton();
}

bool askOnce(Platform::AppPresence& presence)
{
    QMessageBox alert;
    alert.setObjectName(QStringLiteral("ReportsConsentPrompt"));
    alert.setIcon(QMessageBox::Question);
    alert.setWindowTitle(QCoreApplication::applicationName());
    alert.setText(message());
    alert.setInformativeText(information());
    QPushButton* send = alert.addButton(sendButtonTitle(), QMessageBox::AcceptRole);
    QPushButton* notNow = alert.addButton(notNowButtonTitle(), QMessageBox::RejectRole);
    // The send button comes first and so has first choice of letter.
    Mnemonics::assignTo({send, notNow});
    alert.setDefaultButton(send);
    // Escape or closing the window counts as this button, so dismissing the alert answers false.
    alert.setEscapeButton(notNow);
    presence.activate();
    alert.exec();
    return alert.clickedButton() == send;
}

bool askOnceIfNeeded(AppWindows& windows, bool onboardingFinished, bool alreadyAsked,
                     std::chrono::milliseconds after, std::function<void(bool)> save)
{
    // No timer is started in these cases and `save` is never called.
    if (!onboardingFinished || alreadyAsked || !ErrorReporter::isConfigured())
        return false;
    QTimer::singleShot(after, Qt::PreciseTimer, &windows, [windows = &windows, save] {
        windows->activate(nullptr, [windows, save] {
            const bool answer = askOnce(windows->presence());
            if (save)
                save(answer);
            windows->returnToMenuBarIfIdle();
        });
    });
    // True means scheduled only; the answer arrives later through `save`.
    return true;
}

} // namespace Velmor::ReportsConsentPrompt
