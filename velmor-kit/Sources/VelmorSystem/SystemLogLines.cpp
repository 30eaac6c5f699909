/*
 * Sends a message to the shared system log under the "app" category. The subsystem is looked up on
 * each call: the organization domain or, when that is empty, the application name, so a later
 * change of either shows in the next line.
 */
#include "VelmorSystem/SystemLogLines.h"

#include "Platform/SystemLog/SystemLog.h"

#include <QCoreApplication>

namespace Velmor::SystemLogLines {

namespace {
void write(Platform::LogLevel level, const QString& message)
{
    QString subsystem = QCoreApplication::organizationDomain();
    if (subsystem.isEmpty())
        subsystem = QCoreApplication::applicationName();
    Platform::SystemLog::shared().write(subsystem, QStringLiteral("app"), level, message);
}
} // namespace

void info(const QString& message)
{
    write(Platform::LogLevel::Info, message);
}

void warn(const QString& message)
{
    write(Platform::LogLevel::Error, message);
}

void error(const QString& message)
{
    write(Platform::LogLevel::Error, message);
}

} // namespace Velmor::SystemLogLines
