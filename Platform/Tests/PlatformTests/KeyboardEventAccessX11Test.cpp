#include "Platform/X11/Keyboard/X11KeyboardEventAccess.h"

#include "TestSupport/XvfbSession.h"

#include <gtest/gtest.h>

#include <unistd.h>

using Platform::X11KeyboardEventAccess;

namespace {

// Starts a further X server with the given arguments without taking over this process's DISPLAY.
bool startServer(PellorinTest::XvfbSession& session, const QStringList& arguments)
{
    const QByteArray display = qgetenv("DISPLAY");
    const bool started = session.start(false, arguments);
    qputenv("DISPLAY", display);
    return started;
}

// A server on a display number far above the lowest free ones, which the servers of the tests running
// alongside take: once it is stopped, none of theirs comes up under its name while the test still asks.
bool startServerOnARareNumber(PellorinTest::XvfbSession& session)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int number = 30000 + (int(getpid()) * 10 + attempt) % 30000;
        if (startServer(session, {QStringLiteral(":%1").arg(number)}))
            return true;
    }
    return false;
}

} // namespace

TEST(X11KeyboardEventAccessTest, TestDisplayAllowsPostingAndListening)
{
    X11KeyboardEventAccess access;
    EXPECT_TRUE(access.canPostEvents());
    EXPECT_TRUE(access.canListenToEvents());
    EXPECT_TRUE(access.requestPostEvents());
    EXPECT_TRUE(access.requestListenToEvents());
}

// The X server switches XTEST and RECORD with one shared flag, so a server without one lacks both;
// what matters is that each answer follows its own extension and nothing else breaks.
TEST(X11KeyboardEventAccessTest, ServerWithoutTheExtensionDenies)
{
    for (const char* disabled : {"XTEST", "RECORD"}) {
        SCOPED_TRACE(disabled);
        PellorinTest::XvfbSession server;
        ASSERT_TRUE(startServer(server, {QStringLiteral("-extension"), QString::fromLatin1(disabled)}))
            << qPrintable(server.error());
        X11KeyboardEventAccess access(server.display());
        if (QByteArray(disabled) == "XTEST") {
            EXPECT_FALSE(access.canPostEvents());
            EXPECT_FALSE(access.requestPostEvents());
        } else {
            EXPECT_FALSE(access.canListenToEvents());
            EXPECT_FALSE(access.requestListenToEvents());
        }
    }
}

TEST(X11KeyboardEventAccessTest, NoServerDeniesBoth)
{
    PellorinTest::XvfbSession server;
    ASSERT_TRUE(startServerOnARareNumber(server)) << qPrintable(server.error());
    X11KeyboardEventAccess access(server.display());
    ASSERT_TRUE(access.canListenToEvents());
    server.stop();
    EXPECT_FALSE(access.canPostEvents());
    EXPECT_FALSE(access.canListenToEvents());
}
