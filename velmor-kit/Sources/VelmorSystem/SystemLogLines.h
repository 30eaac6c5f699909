#pragma once

#include <QString>

namespace Velmor {

// The lines this module writes, with the levels of the application log (info, warn, error). They go to
// the system log under the module's own category.
namespace SystemLogLines {
void info(const QString& message);
void warn(const QString& message);
void error(const QString& message);
} // namespace SystemLogLines

} // namespace Velmor
