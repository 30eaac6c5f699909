/*
 * Routes log lines to the installed writer, or to the system log while there is none; an empty
 * function passed to install() removes the writer.
 */
#include "Platform/SystemLog/LogFileWriter.h"

#include <memory>
#include <mutex>

namespace Platform {

namespace {
std::mutex writerMutex;
std::shared_ptr<const LogFileWriter::Writer> installedWriter;
} // namespace

void LogFileWriter::install(Writer writer)
{
    std::lock_guard lock(writerMutex);
    installedWriter = writer ? std::make_shared<const Writer>(std::move(writer)) : nullptr;
}

void LogFileWriter::write(const QString& subsystem, const QString& category, LogLevel level,
                          const QString& message)
{
    std::shared_ptr<const Writer> writer;
    {
        // Only the pointer is copied under the lock, so a writer may itself log without deadlock.
        std::lock_guard lock(writerMutex);
        writer = installedWriter;
    }
    if (writer)
        (*writer)(level, message);
    else
        SystemLog::writeToInstalled(subsystem, category, level, message);
}

} // namespace Platform
