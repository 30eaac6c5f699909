#pragma once

#include "Platform/SystemLog/SystemLog.h"

#include <QString>

namespace Pellorin {

// One system-log channel: a subsystem and a category. Lines go to the system log only, never to the
// log file or an error report.
class LogChannel {
public:
    LogChannel(QString subsystem, QString category);

    const QString& subsystem() const { return m_subsystem; }
    const QString& category() const { return m_category; }

    void debug(const QString& message) const;
    void info(const QString& message) const;
    void notice(const QString& message) const; // the system log's "default" level
    void error(const QString& message) const;

private:
    void write(Platform::LogLevel level, const QString& message) const;

    QString m_subsystem;
    QString m_category;
};

// The core modules' channels, made once on first use and shared by all threads.
namespace PellorinLog {
inline const QString subsystem = QStringLiteral("app.pellorin.mac");
const LogChannel& storage();
const LogChannel& capture();
const LogChannel& paste();
} // namespace PellorinLog

} // namespace Pellorin
