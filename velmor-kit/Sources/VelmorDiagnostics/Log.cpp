/*
 * Stamps each message as a line and sends it three ways: to the error reporter as a breadcrumb, to
 * the file through a serial queue, and straight to the system log. The public logging calls meet
 * in write(), which builds the line on the caller's thread and leaves the disk to appendOnQueue().
 * The names, the folder and the writer are each set up once, on first use, the writer resting on
 * the other two. Reading the log back drains the queue first, then hides home folders in the text.
 */
#include "VelmorDiagnostics/Log.h"

#include "VelmorDiagnostics/AppBundle.h"
#include "VelmorDiagnostics/Error.h"
#include "VelmorDiagnostics/LogFile.h"
#include "VelmorDiagnostics/LowerLayersLog.h"
#include "VelmorDiagnostics/SerialQueue.h"
#include "VelmorDiagnostics/UserPathRedactor.h"

#include "Platform/SystemLog/LogFileWriter.h"
#include "Platform/SystemLog/SystemLog.h"

#include <QDir>
#include <QSet>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <memory>
#include <mutex>
#include <system_error>
#include <typeinfo>

namespace Velmor {

namespace {

const QString category = QStringLiteral("app");

struct Identity {
    QString appName;
    QString subsystem;
};

// Without a bundle name the process name stands in, and without an identifier the application name
// does. The answer is kept, so the folder, file name and subsystem can't drift apart while the
// process runs.
const Identity& identity()
{
    static const Identity value = [] {
        const AppBundle bundle = AppBundle::main();
        Identity id;
        id.appName = bundle.name.value_or(AppBundle::processName());
        id.subsystem = bundle.identifier.value_or(id.appName);
        return id;
    }();
    return value;
}

// An unset or relative XDG_STATE_HOME is ignored: a relative folder would depend on the working
// directory.
QString stateHome()
{
    const QString configured = qEnvironmentVariable("XDG_STATE_HOME");
    if (QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::homePath() + QStringLiteral("/.local/state");
}

// The choice between test and normal folder is made at the first call and kept. A failure to make
// the folder is not reported here; append() tries again when opening the file fails with ENOENT.
const QString& directoryValue()
{
    static const QString value = [] {
        const QString folder = Log::isUnderTests() ? QDir::tempPath() + QLatin1Char('/') +
                                                         identity().appName + QStringLiteral("TestLogs")
                                                   : stateHome() + QLatin1Char('/') + identity().appName;
        LogFile::makeFolder(folder);
        return folder;
    }();
    return value;
}

// The file and the queue that writes it live until the process ends: lines logged from static
// destructors and late threads still have somewhere to go. Whatever is queued is written at exit.
struct Writer {
    SerialQueue queue{"velmorkit.log"};
    LogFile file{directoryValue(), identity().appName.toLower()};
    bool failing = false; // touched on the queue only
};

// Building the Writer completes the statics of identity() and directoryValue() before atexit() is
// called, so they are destroyed only after the flush has run and the last queued lines can still
// use them.
Writer& writer()
{
    static Writer* const value = [] {
        auto* created = new Writer;
        std::atexit([] { Log::flush(); });
        return created;
    }();
    return *value;
}

// UTC, in the exact layout LogFile::lineTime() reads back. 1735787045678 ms splits into 1735787045
// s and 678 ms, giving 2025-01-02T03:04:05.678Z.
QByteArray timestamp(std::chrono::system_clock::time_point now)
{
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(millis % 1000));
    return QByteArray(text);
}

void appendOnQueue(const QByteArray& line)
{
    Writer& w = writer();
    const int failure = w.file.append(line);
    if (failure == 0) {
        w.failing = false;
        return;
    }
    // The system log got the line already; say once per run of failures why the file didn't.
    if (!w.failing) {
        // Goes to the system log directly, because a line logged through write() would be queued
        // for the same failing file. Two failures, a success and another failure give two such
        // messages.
        w.failing = true;
        Platform::SystemLog::writeToInstalled(
            identity().subsystem, category, Platform::LogLevel::Error,
            QStringLiteral("Журнал не записывается в %1: %2")
                .arg(w.file.path(), QString::fromLocal8Bit(std::strerror(failure))));
    }
}

void write(const char* levelText, Platform::LogLevel systemLevel, const QString& message)
{
    const QString level = QLatin1String(levelText);
    ErrorReporter::breadcrumb(level, message);
    // Taken before queueing, so the line tells when it was logged and not when the disk was
    // reached.
    QByteArray line = timestamp(std::chrono::system_clock::now());
    line += " [";
    line += levelText;
    line += "] ";
    line += message.toUtf8();
    line += '\n';
    writer().queue.async([line = std::move(line)] { appendOnQueue(line); });
    Platform::SystemLog::writeToInstalled(identity().subsystem, category, systemLevel, message);
}

// Guards the set in said(); hold it for as long as the set is used.
std::mutex saidMutex;
QSet<QString>& said()
{
    static QSet<QString> texts;
    return texts;
}

QString demangled(const char* name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                std::free);
    return QString::fromUtf8(status == 0 && text ? text.get() : name);
}

} // namespace

