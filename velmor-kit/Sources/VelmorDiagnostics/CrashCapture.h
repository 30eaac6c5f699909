#pragma once

#include "VelmorDiagnostics/ErrorReporter.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace Velmor {

// Crashes of the application: a handler for the fatal signals writes a small record (signal, time, build,
// the crashing thread's return addresses, the loaded modules) to a file opened at start, then lets the
// signal end the process as it would have. At the next start the record becomes one report through the
// error reporter, with its gate, consent and scrubbing. The handler allocates nothing, takes no lock and
// calls nothing but system calls and a stack walk loaded in advance.
class CrashCapture {
public:
    CrashCapture() = delete;

    static constexpr int maxFrames = 64;
    static constexpr int buildLength = 40;
    // A record file larger than this is not read: it cannot be one of ours.
    static constexpr qint64 maxRecordBytes = 1024 * 1024;
    static constexpr qint64 maxModuleListBytes = 512 * 1024;

    // What a crash left behind.
    struct Record {
        int signal = 0;
        qint64 time = 0; // seconds since the epoch
        QByteArray build;
        std::vector<quint64> frames; // the crashing thread's return addresses, innermost first
        QByteArray modules;          // the process's memory map (/proc/self/maps) at the crash
    };

    // The record file in a folder (the log's).
    static QString recordPath(const QString& folder);
    // Where install() sets aside the record of an earlier run until it is filed.
    static QString earlierRecordPath(const QString& folder);

    // Turns the record a crash of an earlier run left in the folder (set aside by install(), or still in
    // its place when this process has not installed the handler) into one report (filed with the
    // reporter, which holds it until consent) and removes the file. A file that is no record of ours is
    // removed with a log line. Needs the application object and the configured reporter.
    // The build is the commit the program was built from; without one (a build from a source archive) the
    // executable's build id stands for it.
    static void fileRecordOfLastRun(const QString& folder, const QByteArray& build);
    // Sets aside the record an earlier run left, opens a fresh record file in the folder (created 0600,
    // never through a symbolic link) and installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and
    // SIGABRT. Answers whether crashes are captured. Meant for the very start of the process, before
    // anything that may crash.
    static bool install(const QString& folder, const QByteArray& build);
    // Gives the calling thread a stack of its own for the handler (freed when the thread ends), so that
    // a stack overflow on that thread is recorded too. Each thread needs its own; install() prepares the
    // thread that calls it. Cheap when the thread has one already.
    static void prepareThread();

    // The bytes of a record file, checked; absent for anything else (garbage, truncated, foreign).
    static std::optional<Record> parse(const QByteArray& bytes);
    // The bytes the handler would write for this record (for tests).
    static QByteArray serialize(const Record& record);
    // The report of a record: its stack symbolised when it comes from this very build, else only module
    // and offset, with the other build named.
    static ErrorReporter::Pending reportOf(const Record& record, const QByteArray& currentBuild);
    // "SIGSEGV" and the like.
    static QString signalName(int signal);
};

} // namespace Velmor
