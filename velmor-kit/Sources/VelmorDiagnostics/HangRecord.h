#pragma once

#include "VelmorDiagnostics/ErrorReporter.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace Velmor {

// What the hang watchdog leaves on disk while the GUI thread stands still: when the process is ended in
// that state (the user or the system kills it), the hang is still reported, at the next start, through
// the error reporter with its gate, consent and scrubbing. The stack is resolved to names when the hang
// is noticed, by the build that hung, so the record means the same to any later build.
class HangRecord {
public:
    HangRecord() = delete;

    // A record file larger than this is not read: it cannot be one of ours.
    static constexpr qint64 maxRecordBytes = 256 * 1024;
    static constexpr int maxFrames = 64;

    struct Record {
        QByteArray build;
        qint64 time = 0;               // seconds since the epoch when the hang was noticed
        qint64 waitedMs = 0;           // how long the loop had not answered by then
        ReportEvent::StackTrace stack; // the GUI thread's, innermost first
        bool operator==(const Record&) const = default;
    };

    // The record file in a folder (the log's).
    static QString recordPath(const QString& folder);

    // Writes the record (created 0600, never through a symbolic link), replacing an earlier one. Any
    // thread; answers whether it was written.
    static bool write(const QString& folder, const Record& record);
    // Removes the record: the hang it tells of ended and was reported.
    static void remove(const QString& folder);

    // Turns the record a hang of an earlier run left in the folder into one report (handed to `file`; by
    // default filed with the error reporter, which holds it until consent) and removes the file. A file
    // that is no record of ours is removed with a log line. Call before the watchdog of this run starts.
    static void fileRecordOfLastRun(const QString& folder,
                                    const std::function<void(const ErrorReporter::Pending&)>& file = {});

    static QByteArray serialize(const Record& record);
    // The bytes of a record file, checked; absent for anything else (garbage, truncated, foreign).
    static std::optional<Record> parse(const QByteArray& bytes);
    static ErrorReporter::Pending reportOf(const Record& record);
};

} // namespace Velmor
