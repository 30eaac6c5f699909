/*
 * Gathers format names without duplicates, in the order first added, and joins them into the
 * message its destructor logs.
 */
#include "Platform/Linux/Pasteboard/LeftOutFormats.h"

#include "Platform/SystemLog/LogFileWriter.h"

#include <QStringList>

namespace Platform {

LeftOutFormats::~LeftOutFormats()
{
    if (m_formats.isEmpty())
        return;
    QStringList names;
    // Each name is cut to its first 256 bytes, so one very long name cannot swell the line.
    for (const QByteArray& format : std::as_const(m_formats))
        names.append(QString::fromUtf8(format.left(256)));
    LogFileWriter::write(
        QStringLiteral("app.pellorin.mac"), QStringLiteral("capture"), LogLevel::Default,
        QStringLiteral("Clipboard copy kept in part: it offers more than %1 bytes in all; left "
                       "out: %2")
            .arg(m_budget)
            .arg(names.join(QStringLiteral(", "))));
}

void LeftOutFormats::add(const QByteArray& format)
{
    if (!m_formats.contains(format))
        m_formats.append(format);
}

} // namespace Platform
