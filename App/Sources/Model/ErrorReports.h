#pragma once

#include "VelmorDiagnostics/ErrorReporter.h"

namespace Pellorin {

class AppModel;

// The application's state attached to every error report: fourteen pairs that say what the user had
// switched on, never what they copied.
namespace ErrorReports {

// Installs the state provider for the model; it answers nothing once the model is gone.
void configure(AppModel& model);
Velmor::ErrorReporter::StringMap state(AppModel& model);

} // namespace ErrorReports

} // namespace Pellorin
