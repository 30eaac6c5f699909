#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace VelmorTest {

// An HTTP server on 127.0.0.1 that answers GET requests by path: a body, a redirect, a stall after the
// first bytes, a connection cut short, or an endless chunked body written as fast as the client takes it.
// Counts the requests it got per path, and the bytes of body it sent.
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
        qint64 chunked = 0;  // when set, the body is this many bytes of chunks, sent while the client reads
    };

    LocalFeedServer();

    QString url(const QString& path) const;
    void serve(const QString& path, Response response) { m_responses.insert(path.toUtf8(), response); }
    int requestCount(const QString& path) const { return m_counts.value(path.toUtf8()); }
    qint64 bytesSent(const QString& path) const { return m_sent.value(path.toUtf8()); }

private:
    void readFrom(QTcpSocket* socket);
    void pump(QTcpSocket* socket, const QByteArray& path, qint64 total);

    QTcpServer m_server;
    QHash<QByteArray, Response> m_responses;
    QHash<QByteArray, int> m_counts;
    QHash<QByteArray, qint64> m_sent;
};

} // namespace VelmorTest
