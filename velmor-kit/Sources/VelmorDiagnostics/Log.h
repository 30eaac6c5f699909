#pragma once

#include "VelmorDiagnostics/ErrorReporter.h"

#include <QString>

#include <exception>
#include <optional>
#include <source_location>

namespace Velmor {

// The application log. Every line goes to the system log and to a plain-text file that is rotated by size
// and age ($XDG_STATE_HOME/<app name>/<app name in lower case>.log); while error reporting is on it also
// becomes a breadcrumb of the next report. Callable from any thread, never throws and never blocks on the
// disk: the file is written on a serial queue of its own.
//
// The application name is read once, on first use: set QCoreApplication::applicationName before the
// first line is logged.
class Log {
public:
    Log() = delete;

    static constexpr qint64 rotationSize = 2'000'000; // bytes; a larger file is rotated before the next line
    static constexpr int tailWindow = 96'000;         // bytes read by tail(lines)

    static QString appName();
    // $XDG_STATE_HOME/<appName> (default ~/.local/state), or <temp>/<appName>TestLogs under tests.
    static QString directory();
    static QString fileURL();
    static QString oldFileURL();
    // A test program of this project (its name ends in "Tests"), or VELMOR_UNDER_TESTS is set.
    static bool isUnderTests();

    static void info(const QString& message) noexcept;
    static void warn(const QString& message) noexcept;
    // Warns about each exact text at most once per process.
    static void warnOnce(const QString& message) noexcept;
    // Writes an ERROR line, then files an error report under the policy, grouped by the caller's
    // "<module>/<file>:<line>".
    static void error(const QString& message, ErrorReporter::Policy report = ErrorReporter::Policy::always,
                      std::source_location where = std::source_location::current()) noexcept;
    static void error(const QString& message, ErrorReporter::Policy report, const QString& fileID,
                      unsigned line) noexcept;

    // Blocks until every line queued so far is in the file. Never call it from the log's own queue.
    static void flush();

    // The last lines of the log file (at most tailWindow bytes of it), home folders replaced by "~".
    static std::optional<QString> tail(int lines);
    // The last `lines` lines of at most the last `window` bytes of the file, home folders replaced by "~";
    // absent when the file can't be read or is empty.
    static std::optional<QString> tail(const QString& path, int lines, quint64 window);

    // The short log text of an error: never its user-facing description.
    static QString describe(const std::exception& error);

    // Replaces the user's home folders and every /home/<name> by "~". Safe from any thread.
    static QString redactingUserPaths(const QString& text);

    // "<module>/<file name>" of a source location: the folder that holds the file (the one above it when
    // that folder is a package's Sources folder) and the file's name.
    static QString fileID(const std::source_location& where);
};

} // namespace Velmor
