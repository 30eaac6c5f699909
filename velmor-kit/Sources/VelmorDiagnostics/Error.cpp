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
    QString text = m_domain + QLatin1Char('#') + QString::number(m_code);
    // One level is enough to tell a file-system cause from the operation that met it; deeper chains
    // only make the line longer.
    if (m_underlying)
        text += QStringLiteral(" (%1#%2)").arg(m_underlying->domain()).arg(m_underlying->code());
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
