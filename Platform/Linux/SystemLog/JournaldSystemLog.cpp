/*
 * Sends each log message to the systemd journal or to standard error. makeDefault() chooses the
 * target once, by whether the journal's socket is writable at that moment. A message the journal
 * does not accept falls through to standard error, so nothing is dropped just because the journal
 * stopped after the choice was made.
 */
#include "Platform/Linux/SystemLog/JournaldSystemLog.h"

#include <QByteArray>

#include <cstdio>
#include <mutex>
#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

namespace Platform {

JournaldSystemLog::JournaldSystemLog(Target target)
    : m_target(target)
{
}

int JournaldSystemLog::syslogPriority(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return LOG_DEBUG;
    case LogLevel::Info:
        return LOG_INFO;
    case LogLevel::Default:
        return LOG_NOTICE;
    case LogLevel::Error:
        return LOG_ERR;
    case LogLevel::Fault:
        return LOG_CRIT;
    }
    // Reached only by a value outside the enumerators, which is then treated like Default.
    return LOG_NOTICE;
}

bool JournaldSystemLog::journalAvailable()
{
    return access("/run/systemd/journal/socket", W_OK) == 0;
}

std::shared_ptr<SystemLog> JournaldSystemLog::makeDefault()
{
    return std::make_shared<JournaldSystemLog>(journalAvailable() ? Target::Journal : Target::StandardError);
}

void JournaldSystemLog::write(const QString& subsystem, const QString& category, LogLevel level,
                              const QString& message)
{
    const QByteArray text = message.toUtf8();
    const QByteArray sub = subsystem.toUtf8();
    const QByteArray cat = category.toUtf8();
    const int priority = syslogPriority(level);
    if (m_target == Target::Journal) {
        // Each format takes the argument after it and the null ends the list. Passing the message
        // through %s keeps its percent signs literal.
        const int rc = sd_journal_send("MESSAGE=%s", text.constData(), "PRIORITY=%d", priority,
                                       "SYSLOG_IDENTIFIER=pellorin", "PELLORIN_SUBSYSTEM=%s", sub.constData(),
                                       "PELLORIN_CATEGORY=%s", cat.constData(), nullptr);
        if (rc >= 0)
            return;
    }
    // Static, so every instance shares the one lock, as they all share the one stream.
    static std::mutex stderrMutex;
    std::lock_guard lock(stderrMutex);
    std::fprintf(stderr, "pellorin[%s:%s] <%d> %s\n", sub.constData(), cat.constData(), priority,
                 text.constData());
}

} // namespace Platform
