/*
 * Answers HTTP on the loopback interface from within the test's own event loop and keeps each
 * parsed request for the test to inspect. Bytes go from readyRead to readFrom, which cuts complete
 * requests out of a per-socket buffer, stores them and answers; pump feeds a long chunked answer
 * piece by piece. No thread runs here, so a request shows up only while the event loop runs, as in
 * waitForRequests.
 */
#include "LocalReportServer.h"

#include "TestSupport/TestHelpers.h"

#include <QJsonDocument>
#include <QTcpSocket>

namespace VelmorTest {

QJsonObject LocalReportServer::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

LocalReportServer::LocalReportServer(int status)
    : m_status(status)
{
    // Port 0 lets the system pick a free port, so test processes running at once don't collide;
    // endpoint() reads the chosen one back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        }
    });
}

QString LocalReportServer::endpoint() const
{
    return QStringLiteral("http://127.0.0.1:%1/api/reports").arg(m_server.serverPort());
}

bool LocalReportServer::waitForRequests(std::size_t count, int timeoutMs) const
{
    return PellorinTest::waitUntil([&] { return m_requests.size() >= count; }, timeoutMs);
}

void LocalReportServer::readFrom(QTcpSocket* socket)
{
    // One readyRead may bring half a request or several, so the unparsed rest stays on the socket
    // between calls and is joined with the new bytes here.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            break;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        // Stays 0 without a Content-Length header, so such a request counts as complete at its
        // blank line, with an empty body.
        qsizetype length = 0;
        for (const QByteArray& line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length")
                length = value.toLongLong();
            else if (name == "content-type")
                request.contentType = value;
        }
        // The 4 is the blank line that ends the headers. With headerEnd 100 and length 20, 124
        // bytes must be there; until then nothing is consumed, and the next readyRead parses the
        // headers again.
        if (buffer.size() < headerEnd + 4 + length)
            break;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        m_requests.push_back(request);
        if (m_status > 0 && m_endless > 0) {
            socket->write("HTTP/1.1 " + QByteArray::number(m_status) +
                          " Status\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
            connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
            pump(socket);
        } else if (m_status > 0) {
            const QByteArray reply = "{}";
            socket->write("HTTP/1.1 " + QByteArray::number(m_status) +
                          " Status\r\nContent-Type: application/json\r\n"
                          "Content-Length: " +
                          QByteArray::number(reply.size()) + "\r\n\r\n" + reply);
        }
    }
    socket->setProperty("buffer", buffer);
}

void LocalReportServer::pump(QTcpSocket* socket)
{
    constexpr qint64 chunkSize = 64 * 1024;
    // The size line of a chunk is in hex: 65536 gives 10000, followed by that many blanks and a
    // line end.
    static const QByteArray chunk =
        QByteArray::number(chunkSize, 16) + "\r\n" + QByteArray(chunkSize, ' ') + "\r\n";
    // Stops once 256 KiB wait in the socket, so a slow client can't make the buffer grow;
    // bytesWritten calls back in as it drains. m_answerSent counts the blanks without their
    // framing, over all connections.
    while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * chunkSize &&
           m_answerSent < m_endless) {
        socket->write(chunk);
        m_answerSent += chunkSize;
    }
}

} // namespace VelmorTest
