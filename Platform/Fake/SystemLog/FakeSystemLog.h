#pragma once

#include "Platform/SystemLog/SystemLog.h"

#include <mutex>
#include <vector>

namespace Platform {

// Keeps every line in memory, for tests of the code that logs.
class FakeSystemLog : public SystemLog {
public:
    struct Entry {
        QString subsystem;
        QString category;
        LogLevel level;
        QString message;
        bool operator==(const Entry&) const = default;
    };

    void write(const QString& subsystem, const QString& category, LogLevel level,
               const QString& message) override;
    std::vector<Entry> entries() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

} // namespace Platform
