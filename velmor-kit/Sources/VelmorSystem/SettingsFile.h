#pragma once

#include <QString>

#include <optional>

namespace Velmor {

// The one way a settings file reaches QSettings. QSettings opens whatever is at its path, follows links
// (and rewrites their targets), blocks on a FIFO and reads a file whole, so the file is looked at first:
// it is opened without following a link and without blocking, and used only when it is a regular file of
// this user of at most sizeLimit bytes (a missing one is made empty, 0600). Anything else is renamed aside
// (left where it is when it belongs to someone else or can't be renamed) with one log line, and the
// settings live in memory for the rest of the run. The verdict is taken once per path and process, so
// every QSettings over the file agrees, the in-memory one included.
class SettingsFile {
public:
    SettingsFile() = delete;

    static constexpr qint64 sizeLimit = 1024 * 1024;

    // What to hand QSettings for the file at `path`: the path itself, or one under a file that is no
    // folder (nothing can ever be there and QSettings keeps its values in memory, shared by every
    // QSettings of this process over the same file).
    static QString guarded(const QString& path);
    // Why the file at `path` was refused, in words for the user; absent when it is in use (or not yet
    // looked at).
    static std::optional<QString> refusal(const QString& path);
    // Whether QSettings over this path keeps its values in memory only.
    static bool isInMemory(const QString& settingsPath);

    // Forgets every verdict: for tests that put another file in the way.
    static void forgetForTesting();
};

} // namespace Velmor
