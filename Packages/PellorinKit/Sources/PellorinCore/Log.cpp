/*
 * Sends messages to the system log under a fixed subsystem and category. The four level methods
 * differ only in the level they hand to write(), which adds the channel's two names and passes
 * everything on. Three accessors supply ready channels with one common subsystem.
 */
#include "PellorinCore/Log.h"

namespace Pellorin {

LogChannel::LogChannel(QString subsystem, QString category)
    : m_subsystem(std::move(subsystem))
    , m_category(std::move(category))
{
}

void LogChannel::write(Platform::LogLevel level, const QString& message) const
{
    Platform::SystemLog::writeToInstalled(m_subsystem, m_category, level, message);
}

void LogChannel::debug(const QString& message) const
{
    write(Platform::LogLevel::Debug, message);
}
void LogChannel::info(const QString& message) const
{
    write(Platform::LogLevel::Info, message);
}
void LogChannel::notice(const QString& message) const
{
    write(Platform::LogLevel::Default, message);
}
void LogChannel::error(const QString& message) const
{
    write(Platform::LogLevel::Error, message);
}

const LogChannel& PellorinLog::storage()
{
    // The language guards a function-local static's initialisation, so threads racing on the first
    // call still build one channel.
    static const LogChannel channel(subsystem, QStringLiteral("storage"));
    return channel;
}

const LogChannel& PellorinLog::capture()
{
    static const LogChannel channel(subsystem, QStringLiteral("capture"));
    return channel;
}

const LogChannel& PellorinLog::paste()
{
    static const LogChannel channel(subsystem, QStringLiteral("paste"));
    return channel;
}

} // namespace Pellorin
