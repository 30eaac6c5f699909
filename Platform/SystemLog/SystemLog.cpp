#include "Platform/SystemLog/SystemLog.h"

#include "Platform/SystemLog/JournaldSystemLog.h"

#include <mutex>
#include <vector>

namespace Platform {

namespace {
std::mutex sharedMutex;
std::shared_ptr<SystemLog> sharedLog;
} // namespace

SystemLog& SystemLog::shared()
{
    std::lock_guard lock(sharedMutex);
    if (!sharedLog)
        sharedLog = JournaldSystemLog::makeDefault();
    return *sharedLog;
}

void SystemLog::setShared(std::shared_ptr<SystemLog> log)
{
    // A replaced log stays alive for the process's lifetime: a reference handed out by shared() before
    // the replacement may still be in use on another thread.
    static std::vector<std::shared_ptr<SystemLog>> retired;
    std::lock_guard lock(sharedMutex);
    if (sharedLog)
        retired.push_back(sharedLog);
    sharedLog = std::move(log);
}

} // namespace Platform
