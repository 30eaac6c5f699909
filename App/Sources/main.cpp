#include "AppDelegate.h"
#include "BuildInfo.h"
#include "Services/URLCommandRouter.h"
#include "Support/AddressSpace.h"
#include "Support/AppSettings.h"
#include "Services/CommandLine.h"
#include "Support/FileSizeSignal.h"
#include "Support/IconProvider.h"
#include "Support/QuitSignals.h"
#include "Services/SingleInstance.h"
#include "Composition/InstanceHandOff.h"
#include "Composition/SystemEnvironment.h"
#include "Composition/WindowSystem.h"
#include "Platform/Processes/Processes.h"
#include "Platform/SystemLog/SystemLog.h"
#include "VelmorDiagnostics/CrashCapture.h"
#include "VelmorDiagnostics/Log.h"
#include "VelmorDiagnostics/LowerLayersLog.h"
#include "VelmorSystem/AppRelaunch.h"
#include "VelmorSystem/SettingsFile.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

namespace {

QStringList rawArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    return arguments;
}

// Help and version answer before the application object exists, so they work without a display.
std::optional<int> answerWithoutStarting(const Pellorin::CommandLine& line, const QString& program)
{
    using Action = Pellorin::CommandLine::Action;
    switch (line.action) {
    case Action::help:
        std::fputs(Pellorin::CommandLine::usage(program).toLocal8Bit().constData(), stdout);
        return 0;
    case Action::version:
        std::fputs(Pellorin::CommandLine::versionText().toLocal8Bit().constData(), stdout);
        return 0;
    case Action::refuse:
        if (line.refusedURL) {
            // Said on the terminal (or to the desktop's URL handler) and in the log the running copy
            // keeps, where a URL that did nothing would otherwise leave no trace.
            std::fprintf(stderr, "%s: %s\n", program.toLocal8Bit().constData(),
                         line.error.toLocal8Bit().constData());
            Velmor::Log::warn(QStringLiteral("A start was refused: ") + line.error);
            Velmor::Log::flush();
            return Pellorin::CommandLine::refusedExitCode;
        }
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for the options.\n", program.toLocal8Bit().constData(),
                     line.error.toLocal8Bit().constData(), program.toLocal8Bit().constData());
        return Pellorin::CommandLine::refusedExitCode;
    case Action::run:
        break;
    }
    return std::nullopt;
}

// A start made of pellorin: URLs alone, or of nothing, is most often a key bound to "pellorin
// pellorin://toggle" or a second start by hand. The pellorin command hands the plain ones over before this
// program is even loaded; the rest that a running Pellorin can take (a user or port before "open", text
// beyond ASCII, a runtime folder only Qt's rule finds) go over here, before this process loads fonts,
// connects to the display or builds anything of the GUI. Everything else (options, Qt's own arguments, a
// URL to refuse, a message too long to send, no running instance) goes the long way, which says why.
std::optional<int> handOffEarly(const QStringList& arguments)
{
    const QStringList rest = arguments.mid(1);
    if (!std::all_of(rest.begin(), rest.end(), Pellorin::URLCommandRouter::isCommandURL))
        return std::nullopt;
    const Pellorin::CommandLine line = Pellorin::CommandLine::parse(arguments);
    if (line.action != Pellorin::CommandLine::Action::run)
        return std::nullopt;
    const QByteArray message = line.urls.isEmpty() ? Pellorin::SingleInstance::anotherStartMessage
                                                   : line.urls.join(u'\n').toUtf8() + '\n';
    if (message.size() > Pellorin::SingleInstance::messageLimit)
        return std::nullopt;
    using Pellorin::InstanceHandOff::Outcome;
    switch (Pellorin::InstanceHandOff::send(Pellorin::SingleInstance::defaultSocketPath(), message)) {
    case Outcome::noInstance:
        return std::nullopt;
    case Outcome::failed:
        std::fputs("Pellorin: the running Pellorin did not take the URLs\n", stderr);
        return 1;
    case Outcome::handedOver:
        if (line.urls.isEmpty())
            std::fputs("Pellorin is already running: its settings window is shown.\n", stdout);
        return 0;
    }
    return std::nullopt;
}

// Without an X server or a Wayland compositor there is no clipboard to record and nothing to show. One line
// says so before Qt would abort on the missing platform (and leave a crash record for the next start to
// report); a pellorin: URL still reaches a running Pellorin, which has its display.
std::optional<int> answerWithoutDisplay(int& argc, char** argv)
{
    const QStringList arguments = rawArguments(argc, argv);
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        arguments.contains(QStringLiteral("-display")))
        return std::nullopt;
    QStringList urls;
    for (const QString& argument : arguments.mid(1))
        if (Pellorin::URLCommandRouter::isCommandURL(argument))
            urls.append(argument);
    if (!urls.isEmpty()) {
        const QCoreApplication core(argc, argv);
        Pellorin::SingleInstance instance;
        if (instance.handOff(urls))
            return instance.handOffFailed() ? 1 : 0;
    }
    std::fputs("Pellorin needs a graphical session (X11 or Wayland), but neither DISPLAY nor WAYLAND_DISPLAY "
               "is set.\n",
               stderr);
    return 1;
}

// A start the memory limit cut short ends with one plain line and a failure, not an abort that would be
// recorded as a crash of the program.
int endForWantOfMemory()
{
    const QString line = Pellorin::AddressSpace::outOfMemoryLine();
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    Velmor::Log::warn(line);
    Velmor::Log::flush();
    return 1;
}

} // namespace

