/*
 * Answers HTTP requests on the loopback interface from canned responses, so tests can drive a
 * download client without an outside network. A new connection hooks its readyRead to readFrom(),
 * which gathers the request, looks up the path and writes the reply; chunked bodies continue in
 * pump(), driven by bytesWritten. The work runs in signal handlers, so the owning thread must keep
 * its event loop turning for replies to go out.
 */
#include "LocalFeedServer.h"

#include <QTcpSocket>

namespace VelmorTest {

LocalFeedServer::LocalFeedServer()
{
    // Port 0 lets the system pick a free port, which url() reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        }
    });
}

QString LocalFeedServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

void LocalFeedServer::readFrom(QTcpSocket* socket)
{
    // A request may arrive in pieces, so the unfinished part stays on the socket until a blank
    // line ends the headers.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    socket->setProperty("buffer", QByteArray());
    // For "GET /feed.xml HTTP/1.1" the second word, /feed.xml, is the key for both counting and
    // lookup.
    const QByteArray path = buffer.left(buffer.indexOf('\n')).trimmed().split(' ').value(1);
    m_counts[path] += 1;
    const auto found = m_responses.constFind(path);
    const Response response = found == m_responses.cend() ? Response{404, "not here"} : *found;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    if (!response.location.isEmpty())
        head += "Location: " + response.location + "\r\n";
    if (response.chunked > 0)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!response.noLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    if (response.chunked > 0) {
        connect(socket, &QTcpSocket::bytesWritten, this,
                [this, socket, path, total = response.chunked] { pump(socket, path, total); });
        pump(socket, path, response.chunked);
        return;
    }
    if (response.stall) {
        // The socket stays open, so it is up to the client to give up.
        socket->write(response.body.left(8));
        return;
    }
    if (response.cutShort) {
        socket->write(response.body.left(response.body.size() / 2));
        socket->disconnectFromHost();
        return;
    }
    socket->write(response.body);
    socket->disconnectFromHost();
}

void LocalFeedServer::pump(QTcpSocket* socket, const QByteArray& path, qint64 total)
{
    constexpr qint64 chunkSize = 64 * 1024;
    // The size line is hexadecimal, 65536 being 10000, while m_sent counts only the payload bytes.
    static const QByteArray chunk =
        QByteArray::number(chunkSize, 16) + "\r\n" + QByteArray(chunkSize, 'u') + "\r\n";
    // Only as much as the client takes: a client that stops reading holds the rest back.
    while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * chunkSize &&
           m_sent.value(path) < total) {
        socket->write(chunk);
        m_sent[path] += chunkSize;
    }
    // The closing chunk waits for an empty queue; disconnecting then leaves the connected state,
    // so a later bytesWritten cannot write it twice.
    if (m_sent.value(path) >= total && socket->bytesToWrite() == 0 &&
        socket->state() == QAbstractSocket::ConnectedState) {
        socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
    }
}

} // namespace VelmorTest
