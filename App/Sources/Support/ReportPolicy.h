#pragma once

#include "VelmorDiagnostics/ErrorReporter.h"

#include <exception>

namespace Pellorin {

// Whether a failure of the application's own work is worth an error report: a cancellation (of a task,
// or by the user) never is; everything else always is.
Velmor::ErrorReporter::Policy reportPolicy(const std::exception& error);

} // namespace Pellorin
