#pragma once

#include "VelmorDiagnostics/Error.h"

#include <QString>

namespace Pellorin {

// A failure of the file system under the store (creating the data folder, writing a payload file).
// The code is the errno value where there is one. The log text names the operation and the system's
// reason, never a payload.
class FileError : public Velmor::Error {
public:
    FileError(int code, QString operation, QString reason);

    const QString& operation() const { return m_operation; }
    QString logDescription() const override;

private:
    QString m_operation;
    QString m_reason;
};

} // namespace Pellorin
