#pragma once

#include "Composition/ProgramParts.h"

#include <memory>

namespace Platform {
class Processes;
class SystemLog;
class WaylandConnection;
} // namespace Platform

// The one place that picks the implementations of the platform services: the session of this run's window
// system (WindowSystem::choose decides which, before Qt starts), whose type builds them. Everything else
// receives them; tests hand in fakes the same way.
namespace Pellorin {

class DesktopSession;

namespace SystemEnvironment {

// The program's parts over this desktop.
ProgramParts make();
// The session over a Wayland compositor whose clipboard we use (KWin's or the wlroots one), or over X11
// without one.
std::unique_ptr<DesktopSession> session(std::shared_ptr<Platform::WaylandConnection> wayland);
std::shared_ptr<Platform::Processes> processes();
// The process's log sink, which main installs once (Platform::SystemLog::install).
std::shared_ptr<Platform::SystemLog> log();

} // namespace SystemEnvironment

} // namespace Pellorin
