/*
 * Builds the two texts of a file system failure, the message and the log line.
 */
#include "PellorinStorage/FileError.h"

namespace Pellorin {

// The message is built before the moves, since the base class is initialised before the members.
FileError::FileError(int code, QString operation, QString reason)
    : Velmor::Error(QStringLiteral("FileSystem"), code,
                    QStringLiteral("Pellorin could not %1: %2").arg(operation, reason))
    , m_operation(std::move(operation))
    , m_reason(std::move(reason))
{
}

QString FileError::logDescription() const
{
    return QStringLiteral("FileSystem %1 (%2: %3)").arg(code()).arg(m_operation, m_reason);
}

} // namespace Pellorin
