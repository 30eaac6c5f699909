#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <vector>

class QTcpSocket;

namespace VelmorTest {

// A small HTTP server on 127.0.0.1 that records each request it gets and answers with a fixed status,
// or never answers at all; with answerEndlessly, the answer's body is chunks sent while the client reads.
class LocalReportServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray contentType;
        QByteArray body;
        QJsonObject json() const;
    };

    // status 0: keep the connection open and never answer.
    explicit LocalReportServer(int status = 200);

    QString endpoint() const;
    const std::vector<Request>& requests() const { return m_requests; }
    void answerEndlessly(qint64 bytes) { m_endless = bytes; }
    qint64 answerBytesSent() const { return m_answerSent; }
    // Runs the event loop until that many requests have arrived.
    bool waitForRequests(std::size_t count, int timeoutMs = 5000) const;

private:
    void readFrom(QTcpSocket* socket);
    void pump(QTcpSocket* socket);

    QTcpServer m_server;
    int m_status;
    std::vector<Request> m_requests;
    qint64 m_endless = 0;
    qint64 m_answerSent = 0;
};

} // namespace VelmorTest
