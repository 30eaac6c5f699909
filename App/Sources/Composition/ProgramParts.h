#pragma once

#include "Composition/AppShell.h"
#include "Model/AppModel.h"

#include <memory>

namespace Platform {
class SystemFacts;
} // namespace Platform

namespace Pellorin {

// What the program is made of over one desktop: the model's environment, what the panel and the windows
// take from the desktop themselves, and the facts the error reports tell of the system. The composition
// root builds it (SystemEnvironment::make), tests from fakes.
struct ProgramParts {
    AppModel::Environment model;
    AppShell::Desktop desktop;
    std::shared_ptr<const Platform::SystemFacts> systemFacts;
};

} // namespace Pellorin
