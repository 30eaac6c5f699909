/*
 * Checks how CommandLine::parse turns a list of arguments into an action, an error text and the
 * values kept for the start. The cases go through a helper that puts a program path in front, so
 * they list just what follows it. One table covers the choice of action; the other tests look at
 * the kept values, the wording of refusals, and the usage and version texts.
 */
#include "Services/CommandLine.h"

#include <gtest/gtest.h>

using Pellorin::CommandLine;
using Action = CommandLine::Action;

namespace {

// Takes the list by value, so prepending leaves the caller's list alone. Without the path, a
// case's first argument would stand in the program's place.
CommandLine parse(QStringList arguments)
{
    arguments.prepend(QStringLiteral("/usr/bin/pellorin"));
    return CommandLine::parse(arguments);
}

} // namespace

TEST(CommandLineTest, ActionsFollowTheOptions)
{
    struct Case {
        const char* what;
        QStringList arguments;
        Action action;
    };
    // Precedence does not depend on position: "--version --help" gives help although the version
    // option comes first, and a help request even outranks an unknown option.
    const Case cases[] = {
        {"nothing", {}, Action::run},
        {"help", {QStringLiteral("--help")}, Action::help},
        {"short help", {QStringLiteral("-h")}, Action::help},
        {"version", {QStringLiteral("--version")}, Action::version},
        {"help wins over version", {QStringLiteral("--version"), QStringLiteral("--help")}, Action::help},
        {"help wins over a mistake", {QStringLiteral("--bogus"), QStringLiteral("--help")}, Action::help},
        {"unknown option", {QStringLiteral("--bogus")}, Action::refuse},
        {"unknown short option", {QStringLiteral("-x")}, Action::refuse},
        {"stray word", {QStringLiteral("toggle")}, Action::refuse},
        {"value on a flag", {QStringLiteral("--version=2")}, Action::refuse},
        {"pellorin URL", {QStringLiteral("pellorin://toggle")}, Action::run},
        {"relaunch", {QStringLiteral("--relaunched-from"), QStringLiteral("1234")}, Action::run},
        // The relaunch wait judges the number itself: a bad one must not stop the start.
        {"relaunch, negative", {QStringLiteral("--relaunched-from"), QStringLiteral("-42")}, Action::run},
        {"relaunch, not a number",
         {QStringLiteral("--relaunched-from"), QStringLiteral("12abc")},
         Action::run},
        {"relaunch without value", {QStringLiteral("--relaunched-from")}, Action::run},
        {"test report", {QStringLiteral("--send-test-report")}, Action::run},
        {"crash on request", {QStringLiteral("--crash-for-test")}, Action::run},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandLine line = parse(c.arguments);
        EXPECT_EQ(line.action, c.action);
        // A refusal without a text would leave the user with no reason.
        if (c.action == Action::refuse) {
            EXPECT_FALSE(line.error.isEmpty());
        }
    }
}

TEST(CommandLineTest, ValuesAndURLsAreKept)
{
    // Options and URLs are mixed on purpose, and the value is joined with "=" here where the table
    // above passes it as a separate argument. The scheme matches in any case, yet the URL is kept
    // exactly as written, and so is the order of the two.
    const CommandLine line =
        parse({QStringLiteral("pellorin://toggle"), QStringLiteral("--relaunched-from=77"),
               QStringLiteral("--send-test-report"), QStringLiteral("PELLORIN://open/")});
    EXPECT_EQ(line.action, Action::run);
    EXPECT_EQ(line.urls,
              (QStringList{QStringLiteral("pellorin://toggle"), QStringLiteral("PELLORIN://open/")}));
    EXPECT_EQ(line.relaunchedFrom, QStringLiteral("77"));
    EXPECT_TRUE(line.sendTestReport);
}

TEST(CommandLineTest, RefusalNamesTheFirstOffendingArgument)
{
    const CommandLine line = parse({QStringLiteral("--frobnicate"), QStringLiteral("--also-wrong")});
    EXPECT_EQ(line.action, Action::refuse);
    EXPECT_TRUE(line.error.contains(QStringLiteral("--frobnicate"))) << line.error.toStdString();
}

TEST(CommandLineTest, AURLThatIsNoCommandIsRefusedWithoutAUsageHint)
{
    const struct {
        const char* url;
        const char* said; // part of the refusal
    } cases[] = {
        {"pellorin://exec?cmd=rm", "no command \"exec\""},
        {"pellorin://../../etc/passwd", "no command \"..\""},
        {"pellorin://OPEN", "no command \"OPEN\""},
        {"pellorin://hide/some/path", "takes no path"},
        {"pellorin://settings?tab=general", "takes no query"},
        {"pellorin://toggle#top", "takes no fragment"},
        {"pellorin://user@hide", "no command"},
        {"pellorin://hide:8080", "no command"},
        {"pellorin://open/x\x7f", "control character"},
        {"pellorin://hide\npellorin://open", "control character"},
        {"pellorin:open", "names no command"},
        {"pellorin://", "names no command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // A valid URL goes first, so one bad URL is enough to refuse the whole line.
        const CommandLine line = parse({QStringLiteral("pellorin://toggle"), QString::fromUtf8(c.url)});
        EXPECT_EQ(line.action, Action::refuse);
        EXPECT_TRUE(line.refusedURL);
        EXPECT_TRUE(line.error.contains(QString::fromUtf8(c.said))) << line.error.toStdString();
        EXPECT_FALSE(line.error.contains(u'\n')) << "the refusal is one line";
    }
    // An option's mistake keeps its usage hint.
    EXPECT_FALSE(parse({QStringLiteral("--bogus")}).refusedURL);
}

TEST(CommandLineTest, UsageListsEveryOption)
{
    const QString usage = CommandLine::usage(QStringLiteral("pellorin"));
    // Walks the parser's own option list, so an option added there but left out of the usage text
    // fails here.
    for (const CommandLine::Option& option : CommandLine::options())
        EXPECT_TRUE(usage.contains(option.name)) << option.name.toStdString();
    EXPECT_TRUE(CommandLine::versionText().startsWith(QStringLiteral("Pellorin ")));
}