// In the global namespace and with C++ linkage: Q_INIT_RESOURCE declares the resource's function where it
// stands.
int programMain(int argc, char** argv)
{
    Pellorin::AddressSpace::economize();
    Pellorin::FileSizeSignal::ignore();
    const QString program = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QStringLiteral("pellorin");
    {
        // Qt's own options (-platform, -display, ...) are only known once QApplication has taken them out,
        // so this first look acts on --help and --version alone.
        const Pellorin::CommandLine line = Pellorin::CommandLine::parse(rawArguments(argc, argv));
        if (line.action == Pellorin::CommandLine::Action::help ||
            line.action == Pellorin::CommandLine::Action::version)
            return *answerWithoutStarting(line, program);
    }
    if (const std::optional<int> code = handOffEarly(rawArguments(argc, argv)))
        return *code;
    if (const std::optional<int> code = answerWithoutDisplay(argc, argv))
        return *code;
    // Crashes are recorded from here on, the opening and migration of the store included; the record an
    // earlier run left is set aside now and reported once the reporter is set up. The names come first:
    // the record lives in the log's folder, which is named after the application.
    QApplication::setApplicationName(QStringLiteral("Pellorin"));
    QApplication::setOrganizationName(QStringLiteral("Pellorin"));
    Velmor::CrashCapture::install(QFileInfo(Velmor::Log::fileURL()).absolutePath(),
                                  QByteArray(BuildInfo::build));
    Pellorin::WindowSystem::choose();
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QString::fromLatin1(BuildInfo::version));
    QApplication::setDesktopFileName(QStringLiteral("pellorin"));
    // The icon the package installs for desktops; every window, About and the welcome tour show it too.
    Q_INIT_RESOURCE(AppIcons);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/icons/pellorin.svg")));
    QApplication::setQuitOnLastWindowClosed(false);
    Pellorin::IconProvider::installFallbackTheme();
    const QStringList arguments = QApplication::arguments();
    if (const std::optional<int> code =
            answerWithoutStarting(Pellorin::CommandLine::parse(arguments), program))
        return *code;

    // The one log sink of the process, before anything logs, and one log for every layer: what a user looks
    // for when a copy is missing goes to the log file as well, which is where the README sends them.
    Platform::SystemLog::install(Pellorin::SystemEnvironment::log());
    Velmor::receiveLowerLayersLines();

    // A relaunched instance waits for its predecessor before it looks for a running one.
    std::shared_ptr<Platform::Processes> processes = Pellorin::SystemEnvironment::processes();
    Velmor::AppRelaunch::waitForPreviousInstance(arguments, *processes, Velmor::AppRelaunch::Clock::system());
    QStringList urls;
    for (const QString& argument : arguments.mid(1))
        if (Pellorin::URLCommandRouter::isCommandURL(argument))
            urls.append(argument);
    // The settings file is judged before the instance socket is taken: the look never blocks, and what
    // is refused is set aside now, so the start that holds the socket is one that goes on.
    Velmor::SettingsFile::guarded(Pellorin::AppSettings::defaultFilePath());
    Pellorin::SingleInstance instance;
    if (!instance.claim(urls)) {
        if (instance.handOffFailed())
            return 1;
        if (urls.isEmpty())
            std::fputs("Pellorin is already running: its settings window is shown.\n", stdout);
        return 0;
    }

    Pellorin::QuitSignals quitSignals;
    quitSignals.install();
    QObject::connect(&quitSignals, &Pellorin::QuitSignals::received, &app, [] { QApplication::quit(); });

    std::unique_ptr<Pellorin::AppDelegate> delegate;
    try {
        delegate = std::make_unique<Pellorin::AppDelegate>(Pellorin::SystemEnvironment::make());
    } catch (const Pellorin::AppModel::StoreUnavailable& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    } catch (const std::bad_alloc&) {
        return endForWantOfMemory();
    } catch (const std::system_error&) {
        // A thread that could not be started: the address space is what ran out.
        return endForWantOfMemory();
    }
    // URLs are routed once the model has started; until then the delegate keeps them.
    delegate->openURLs(urls);
    QObject::connect(&instance, &Pellorin::SingleInstance::urlReceived, delegate.get(),
                     [&delegate](const QString& url) { delegate->openURLs({url}); });
    // Starting Pellorin again by hand is how a user without a tray icon gets back to it.
    QObject::connect(&instance, &Pellorin::SingleInstance::anotherStartFound, delegate.get(),
                     [&delegate] { delegate->openURLs({QStringLiteral("pellorin://settings")}); });
    QObject::connect(&app, &QApplication::aboutToQuit, delegate.get(),
                     [&delegate] { delegate->applicationWillTerminate(); });

    int exitCode = 0;
    bool launchEnded = false;
    QTimer::singleShot(0, &app, [&] {
        try {
            if (const std::optional<int> code = delegate->applicationDidFinishLaunching(arguments)) {
                exitCode = *code;
                launchEnded = true;
                QApplication::quit();
            }
        } catch (const std::exception& error) {
            if (!dynamic_cast<const std::bad_alloc*>(&error) &&
                !dynamic_cast<const std::system_error*>(&error))
                throw;
            // Taking the half-made program apart needs memory too, and would abort where there is none;
            // every change it acknowledged is already in its files.
            std::_Exit(endForWantOfMemory());
        }
    });
    const int loopCode = app.exec();
    delegate->applicationWillTerminate();
    delegate.reset();
    return launchEnded ? exitCode : loopCode;
}

// The program, loaded and run by the pellorin command (App/Launcher) when the start is more than a hand-off.
extern "C" int pellorinMain(int argc, char** argv)
{
    return programMain(argc, argv);
}
