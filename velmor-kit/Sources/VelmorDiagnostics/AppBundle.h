#pragma once

#include <QString>

#include <optional>

namespace Velmor {

// What the support modules know about the running application: its name, identifier, version and where
// its executable lies. Taken from QCoreApplication and the generated build information.
struct AppBundle {
    std::optional<QString> name;         // QCoreApplication::applicationName
    std::optional<QString> identifier;   // reverse-DNS identifier of the build
    std::optional<QString> shortVersion; // "1.2.0"
    std::optional<QString> version;      // the build (commit) identifier
    QString executablePath;

    bool operator==(const AppBundle&) const = default;

    static AppBundle main();
    // "/usr" or "/opt" when the executable lies in the system's program folders, where packages install it.
    static std::optional<QString> installedRoot(const QString& executablePath);
    // The process's own name (without folder), available before QCoreApplication exists.
    static QString processName();
};

} // namespace Velmor
