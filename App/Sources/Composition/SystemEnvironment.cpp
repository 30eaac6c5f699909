// With the session types (Composition/*Session), the only code of the program that names an X11, Wayland or
// Linux implementation: this file picks the window system's session, whose type builds the services.
// Everything else receives its platform services from here, through AppModel::Environment (with the ways
// the model tells the user something) and AppShell::Desktop.
#include "Composition/SystemEnvironment.h"
#include "Composition/KWinSession.h"
#include "Composition/WindowSystem.h"
#include "Composition/X11Session.h"

#include "Platform/Linux/Processes/LinuxProcesses.h"
#include "Platform/Linux/SystemLog/JournaldSystemLog.h"
#include "Platform/Wayland/WaylandConnection.h"

#include "VelmorDiagnostics/Log.h"

namespace Pellorin {

namespace {

// This run's window system, chosen before Qt starts: its session, and why.
struct WindowSystemChoice {
    std::unique_ptr<DesktopSession> session;
    QString reason;
};

WindowSystemChoice& windowSystemChoice()
{
    static WindowSystemChoice choice;
    return choice;
}

} // namespace

void WindowSystem::choose()
{
    WindowSystemChoice& choice = windowSystemChoice();
    const QByteArray display = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty()) {
        choice.reason = QStringLiteral("X11: WAYLAND_DISPLAY is not set");
        return;
    }
    auto connection = std::make_shared<Platform::WaylandConnection>();
    if (!connection->isConnected()) {
        choice.reason = QStringLiteral("X11: %1").arg(connection->error());
        return;
    }
    if (connection->dataControl() == Platform::WaylandConnection::DataControl::none || !connection->seat()) {
        // GNOME's compositor, for one: its clipboard reaches X11 programs through Xwayland only.
        choice.reason = QStringLiteral("X11 through Xwayland: the Wayland compositor offers no clipboard "
                                       "data-control protocol");
        return;
    }
    choice.reason =
        QStringLiteral("Wayland: the compositor offers %1%2%3")
            .arg(connection->dataControl() == Platform::WaylandConnection::DataControl::ext
                     ? QStringLiteral("ext_data_control_v1")
                     : QStringLiteral("zwlr_data_control_manager_v1"),
                 connection->tracksToplevels() ? QStringLiteral(", the window list") : QString(),
                 connection->virtualKeyboardManager() ? QStringLiteral(", a virtual keyboard") : QString());
    choice.session = SystemEnvironment::session(std::move(connection));
    // Our windows go through the compositor itself unless the user asked Qt for another platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "wayland");
}

std::shared_ptr<Platform::SystemLog> SystemEnvironment::log()
{
    return Platform::JournaldSystemLog::makeDefault();
}

std::shared_ptr<Platform::Processes> SystemEnvironment::processes()
{
    return std::make_shared<Platform::LinuxProcesses>();
}

std::unique_ptr<DesktopSession>
SystemEnvironment::session(std::shared_ptr<Platform::WaylandConnection> wayland)
{
    if (!wayland)
        return std::make_unique<X11Session>();
    if (wayland->isKwin())
        return std::make_unique<KWinSession>(std::move(wayland));
    return std::make_unique<WaylandSession>(std::move(wayland));
}

ProgramParts SystemEnvironment::make()
{
    WindowSystemChoice& choice = windowSystemChoice();
    Velmor::Log::info(QStringLiteral("Window system: %1")
                          .arg(choice.reason.isEmpty() ? QStringLiteral("X11") : choice.reason));
    // X11 unless WindowSystem::choose found a compositor whose clipboard we can use (and where it was never
    // asked, as in tests: the X server of DISPLAY).
    if (!choice.session)
        choice.session = session(nullptr);
    return choice.session->make();
}

} // namespace Pellorin
