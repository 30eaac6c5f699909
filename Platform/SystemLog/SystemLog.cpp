/*
 * Guards the process's log sink with a mutex, so that install() and writes may run on different
 * threads.
 */
#include "Platform/SystemLog/SystemLog.h"

#include <mutex>

namespace Platform {

namespace {
std::mutex installedMutex;
std::shared_ptr<SystemLog> installedLog;
} // namespace

void SystemLog::install(std::shared_ptr<SystemLog> log)
{
    std::lock_guard lock(installedMutex);
    installedLog = std::move(log);
}

std::shared_ptr<SystemLog> SystemLog::installed()
{
    std::lock_guard lock(installedMutex);
    return installedLog;
}

void SystemLog::writeToInstalled(const QString& subsystem, const QString& category, LogLevel level,
                                 const QString& message)
{
    // The lock is already released here, so a slow sink does not block others and may log itself.
    if (const std::shared_ptr<SystemLog> log = installed())
        log->write(subsystem, category, level, message);
}

} // namespace Platform
