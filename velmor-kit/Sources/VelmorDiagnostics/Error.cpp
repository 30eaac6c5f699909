#include "VelmorDiagnostics/Error.h"

namespace Velmor {

Error::Error(QString domain, int code, QString localizedDescription, std::shared_ptr<const Error> underlying)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_localizedDescription(std::move(localizedDescription))
    , m_underlying(std::move(underlying))
{
}

Error::~Error() = default;

QString Error::logDescription() const
{
    QString text = QStringLiteral("%1 %2").arg(m_domain).arg(m_code);
    if (m_underlying)
        text += QStringLiteral(" (%1)").arg(m_underlying->logDescription());
    return text;
}

const char* Error::what() const noexcept
{
    if (m_what.empty())
        m_what = logDescription().toStdString();
    return m_what.c_str();
}

CancellationError::CancellationError()
    : Error(QStringLiteral("Velmor.Cancellation"), 1, QStringLiteral("The operation was cancelled."))
{
}

} // namespace Velmor
