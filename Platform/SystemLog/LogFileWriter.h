#pragma once

#include "Platform/SystemLog/SystemLog.h"

#include <QString>

#include <functional>

namespace Platform {

// The program's own log file, where the user is sent to look when a copy is missing: the lines that tell of
// a copy not stored, a read given up, an offer refused or a desktop service that failed go there as well as
// to the system log. The code below the application log (this layer, and the libraries that do not link
// it) writes its lines here rather than take a logging function from its owner, so that every line takes
// one path: the application log's. The program
// installs the writer of its log once at the start (that writer puts each line in the file and in the system
// log alike); until then, and in tests that install none, the lines go to the system log's sink alone.
class LogFileWriter {
public:
    using Writer = std::function<void(LogLevel level, const QString& message)>;

    static void install(Writer writer);
    // To the installed writer, or else to the installed system log sink: one line in the system log either
    // way.
    static void write(const QString& subsystem, const QString& category, LogLevel level,
                      const QString& message);
};

} // namespace Platform
