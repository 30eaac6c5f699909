#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace VelmorTest {

// An HTTP server on 127.0.0.1 that answers GET requests by path: a body, a redirect, a stall after the
// first bytes, or a connection cut short. Counts the requests it got per path.
class LocalFeedServer : public QObject {
    Q_OBJECT
public:
    struct Response {
        Response(int status = 200, QByteArray body = {}, QByteArray location = {}, bool stall = false,
                 bool cutShort = false, bool noLength = false)
            : status(status)
            , body(std::move(body))
            , location(std::move(location))
            , stall(stall)
            , cutShort(cutShort)
            , noLength(noLength)
        {
        }

        int status;
        QByteArray body;
        QByteArray location; // a redirect target
        bool stall;          // send the headers and a few bytes, then nothing
        bool cutShort;       // announce the whole body, send half, close
        bool noLength;       // no Content-Length: the body ends when the connection closes
    };

    LocalFeedServer();

    QString url(const QString& path) const;
    void serve(const QString& path, Response response) { m_responses.insert(path.toUtf8(), response); }
    int requestCount(const QString& path) const { return m_counts.value(path.toUtf8()); }

private:
    void readFrom(QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QByteArray, Response> m_responses;
    QHash<QByteArray, int> m_counts;
};

} // namespace VelmorTest
