#include "QuickHandOff.h"
#include "Services/SingleInstance.h"
#include "Services/URLCommandRouter.h"

#include "TestSupport/TestHelpers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Pellorin;

namespace {

bool routerAccepts(const char* url)
{
    return !URLCommandRouter::refusal(QString::fromUtf8(url)).has_value();
}

} // namespace

// The command hands over only URLs the program would run as they stand: a URL it handed over that the
// program refuses would end in success and a log line instead of the refusal on the terminal.
TEST(QuickHandOffTest, OnlyURLsTheProgramRunsAreHandedOver)
{
    const struct {
        const char* url;
        bool handedOver;
    } cases[] = {
        {"pellorin://toggle", true},
        {"pellorin://toggle/", true},
        {"PELLORIN://show", true},
        {"Pellorin://hide", true},
        {"pellorin://new-text", true},
        {"pellorin://settings", true},
        {"pellorin://open", true},
        {"pellorin://open/", true},
        {"pellorin://open/some/path?query=1#fragment", true},
        {"pellorin://open?utm_source=mail", true},
        {"pellorin://open#top", true},
        {"pellorin://open/a b", true},
        // Refused by the program, which says why.
        {"pellorin://OPEN", false},
        {"pellorin://Toggle", false},
        {"pellorin://toggle?x", false},
        {"pellorin://toggle#x", false},
        {"pellorin://toggle/x", false},
        {"pellorin://toggle//", false},
        {"pellorin://toggl", false},
        {"pellorin://toggles", false},
        {"pellorin://exec?cmd=touch%20/tmp/x", false},
        {"pellorin://../../etc/passwd", false},
        {"pellorin://", false},
        {"pellorin:toggle", false},
        {"pellorin:/toggle", false},
        {"pellorin://open:port", false},
        {"pellorin://open@elsewhere", false},
        {"pellorin://open\x01/x", false},
        {"pellorin://open\x7f", false},
        {"pellorin://hide\npellorin://settings", false},
        {"pellorin://toggle ", false},
        // Sound, but left to the program: a user or port before "open", text beyond ASCII.
        {"pellorin://user@open", false},
        {"pellorin://open:8080/x", false},
        {"pellorin://open/\xc3\xa9t\xc3\xa9", false},
        // No URL at all.
        {"", false},
        {"--version", false},
        {"toggle", false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.url);
        EXPECT_EQ(QuickHandOff::isPlainCommandURL(each.url), each.handedOver);
        if (each.handedOver) {
            EXPECT_TRUE(routerAccepts(each.url));
        }
    }
}

// The same, over every URL made of the pieces a command URL has: whatever the command hands over, the
// program runs. A command dropped from (or renamed in) the program fails here.
TEST(QuickHandOffTest, WhatIsHandedOverTheProgramNeverRefuses)
{
    const char* schemes[] = {"pellorin://", "PELLORIN://", "pellorin:", "pellorin:/", "pellorinx://"};
    const char* commands[] = {"open", "show", "hide", "toggle", "new-text", "settings",
                              "",     "Open", "new",  "x",      "user@open"};
    const char* tails[] = {"", "/", "//", "/x", "?", "?q=1", "#", "#f", ":80", "@h", " ", "\t", "/\x1b"};
    int handedOver = 0;
    for (const char* scheme : schemes) {
        for (const char* command : commands) {
            for (const char* tail : tails) {
                const std::string url = std::string(scheme) + command + tail;
                if (!QuickHandOff::isPlainCommandURL(url.c_str()))
                    continue;
                ++handedOver;
                EXPECT_TRUE(routerAccepts(url.c_str())) << url;
            }
        }
    }
    // Every command of the program, bare, under both spellings of the scheme.
    EXPECT_GE(handedOver, 2 * 6);
}

