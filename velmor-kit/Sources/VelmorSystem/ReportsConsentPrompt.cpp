#include "VelmorSystem/ReportsConsentPrompt.h"

#include "VelmorSystem/AppWindows.h"

#include "Platform/AppPresence/AppPresence.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace Velmor::ReportsConsentPrompt {

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("VelmorDiagnostics", text);
}

QString explanation()
{
    return tr("If something breaks, the developer gets a technical report: Mac model, versions, app state, event "
              "log. Your texts, recordings and files are never sent.");
}
} // namespace

QString message()
{
    return tr("Help improve %1").arg(QCoreApplication::applicationName()) + QStringLiteral("?");
}

QString information()
{
    return explanation() + QLatin1Char(' ') + tr("You can change this in Settings.");
}

QString sendButtonTitle()
{
    return tr("Send Reports");
}

QString notNowButtonTitle()
{
    return tr("Not Now");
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

bool askOnceIfNeeded(bool onboardingFinished, bool alreadyAsked, bool reporterConfigured,
                     std::chrono::milliseconds after, std::function<void(bool)> save)
{
    if (!onboardingFinished || !reporterConfigured || alreadyAsked)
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
