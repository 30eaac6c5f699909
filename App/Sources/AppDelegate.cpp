#include "AppDelegate.h"

#include "Composition/AppShell.h"
#include "Support/AppSettings.h"
#include "BuildInfo.h"
#include "Composition/MenuBarMenu.h"
#include "Services/URLCommandRouter.h"
#include "Model/ErrorReports.h"
#include "Support/ReleaseNotes.h"
#include "VelmorDiagnostics/ErrorReporter.h"
#include "VelmorDiagnostics/Log.h"
#include "VelmorDiagnostics/ReportsConsent.h"
#include "VelmorDiagnostics/CrashCapture.h"
#include "VelmorDiagnostics/HangRecord.h"
#include "VelmorDiagnostics/ReportsTestCommands.h"
#include "VelmorChangelog/Changelog.h"
#include "VelmorChangelog/WhatsNew.h"
#include "VelmorSystem/AppWindows.h"
#include "VelmorSystem/ReportsConsentPrompt.h"
#include "VelmorUpdates/Updates.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <utility>

namespace Pellorin {

using Velmor::ErrorReporter;
using Velmor::Log;

namespace {
constexpr std::chrono::milliseconds reportFlushLimit{3000};
// What changed is shown once the launch has settled, not in the middle of it.
constexpr std::chrono::milliseconds whatsNewDelay{1000};
constexpr std::chrono::milliseconds trayDelay{250};
} // namespace

AppDelegate::AppDelegate(ProgramParts parts, QObject* parent)
    : QObject(parent)
    , m_systemFacts(std::move(parts.systemFacts))
    , m_model(std::make_unique<AppModel>(std::move(parts.model)))
    , m_shell(std::make_unique<AppShell>(*m_model, std::move(parts.desktop)))
{
}

AppDelegate::~AppDelegate()
{
    applicationWillTerminate();
}

MenuBarMenu& AppDelegate::menu()
{
    if (!m_menu) {
        m_menu = std::make_unique<MenuBarMenu>(*m_model, *m_shell, m_model->updates().isConfigured());
        connect(m_menu.get(), &MenuBarMenu::whatsNewRequested, this,
                [] { Velmor::WhatsNew::showHistory(bundledReleaseNotes()); });
        connect(m_menu.get(), &MenuBarMenu::updateCheckRequested, this,
                [this] { m_model->updates().checkForUpdates(); });
        connect(m_menu.get(), &MenuBarMenu::quitRequested, this, [] { QCoreApplication::quit(); });
    }
    return *m_menu;
}

std::optional<int> AppDelegate::applicationDidFinishLaunching(const QStringList& arguments)
{
    ErrorReporter::configure(ErrorReporter::configuredEndpoint(), m_systemFacts);
    ErrorReports::configure(*m_model);
    // A crash of the last run is reported once consent is known; this run's crashes are recorded from now.
    const QString crashFolder = QFileInfo(Log::fileURL()).absolutePath();
    Velmor::CrashCapture::fileRecordOfLastRun(crashFolder, QByteArray(BuildInfo::build));
    Velmor::CrashCapture::install(crashFolder, QByteArray(BuildInfo::build));
    // Likewise a hang that ended with the process being killed.
    Velmor::HangRecord::fileRecordOfLastRun(crashFolder);
    if (const std::optional<int> exitCode = Velmor::ReportsTestCommands::run(arguments))
        return exitCode;

    AppSettings* settings = &m_model->settings();
    QPointer<AppSettings> weakSettings(settings);
    Velmor::ReportsConsent::follow(settings, &AppSettings::sendErrorReportsChanged, [weakSettings] {
        return weakSettings && weakSettings->sendErrorReports();
    });

    // A GUI thread that stops answering for 5 s is reported once it answers again, or at the next start
    // when the process is ended before that.
    Velmor::HangWatchdog::Options hangOptions;
    hangOptions.recordFolder = crashFolder;
    hangOptions.build = QByteArray(BuildInfo::build);
    m_hangWatchdog = std::make_unique<Velmor::HangWatchdog>(hangOptions, Velmor::HangWatchdog::File{});
    Log::info(QString::fromUtf8(BuildInfo::startLine));
    m_model->start();
    m_started = true;
    // Capture is set up first, and the tray icon (or the hint shown without a tray) comes once the launch
    // has settled: it asks the session bus and loads fonts and pictures, and a copy made in the first moments
    // would otherwise wait behind that on this thread before it is stored.
    QTimer::singleShot(trayDelay, this, [this] { menu().show(); });
    openURLs(std::exchange(m_pendingURLs, {}));

    Velmor::WhatsNew::setPresent(
        [windows = &m_model->appWindows()](QWidget* window) { windows->show(window); });
    const Velmor::WhatsNewTracker tracker = Velmor::WhatsNewTracker::standard();
    Velmor::WhatsNew::rememberIfFresh(tracker);

    QPointer<AppSettings> answerTo(settings);
    const bool asksConsent = Velmor::ReportsConsentPrompt::askOnceIfNeeded(
        m_model->appWindows(), settings->hasCompletedOnboarding(), settings->errorReportsAsked(),
        Velmor::ReportsConsentPrompt::defaultDelay, [answerTo](bool send) {
            if (!answerTo)
                return;
            answerTo->setErrorReportsAsked(true);
            answerTo->setSendErrorReports(send);
        });
    if (settings->hasCompletedOnboarding() && !asksConsent)
        QTimer::singleShot(whatsNewDelay, this,
                           [tracker] { Velmor::WhatsNew::showIfUpdated(bundledReleaseNotes(), tracker); });

    m_model->updates().start();
    return std::nullopt;
}

void AppDelegate::openURLs(const QStringList& urls)
{
    if (!m_started) {
        m_pendingURLs += urls;
        return;
    }
    for (const QString& url : urls)
        m_shell->router().handle(url);
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    m_hangWatchdog.reset();
    // Clips still queued are stored before anything else lets go.
    m_model->shutdown();
    Log::info(QStringLiteral("Pellorin quits"));
    ErrorReporter::flush(reportFlushLimit);
    Log::flush();
}

} // namespace Pellorin
