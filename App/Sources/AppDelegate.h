#pragma once

#include "Composition/ProgramParts.h"

#include "VelmorDiagnostics/HangWatchdog.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace Pellorin {

class AppShell;
class MenuBarMenu;

// Drives the application's life: creates the root model, the shell with the panel and windows on it, the tray
// menu, runs the launch steps and the quit path (also for SIGTERM, SIGINT and SIGHUP, which arrive here as an
// ordinary quit).
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // Creates the model; throws AppModel::StoreUnavailable when it cannot.
    explicit AppDelegate(ProgramParts parts, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch steps. Answers the exit code when a command-line test command was handled (the
    // application should then end with it); otherwise the model is started and none is answered.
    std::optional<int> applicationDidFinishLaunching(const QStringList& arguments);
    // The quit path: capture stopped and drained, "Pellorin quits", reports and the log flushed.
    void applicationWillTerminate();
    // pellorin: URLs opened with the program, in order. Those that come before the model has started
    // wait for it; none is lost.
    void openURLs(const QStringList& urls);

    AppModel& model() { return *m_model; }
    AppShell& shell() { return *m_shell; }
    // The tray menu, made when the launch shows it (or on first use before that).
    MenuBarMenu& menu();

private:
    std::shared_ptr<const Platform::SystemFacts> m_systemFacts;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<AppShell> m_shell;
    std::unique_ptr<MenuBarMenu> m_menu;
    std::unique_ptr<Velmor::HangWatchdog> m_hangWatchdog;
    bool m_terminated = false;
    bool m_started = false;
    QStringList m_pendingURLs;
};

} // namespace Pellorin
