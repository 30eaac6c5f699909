#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace Platform {
class Processes;
class AppPresence;
} // namespace Platform

namespace Velmor {

// Restarting the application, and the new instance's wait for the old one to be gone.
namespace AppRelaunch {

inline constexpr std::chrono::milliseconds previousInstanceLimit{5000};
inline constexpr std::chrono::milliseconds previousInstanceStep{50};
inline const QString relaunchedFromOption = QStringLiteral("--relaunched-from");
inline const QString sandboxVariable = QStringLiteral("APP_SANDBOX_CONTAINER_ID");

// The shell waits for the old process ($1) and then replaces itself by the application ($0).
QString relaunchScript();

bool isSandboxed();

// Starts the new instance and, once that has worked, ends this one through the normal quit path.
void relaunch(Platform::Processes& processes, Platform::AppPresence& presence);

// The process number after the first "--relaunched-from": a signed 32-bit decimal with an optional sign
// and nothing else. Absent when the option, its value or a valid number is missing.
std::optional<qint64> previousInstancePid(const QStringList& arguments);

struct Clock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
    static Clock system();
};

// Blocks the calling thread until the previous instance named on the command line has ended, at most
// five seconds. A missing or malformed number, one that is not positive, or our own, means no wait.
void waitForPreviousInstance(const QStringList& arguments, Platform::Processes& processes,
                             const Clock& clock);

} // namespace AppRelaunch

} // namespace Velmor
