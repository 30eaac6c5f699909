#pragma once

#include "VelmorChangelog/Changelog.h"

#include <optional>

namespace Pellorin {

// The application's own release notes, compiled into it; none when they can't be read.
std::optional<Velmor::Changelog> bundledReleaseNotes();

} // namespace Pellorin