TEST(QuickHandOffTest, TheMessageIsWhatTheRunningInstanceReads)
{
    char buffer[QuickHandOff::messageLimit + 64];
    std::size_t length = 0;

    const char* alone[] = {"pellorin"};
    ASSERT_TRUE(QuickHandOff::message(1, alone, buffer, sizeof buffer, length));
    EXPECT_EQ(QByteArray(buffer, qsizetype(length)), SingleInstance::anotherStartMessage);
    // A process started with no arguments at all (not even its name) is a plain start too.
    ASSERT_TRUE(QuickHandOff::message(0, alone, buffer, sizeof buffer, length));
    EXPECT_EQ(QByteArray(buffer, qsizetype(length)), SingleInstance::anotherStartMessage);

    const char* urls[] = {"pellorin", "pellorin://open/x?y", "pellorin://hide"};
    ASSERT_TRUE(QuickHandOff::message(3, urls, buffer, sizeof buffer, length));
    EXPECT_EQ(QByteArray(buffer, qsizetype(length)), QByteArray("pellorin://open/x?y\npellorin://hide\n"));

    // One argument the program must judge sends the whole start the long way, and changes nothing here.
    length = 7;
    for (const char* other : {"--relaunched-from", "pellorin://OPEN", "-display"}) {
        SCOPED_TRACE(other);
        const char* mixed[] = {"pellorin", "pellorin://toggle", other};
        EXPECT_FALSE(QuickHandOff::message(3, mixed, buffer, sizeof buffer, length));
        EXPECT_EQ(length, 7u);
    }
}

TEST(QuickHandOffTest, AMessageLongerThanTheInstanceReadsGoesTheLongWay)
{
    static_assert(QuickHandOff::messageLimit == std::size_t(SingleInstance::messageLimit));
    char buffer[QuickHandOff::messageLimit + 64];
    std::size_t length = 0;
    const std::string prefix = "pellorin://open/";
    // With its line break, exactly the limit; then one byte more.
    const std::string fits = prefix + std::string(QuickHandOff::messageLimit - 1 - prefix.size(), 'a');
    const std::string over = fits + 'a';
    const char* exactly[] = {"pellorin", fits.c_str()};
    ASSERT_TRUE(QuickHandOff::message(2, exactly, buffer, sizeof buffer, length));
    EXPECT_EQ(length, QuickHandOff::messageLimit);
    const char* tooLong[] = {"pellorin", over.c_str()};
    EXPECT_FALSE(QuickHandOff::message(2, tooLong, buffer, sizeof buffer, length));
    // Many short ones add up the same way.
    std::vector<const char*> many(1 + QuickHandOff::messageLimit / std::strlen("pellorin://hide\n") + 1,
                                  "pellorin://hide");
    EXPECT_FALSE(QuickHandOff::message(int(many.size()), many.data(), buffer, sizeof buffer, length));
    // A buffer smaller than the message is never overrun.
    char small[8];
    const char* one[] = {"pellorin", "pellorin://toggle"};
    EXPECT_FALSE(QuickHandOff::message(2, one, small, sizeof small, length));
}

// Where the command looks is where the program listens; where the runtime folder is unusable the program's
// own rule (Qt's fallback folder) decides, so the command leaves it to the program.
TEST(QuickHandOffTest, TheSocketIsTheProgramsOrNone)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    char path[4096];
    {
        const PellorinTest::ScopedEnvironment runtime("XDG_RUNTIME_DIR",
                                                      folder.path().toLocal8Bit().constData());
        ASSERT_TRUE(QuickHandOff::socketPath(path, sizeof path));
        EXPECT_EQ(QString::fromLocal8Bit(path), SingleInstance::defaultSocketPath());
        EXPECT_EQ(QString::fromLocal8Bit(path), folder.path() + QStringLiteral("/pellorin.socket"));
        char tiny[8];
        EXPECT_FALSE(QuickHandOff::socketPath(tiny, sizeof tiny));
    }
    QFile file(folder.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray filePath = QFile::encodeName(file.fileName());
    const QByteArray missing = QFile::encodeName(folder.filePath(QStringLiteral("missing")));
    for (const char* value :
         {static_cast<const char*>(nullptr), "", filePath.constData(), missing.constData()}) {
        SCOPED_TRACE(value ? value : "(unset)");
        const PellorinTest::ScopedEnvironment runtime("XDG_RUNTIME_DIR", value);
        EXPECT_FALSE(QuickHandOff::socketPath(path, sizeof path));
    }
}
