#pragma once

#include <QString>

#include <memory>

namespace Platform {

// Severity of a system-log line, from least to most severe.
enum class LogLevel { Debug, Info, Default, Error, Fault };

// The system's log: every line carries the writer's subsystem and category so that the lines of one
// channel can be filtered. Never handed clip content.
class SystemLog {
public:
    virtual ~SystemLog() = default;
    virtual void write(const QString& subsystem, const QString& category, LogLevel level,
                       const QString& message) = 0;

    // The process's one log sink. Logging is process-wide by nature (every layer and thread writes, none
    // should carry a log object), so the program installs its sink once at the start and tests install a
    // fake; nothing is picked by default, and until a sink is installed lines go nowhere.
    static void install(std::shared_ptr<SystemLog> log);
    // The installed sink (null when none): the caller keeps it alive for as long as it writes, so a
    // replacement on another thread never pulls it away mid-line.
    static std::shared_ptr<SystemLog> installed();
    // Writes to the installed sink, if any.
    static void writeToInstalled(const QString& subsystem, const QString& category, LogLevel level,
                                 const QString& message);
};

} // namespace Platform
