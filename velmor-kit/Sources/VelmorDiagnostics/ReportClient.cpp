/*
 * Gathers breadcrumbs, contexts and tags under one mutex and turns a message into a report. A
 * capture copies that state into a new event, passes it through the caller's function and the
 * beforeSend hook, and posts the JSON to the process-wide transport. The options and the parsed
 * endpoint are set at construction and stay unchanged, so they are read without the lock.
 */
#include "VelmorDiagnostics/ReportClient.h"

#include "VelmorDiagnostics/Log.h"
#include "VelmorDiagnostics/ReportTransport.h"

#include <QJsonDocument>
#include <QUuid>

namespace Velmor {

// m_options is declared before m_endpoint, so the moved options are in place when the address is
// parsed from them.
ReportClient::ReportClient(Options options)
    : m_options(std::move(options))
    , m_endpoint(parseEndpoint(m_options.endpoint))
{
    if (!m_endpoint.isValid())
        Log::warnOnce(QStringLiteral("Отчёты об ошибках: адрес отчётов не http(s)-адрес — не отправляются"));
}

QUrl ReportClient::parseEndpoint(const QString& endpoint)
{
    const QUrl url(endpoint.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return {};
    return url;
}

void ReportClient::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_breadcrumbs.clear();
}

bool ReportClient::isClosed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

void ReportClient::setContext(const QString& name, const QVariantMap& values)
{
    std::lock_guard lock(m_mutex);
    m_contexts.insert(name, values);
}

void ReportClient::setTag(const QString& name, const QString& value)
{
    std::lock_guard lock(m_mutex);
    m_tags.insert(name, value);
}

void ReportClient::addBreadcrumb(ReportEvent::Level level, const QString& category, const QString& message)
{
    // The hook runs before the lock is taken, so it may call this client without deadlocking on
    // the non-recursive mutex.
    ReportEvent::Breadcrumb crumb{QDateTime::currentDateTimeUtc(), level, category, message};
    if (m_options.beforeBreadcrumb)
        crumb = m_options.beforeBreadcrumb(std::move(crumb));
    std::lock_guard lock(m_mutex);
    if (m_closed || m_options.maxBreadcrumbs <= 0)
        return;
    m_breadcrumbs.push_back(std::move(crumb));
    // The oldest go first: with a maximum of 150, the 151st breadcrumb pushes out the first.
    while (m_breadcrumbs.size() > std::size_t(m_options.maxBreadcrumbs))
        m_breadcrumbs.pop_front();
}

std::vector<ReportEvent::Breadcrumb> ReportClient::breadcrumbs() const
{
    std::lock_guard lock(m_mutex);
    return {m_breadcrumbs.begin(), m_breadcrumbs.end()};
}

ReportEvent ReportClient::prepare(const QString& message,
                                  const std::function<void(ReportEvent&)>& configure) const
{
    ReportEvent event;
    event.eventId = QUuid::createUuid().toString(QUuid::Id128);
    event.timestamp = QDateTime::currentDateTimeUtc();
    event.message = message;
    event.environment = m_options.environment;
    {
        std::lock_guard lock(m_mutex);
        event.contexts = m_contexts;
        event.tags = m_tags;
        event.breadcrumbs.assign(m_breadcrumbs.begin(), m_breadcrumbs.end());
    }
    // The lock is already released here. The hook comes second, so it also sees what `configure`
    // added and has the last word on the event.
    if (configure)
        configure(event);
    if (m_options.beforeSend)
        event = m_options.beforeSend(std::move(event));
    return event;
}

QString ReportClient::capture(const QString& message, const std::function<void(ReportEvent&)>& configure)
{
    if (isClosed() || !m_endpoint.isValid())
        return {};
    const ReportEvent event = prepare(message, configure);
    const QByteArray body = QJsonDocument(event.toJson()).toJson(QJsonDocument::Compact);
    ReportTransport& transport = ReportTransport::shared();
    // The client's own limit is tested first; when it is reached, post() isn't called.
    if (transport.counts().inFlight >= m_options.maxCachedEvents || !transport.post(m_endpoint, body)) {
        Log::warnOnce(
            QStringLiteral("Отчёты об ошибках: слишком много неотправленных отчётов — новые пропускаются"));
        return {};
    }
    return event.eventId;
}

bool ReportClient::flush(std::chrono::milliseconds timeout)
{
    // The transport is shared, so this waits for every report in flight, not just this client's.
    return ReportTransport::shared().waitForIdle(timeout);
}

} // namespace Velmor
