#include "Services/URLCommandRouter.h"
#include "VelmorDiagnostics/Log.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

// Records what the router asked of the panel and the windows.
struct RecordingTargets {
    QStringList calls;
    bool panelVisible = false;

    URLCommandRouter::Targets targets()
    {
        URLCommandRouter::Targets targets;
        targets.showPanel = [this](bool takeFocus) {
            calls << (takeFocus ? QStringLiteral("show+focus") : QStringLiteral("show"));
            panelVisible = true;
        };
        targets.hidePanel = [this] {
            calls << QStringLiteral("hide");
            panelVisible = false;
        };
        targets.isPanelVisible = [this] { return panelVisible; };
        targets.showNewText = [this] { calls << QStringLiteral("new-text"); };
        targets.showSettings = [this] { calls << QStringLiteral("settings"); };
        return targets;
    }
};

} // namespace

TEST(URLCommandRouterTest, TheHostAsWrittenSelectsTheCommand)
{
    const struct {
        const char* url;
        const char* expected; // empty: nothing happens
    } cases[] = {
        {"pellorin://open", "show+focus"},
        {"pellorin://show", "show+focus"},
        {"pellorin://open/", "show+focus"},
        {"PELLORIN://open", "show+focus"}, // the scheme is case-insensitive, the command is not
        {"pellorin://hide", "hide"},
        {"pellorin://new-text", "new-text"},
        {"pellorin://settings", "settings"},
        // A link that only opens the panel may carry what other programs add to links.
        {"pellorin://open/some/path?query=1#fragment", "show+focus"},
        {"pellorin://open/x?y", "show+focus"},
        {"pellorin://open?utm_source=mail", "show+focus"},
        {"pellorin://open#top", "show+focus"},
        {"pellorin://user@open", "show+focus"},
        {"pellorin://user:secret@open:8080/x", "show+focus"},
        {"pellorin://open\x01/x", ""},
        {"pellorin://user@OPEN", ""},
        {"pellorin://open:port", ""}, // not a port: the host is "open:port"
        // Every other command takes nothing more: the URL is refused whole.
        {"pellorin://settings?tab=general", ""},
        {"pellorin://hide/x", ""},
        {"pellorin://toggle#top", ""},
        {"pellorin://user@toggle", ""},
        {"pellorin://new-text:80", ""},
        {"pellorin://hide\npellorin://open", ""},
        {"pellorin://open\r", ""},
        {"pellorin://OPEN", ""},
        {"pellorin://Open", ""},
        {"pellorin://%6Fpen", ""}, // percent-encoded "open" is not "open"
        {"pellorin://open%20", ""},
        {"pellorin://opens", ""},
        {"pellorin:open", ""}, // no host at all
        {"pellorin:///open", ""},
        {"pellorin://", ""},
        {"pellorin://@:80", ""},
        {"", ""},
        {"open", ""},
    };
    for (const auto& testCase : cases) {
        RecordingTargets recorder;
        URLCommandRouter router(recorder.targets());
        router.handle(QString::fromUtf8(testCase.url));
        const QStringList expected =
            *testCase.expected ? QStringList{QString::fromUtf8(testCase.expected)} : QStringList{};
        EXPECT_EQ(recorder.calls, expected) << testCase.url;
    }
}

TEST(URLCommandRouterTest, ARefusedURLIsLoggedWithItsControlCharactersEscaped)
{
    RecordingTargets recorder;
    URLCommandRouter router(recorder.targets());
    Velmor::Log::flush();
    const qsizetype before =
        Velmor::Log::tail(400).value_or(QString()).count(QStringLiteral("Refused the URL"));
    router.handle(QStringLiteral("pellorin://exec?cmd=") + QString(500, u'x'));
    router.handle(QStringLiteral("pellorin://hide\npellorin://open"));
    Velmor::Log::flush();
    const QString log = Velmor::Log::tail(400).value_or(QString());
    EXPECT_EQ(log.count(QStringLiteral("Refused the URL")), before + 2);
    EXPECT_TRUE(log.contains(QStringLiteral("\"pellorin://hide\\x0apellorin://open\": it holds a control")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QString(100, u'x'))) << "a long URL is cut short in the log";
    EXPECT_TRUE(recorder.calls.isEmpty());
}

TEST(URLCommandRouterTest, ToggleShowsThenHides)
{
    RecordingTargets recorder;
    URLCommandRouter router(recorder.targets());
    router.handle(QStringLiteral("pellorin://toggle"));
    router.handle(QStringLiteral("pellorin://toggle"));
    router.handle(QStringLiteral("pellorin://toggle/"));
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("show+focus"), QStringLiteral("hide"),
                                           QStringLiteral("show+focus")}));
}

TEST(URLCommandRouterTest, OnlyOurSchemeCountsAsACommandURL)
{
    EXPECT_TRUE(URLCommandRouter::isCommandURL(QStringLiteral("pellorin://toggle")));
    EXPECT_TRUE(URLCommandRouter::isCommandURL(QStringLiteral("Pellorin:x")));
    EXPECT_FALSE(URLCommandRouter::isCommandURL(QStringLiteral("pellorin")));
    EXPECT_FALSE(URLCommandRouter::isCommandURL(QStringLiteral("pellorinx://toggle")));
    EXPECT_FALSE(URLCommandRouter::isCommandURL(QStringLiteral("https://pellorin/toggle")));
    EXPECT_FALSE(URLCommandRouter::isCommandURL(QStringLiteral("--version")));
}
