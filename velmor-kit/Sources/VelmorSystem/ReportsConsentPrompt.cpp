#include "VelmorSystem/ReportsConsentPrompt.h"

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

bool askOnce()
{
    QMessageBox alert;
    alert.setObjectName(QStringLiteral("ReportsConsentPrompt"));
    alert.setIcon(QMessageBox::Question);
    alert.setWindowTitle(QCoreApplication::applicationName());
    alert.setText(message());
    alert.setInformativeText(information());
    QPushButton* send = alert.addButton(sendButtonTitle(), QMessageBox::AcceptRole);
    QPushButton* notNow = alert.addButton(notNowButtonTitle(), QMessageBox::RejectRole);
    alert.setDefaultButton(send);
    alert.setEscapeButton(notNow);
    Platform::AppPresence::shared().activate();
    alert.exec();
    return alert.clickedButton() == send;
}

bool askOnceIfNeeded(bool onboardingFinished, bool alreadyAsked, std::chrono::milliseconds after,
                     std::function<void(bool)> save)
{
    if (!onboardingFinished || alreadyAsked || !ErrorReporter::isConfigured())
        return false;
    QTimer::singleShot(after, Qt::PreciseTimer, QCoreApplication::instance(), [save] {
        AppWindows::activate(nullptr, [save] {
            const bool answer = askOnce();
            if (save)
                save(answer);
            AppWindows::returnToMenuBarIfIdle();
        });
    });
    return true;
}

} // namespace Velmor::ReportsConsentPrompt
