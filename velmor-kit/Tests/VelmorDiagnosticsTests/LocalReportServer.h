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
// or never answers at all.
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
    // Runs the event loop until that many requests have arrived.
    bool waitForRequests(std::size_t count, int timeoutMs = 5000) const;

private:
    void readFrom(QTcpSocket* socket);

    QTcpServer m_server;
    int m_status;
    std::vector<Request> m_requests;
};

} // namespace VelmorTest
