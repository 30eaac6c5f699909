#pragma once

#include "Platform/SystemLog/SystemLog.h"

namespace Platform {

// Writes to the systemd journal with the subsystem and category as their own fields
// (PELLORIN_SUBSYSTEM, PELLORIN_CATEGORY); where no journal listens, writes one line per message to
// standard error instead.
class JournaldSystemLog : public SystemLog {
public:
    enum class Target { Journal, StandardError };

    explicit JournaldSystemLog(Target target);
    void write(const QString& subsystem, const QString& category, LogLevel level,
               const QString& message) override;
    Target target() const { return m_target; }

    // The journal when its socket exists, else standard error.
    static std::shared_ptr<SystemLog> makeDefault();
    static bool journalAvailable();
    static int syslogPriority(LogLevel level);

private:
    Target m_target;
};

} // namespace Platform
