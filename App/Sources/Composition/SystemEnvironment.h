#pragma once

#include "Composition/ProgramParts.h"

#include <memory>

namespace Platform {
class Processes;
class SystemLog;
} // namespace Platform

// The one place that picks the implementations of the platform services: the X11 or Wayland ones of this
// session (WindowSystem::choose decides which, before Qt starts) and the Linux ones. Everything else
// receives them; tests hand in fakes the same way.
namespace Pellorin::SystemEnvironment {

// The program's parts over this desktop.
ProgramParts make();
std::shared_ptr<Platform::Processes> processes();
// The process's log sink, which main installs once (Platform::SystemLog::install).
std::shared_ptr<Platform::SystemLog> log();

} // namespace Pellorin::SystemEnvironment
