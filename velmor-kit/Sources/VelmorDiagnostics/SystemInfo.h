#pragma once

#include "VelmorDiagnostics/AppBundle.h"

#include <QMap>
#include <QString>

#include <cstdint>

namespace Platform {
class SystemFacts;
}

namespace Velmor {

// The facts about the machine and the installation that accompany every error report. No value names
// the user, the machine or a path inside the user's folders. Safe from any thread.
class SystemInfo {
public:
    SystemInfo() = delete;

    // Exactly the keys "model", "chip", "ram_gb", "cpu_cores", "macos" (the operating system),
    // "app_version", "app_path" and "free_disk_gb".
    static QMap<QString, QString> collect(const Platform::SystemFacts& facts, const AppBundle& bundle,
                                          const QString& homeFolder);

    static QString chip(const Platform::SystemFacts& facts);
    // Whole gibibytes, rounded down.
    static QString ramGB(std::uint64_t physicalMemoryBytes);
    // Whole decimal gigabytes, rounded down; "?" when unknown.
    static QString freeDiskGB(const Platform::SystemFacts& facts, const QString& homeFolder);
    // "<short version> (<build>)", each missing part "?".
    static QString appVersion(const AppBundle& bundle);
    // The installation folder ("/usr", "/opt"), or "other": never the path itself.
    static QString appPath(const AppBundle& bundle);
};

} // namespace Velmor
