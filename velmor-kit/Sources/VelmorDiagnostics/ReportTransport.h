#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <mutex>

class QNetworkAccessManager;
class QNetworkReply;

namespace Velmor {

// Delivers report documents: one HTTP POST of JSON per report. Lives on the GUI thread, where reports
// are sent; a report that can't be delivered is not retried.
class ReportTransport : public QObject {
    Q_OBJECT
public:
    struct Counts {
        int delivered = 0; // answered with a 2xx status
        int failed = 0;    // another status, a network error or the request's time ran out
        int inFlight = 0;
        QString lastFailure;
    };

    static constexpr int maxInFlight = 100;
    // The most of an answer's body the network layer buffers before the status ends the request.
    static constexpr qint64 answerLimit = 64 * 1024;
    static constexpr std::chrono::seconds requestTimeout{30};

    // The process's transport, on the GUI thread; post() runs there only.
    static ReportTransport& shared();

    explicit ReportTransport(QObject* parent = nullptr);
    ~ReportTransport() override;

    // False when the report is dropped because too many are still on their way, or the application
    // has ended.
    bool post(const QUrl& endpoint, const QByteArray& json);

    // Runs the event loop until nothing is in flight or the time is up; answers whether nothing is.
    bool waitForIdle(std::chrono::milliseconds timeout);

    Counts counts() const;

signals:
    void idle();

private:
    void finished(QNetworkReply* reply);
    // At the application's end: no report is sent after it.
    void endNetwork();

    QNetworkAccessManager* m_network;
    std::atomic<int> m_delivered{0};
    std::atomic<int> m_failed{0};
    std::atomic<int> m_inFlight{0};
    mutable std::mutex m_failureMutex;
    QString m_lastFailure;
};

} // namespace Velmor
