/*
 * Exercises the message path between a running instance and later starts, over a real local socket
 * in a temporary directory. The fixture claims the socket and turns that instance's two signals
 * into a URL list and a counter; a test then sends something and waits for those to change.
 * Messages come from a second SingleInstance whose claim fails, from the quick hand-off, or as raw
 * bytes. Refused messages raise neither signal, so they are counted in the log instead.
 */
#include "Composition/InstanceHandOff.h"
#include "Services/SingleInstance.h"
#include "VelmorDiagnostics/Log.h"

#include "TestSupport/TestHelpers.h"

#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

class SingleInstanceMessagesTest : public testing::Test {
protected:
    void SetUp() override
    {
        path = dir.path() + QStringLiteral("/pellorin.socket");
        first = std::make_unique<SingleInstance>(path);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on
        // this instance holding the socket.
        ASSERT_TRUE(first->claim());
        QObject::connect(first.get(), &SingleInstance::urlReceived,
                         [this](const QString& url) { urls << url; });
        QObject::connect(first.get(), &SingleInstance::anotherStartFound, [this] { ++plainStarts; });
    }

    // Sends raw bytes as an outside program would, then closes.
    void send(const QByteArray& bytes)
    {
        QLocalSocket socket;
        socket.connectToServer(path);
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(bytes);
        // One wait may cover only part of a large message, so this repeats until the buffer is
        // empty or a wait fails. With empty input it never runs, and the peer sees a connection
        // that sends nothing.
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(2000)) {
        }
        socket.disconnectFromServer();
    }

    static QString logText()
    {
        // Flushing first brings pending lines into the file. An unreadable file gives an empty
        // string, which counts as no matches.
        Velmor::Log::flush();
        QFile file(Velmor::Log::fileURL());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<SingleInstance> first;
    QStringList urls;
    int plainStarts = 0;
};

} // namespace

TEST_F(SingleInstanceMessagesTest, ALaterStartHandsOverItsURLsInOrder)
{
    SingleInstance second(path);
    EXPECT_FALSE(second.claim({QStringLiteral("pellorin://toggle"), QStringLiteral("pellorin://OPEN")}));
    EXPECT_FALSE(second.handOffFailed());
    EXPECT_TRUE(PellorinTest::waitUntil([&] { return urls.size() == 2; }));
    EXPECT_EQ(urls, (QStringList{QStringLiteral("pellorin://toggle"), QStringLiteral("pellorin://OPEN")}));
    EXPECT_EQ(plainStarts, 0);

    SingleInstance third(path);
    EXPECT_FALSE(third.claim());
    EXPECT_TRUE(PellorinTest::waitUntil([&] { return plainStarts == 1; }));
}

TEST_F(SingleInstanceMessagesTest, OversizedAndForeignMessagesAreRefusedAndTheSocketKeepsWorking)
{
    const QString oversized = QStringLiteral("more than 4096 bytes on the instance socket was refused");
    const QString foreign = QStringLiteral("not a pellorin: URL was refused");
    // The log may already hold such lines, so the test compares growth, not totals.
    const qsizetype oversizedBefore = logText().count(oversized), foreignBefore = logText().count(foreign);
    send(QByteArray(10 * 1024, 'x'));
    // The scheme is right and only the length is wrong: 11 + messageLimit + 1 bytes, 12 over the
    // limit. With the 10,240 bytes above, that makes two oversized refusals.
    send("pellorin://" + QByteArray(SingleInstance::messageLimit, 'a') + "\n");
    // One connection carries three lines, and each is refused by itself, which gives the + 3
    // below.
    send("https://example.com/\nfile:///etc/passwd\n\xff\xfe pellorin://open\n");
    EXPECT_TRUE(PellorinTest::waitUntil([&] {
        const QString log = logText();
        return log.count(oversized) == oversizedBefore + 2 && log.count(foreign) == foreignBefore + 3;
    })) << logText().toStdString();
    EXPECT_TRUE(urls.isEmpty());
    EXPECT_EQ(plainStarts, 0);

    // A message at the limit, with a CRLF line end, still arrives.
    const QByteArray atLimit =
        "pellorin://toggle/" + QByteArray(SingleInstance::messageLimit - 20, 'p') + "\r\n";
    // The prefix has 18 bytes and the line end 2, so messageLimit - 20 fillers land exactly on the
    // limit: the line end counts towards it.
    ASSERT_EQ(atLimit.size(), SingleInstance::messageLimit);
    send(atLimit);
    EXPECT_TRUE(PellorinTest::waitUntil([&] { return urls.size() == 1; }));
    EXPECT_TRUE(urls.value(0).startsWith(QStringLiteral("pellorin://toggle/ppp")));
    EXPECT_FALSE(urls.value(0).endsWith(u'\r'));
}

TEST_F(SingleInstanceMessagesTest, TooLongURLsAreNotHandedOver)
{
    const QString ignored = QStringLiteral("sent nothing; ignored");
    const qsizetype before = logText().count(ignored);
    SingleInstance second(path);
    EXPECT_FALSE(second.claim({QStringLiteral("pellorin://open/") + QString(5000, u'a')}));
    EXPECT_TRUE(second.handOffFailed());
    // An empty message, from that start or any other, is no start of its own: nothing opens.
    send({});
    // The two lines come from the second start, whose only URL was too long to send, and from
    // send({}).
    EXPECT_TRUE(PellorinTest::waitUntil([&] { return logText().count(ignored) == before + 2; }));
    EXPECT_EQ(plainStarts, 0);
    EXPECT_TRUE(urls.isEmpty());
}

TEST_F(SingleInstanceMessagesTest, TheQuickHandOffIsReadAsALaterStartsMessage)
{
    using Pellorin::InstanceHandOff::Outcome;
    EXPECT_EQ(InstanceHandOff::send(path, "pellorin://toggle\npellorin://open/x?y\n"), Outcome::handedOver);
    EXPECT_TRUE(PellorinTest::waitUntil([&] { return urls.size() == 2; }));
    EXPECT_EQ(urls,
              (QStringList{QStringLiteral("pellorin://toggle"), QStringLiteral("pellorin://open/x?y")}));
    EXPECT_EQ(InstanceHandOff::send(path, SingleInstance::anotherStartMessage), Outcome::handedOver);
    EXPECT_TRUE(PellorinTest::waitUntil([&] { return plainStarts == 1; }));

    // Nobody there, a file left where the socket was, or a path an address cannot hold: the start goes
    // the long way, which takes the socket over.
    EXPECT_EQ(InstanceHandOff::send(dir.path() + QStringLiteral("/none.socket"), "pellorin://open\n"),
              Outcome::noInstance);
    first.reset();
    QFile stale(path);
    // Whether or not the socket's file went with the instance, something must exist at the path
    // for the next check, so a plain file is made if needed.
    ASSERT_TRUE(stale.exists() || stale.open(QIODevice::WriteOnly));
    EXPECT_EQ(InstanceHandOff::send(path, "pellorin://open\n"), Outcome::noInstance);
    EXPECT_EQ(InstanceHandOff::send(dir.path() + u'/' + QString(200, u's'), "pellorin://open\n"),
              Outcome::noInstance);
    EXPECT_EQ(urls.size(), 2);
}