QString Log::appName()
{
    return identity().appName;
}

QString Log::directory()
{
    return directoryValue();
}

QString Log::fileURL()
{
    return directoryValue() + QLatin1Char('/') + appName().toLower() + QStringLiteral(".log");
}

QString Log::oldFileURL()
{
    return directoryValue() + QLatin1Char('/') + appName().toLower() + QStringLiteral(".old.log");
}

bool Log::isUnderTests()
{
    return qEnvironmentVariableIsSet("VELMOR_UNDER_TESTS") ||
           AppBundle::processName().endsWith(QLatin1String("Tests"));
}

// An exception leaving a noexcept function would end the process, so a line that can't be built or
// queued is dropped instead. The other logging calls do the same.
void Log::info(const QString& message) noexcept
{
    try {
        write("INFO", Platform::LogLevel::Info, message);
    } catch (...) {
    }
}

void Log::warn(const QString& message) noexcept
{
    try {
        write("WARN", Platform::LogLevel::Error, message);
    } catch (...) {
    }
}

// Texts are kept until the process ends, so a message with a changing number in it warns each time
// and grows the set. The lock is released before warn(), which keeps other callers from waiting on
// the writing.
void Log::warnOnce(const QString& message) noexcept
{
    try {
        bool first = false;
        {
            std::lock_guard lock(saidMutex);
            auto& texts = said();
            if (!texts.contains(message)) {
                texts.insert(message);
                first = true;
            }
        }
        if (first)
            warn(message);
    } catch (...) {
    }
}

void Log::error(const QString& message, ErrorReporter::Policy report, std::source_location where) noexcept
{
    try {
        error(message, report, fileID(where), where.line());
    } catch (...) {
    }
}

// The policy governs only the report: with Policy::never the ERROR line is still written.
void Log::error(const QString& message, ErrorReporter::Policy report, const QString& fileID,
                unsigned line) noexcept
{
    try {
        write("ERROR", Platform::LogLevel::Error, message);
        if (report != ErrorReporter::Policy::never)
            ErrorReporter::report(message, ErrorReporter::Level::error,
                                  fileID + QLatin1Char(':') + QString::number(line), {}, report);
    } catch (...) {
    }
}

// Lines at Error level or above arrive as warnings, not through Log::error(), so they file no
// error report.
void receiveLowerLayersLines()
{
    Platform::LogFileWriter::install([](Platform::LogLevel level, const QString& message) {
        if (level >= Platform::LogLevel::Error)
            Log::warn(message);
        else
            Log::info(message);
    });
}

void Log::flush()
{
    writer().queue.drain();
}

std::optional<QString> Log::tail(int lines)
{
    flush();
    return tail(fileURL(), lines, tailWindow);
}

std::optional<QString> Log::tail(const QString& path, int lines, quint64 window)
{
    const std::optional<QString> text = LogFile::tail(path, lines, window);
    if (!text)
        return std::nullopt;
    return redactingUserPaths(*text);
}

// The order matters only for what is told: our own errors describe themselves, system errors give
// category and code, such as "generic#2" for ENOENT in the generic category.
QString Log::describe(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error))
        return own->logDescription();
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return QString::fromUtf8(system->code().category().name()) + QLatin1Char('#') +
               QString::number(system->code().value());
    // what() may hold user content: the type alone says what failed.
    return demangled(typeid(error).name());
}

QString Log::redactingUserPaths(const QString& text)
{
    return UserPathRedactor::shared().redact(text);
}

// "/src/velmor-kit/Sources/VelmorDiagnostics/Log.cpp" gives "VelmorDiagnostics/Log.cpp", while
// "/src/tool/Sources/main.cpp" steps over Sources and gives "tool/main.cpp". A bare file name is
// returned alone.
QString Log::fileID(const std::source_location& where)
{
    const QStringList parts =
        QString::fromUtf8(where.file_name()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    if (parts.size() == 1)
        return parts.last();
    QString module = parts.at(parts.size() - 2);
    if (module == QLatin1String("Sources") && parts.size() >= 3)
        module = parts.at(parts.size() - 3);
    return module + QLatin1Char('/') + parts.last();
}

} // namespace Velmor
