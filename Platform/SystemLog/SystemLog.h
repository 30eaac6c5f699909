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

    // The process-wide log: the journal where one runs, else standard error. Tests may replace it.
    static SystemLog& shared();
    static void setShared(std::shared_ptr<SystemLog> log);
};

} // namespace Platform
