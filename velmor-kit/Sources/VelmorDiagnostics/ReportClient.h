#pragma once

#include "VelmorDiagnostics/ReportEvent.h"

#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

namespace Velmor {

// The crash and error reporting client: a shared scope (contexts and tags), a bounded list of
// breadcrumbs, and the capture of a message as an event that is scrubbed and sent. Breadcrumbs and the
// scope may be touched from any thread; capture() and flush() run on the GUI thread.
class ReportClient {
public:
    struct Options {
        QString endpoint;
        QString environment;
        int maxBreadcrumbs = 150;
        int maxCachedEvents = 100; // reports on their way at once
        bool sendDefaultPii = false;
        std::function<ReportEvent(ReportEvent)> beforeSend;
        std::function<ReportEvent::Breadcrumb(ReportEvent::Breadcrumb)> beforeBreadcrumb;
    };

    // Starts the client. An endpoint that isn't an http or https address is said once in the log; the
    // client then sends nothing.
    explicit ReportClient(Options options);

    const Options& options() const { return m_options; }
    bool hasUsableEndpoint() const { return m_endpoint.isValid(); }

    // After close() nothing more is captured.
    void close();
    bool isClosed() const;

    void setContext(const QString& name, const QVariantMap& values);
    void setTag(const QString& name, const QString& value);
    void addBreadcrumb(ReportEvent::Level level, const QString& category, const QString& message);
    std::vector<ReportEvent::Breadcrumb> breadcrumbs() const;

    // Builds the event from the scope and the breadcrumbs, lets `configure` set this event's own scope,
    // runs the hook and hands the document to the transport. Answers the event's identifier, or the
    // empty text when it was not sent.
    QString capture(const QString& message, const std::function<void(ReportEvent&)>& configure);

    // The event as capture() would send it, without sending (for the hooks' tests).
    ReportEvent prepare(const QString& message, const std::function<void(ReportEvent&)>& configure) const;

    bool flush(std::chrono::milliseconds timeout);

    // An http(s) address with a host; invalid otherwise.
    static QUrl parseEndpoint(const QString& endpoint);

private:
    Options m_options;
    QUrl m_endpoint;
    mutable std::mutex m_mutex;
    bool m_closed = false;
    QMap<QString, QVariantMap> m_contexts;
    QMap<QString, QString> m_tags;
    std::deque<ReportEvent::Breadcrumb> m_breadcrumbs;
};

} // namespace Velmor
