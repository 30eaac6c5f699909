#include "PellorinProcess.h"

#include "TestSupport/PasteTargetWindow.h"
#include "TestSupport/TestHelpers.h"
#include "TestSupport/Xclip.h"
#include "TestSupport/X11Peers.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <csignal>

using namespace PellorinTest;

namespace {

// The stack's panel as the window manager sees it.
bool stackPanelShown()
{
    return !X11Peers::visibleWindowNamed(QStringLiteral("^Paste Stack$")).isEmpty();
}

QByteArray clipboardText()
{
    return PellorinTest::xclipPaste(QStringLiteral("UTF8_STRING"));
}

using X11Peers::xdotool;

class PasteStackE2ETest : public testing::Test {
protected:
    void SetUp() override
    {
        // A finished welcome tour: no window of ours competes with the paste target for the focus.
        QDir().mkpath(QFileInfo(app.settingsPath()).path());
        {
            QSettings settings(app.settingsPath(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("hasCompletedOnboarding"), true);
        }
        ASSERT_TRUE(app.start()) << app.log().toStdString() << app.standardError().constData();
        ASSERT_TRUE(target.start());
        // One paste before the stack runs: the target's first paste sets up its clipboard reading.
        ASSERT_TRUE(copyWithXclip("warm-up "));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
        ASSERT_TRUE(target.waitForText(QStringLiteral("warm-up "))) << target.text().toStdString();
    }

    // Toggles the stack with its global shortcut. The program grabs the shortcut a moment after its start
    // line, so a press that came too early is repeated.
    bool toggleStack(bool expectRunning)
    {
        const QString line =
            expectRunning ? QStringLiteral("Paste stack started") : QStringLiteral("Paste stack stopped");
        const qsizetype before = app.log().count(line);
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+shift+c")}))
                return false;
            if (waitUntil([&] { return app.log().count(line) > before; }, 3000))
                return waitUntil([&] { return stackPanelShown() == expectRunning; }, 10000);
        }
        return false;
    }

    // Starts the stack and fills it with the texts, one copy after another at a person's pace: each one
    // stored and the stack's head back on the clipboard before the next.
    void startAndCollect(const QList<QByteArray>& texts)
    {
        ASSERT_TRUE(toggleStack(true)) << app.log().toStdString();
        qsizetype stored = app.storedTexts().size();
        for (const QByteArray& text : texts) {
            ASSERT_TRUE(copyWithXclip(text, QStringLiteral("UTF8_STRING"), false));
            ++stored;
            ASSERT_TRUE(waitUntil([&] { return app.storedTexts().size() == stored; }, 10000))
                << text.constData() << "\n"
                << app.log().toStdString();
            ASSERT_TRUE(waitUntil([&] { return clipboardText() == texts.first(); }, 10000))
                << clipboardText().constData();
        }
    }

    QStringList pastedTexts()
    {
        QStringList texts;
        for (const PasteTargetWindow::Paste& paste : target.pastes())
            texts << paste.text;
        return texts;
    }

    TrayHost tray;
    PellorinProcess app;
    PasteTargetWindow target;
};

} // namespace

TEST_F(PasteStackE2ETest, EachCtrlVPastesTheNextCopyAndTheStackStopsWhenUsedUp)
{
    startAndCollect({"alpha", "beta", "gamma"});
    const QList<std::pair<QString, QByteArray>> steps{{QStringLiteral("warm-up alpha"), "beta"},
                                                      {QStringLiteral("warm-up alphabeta"), "gamma"},
                                                      {QStringLiteral("warm-up alphabetagamma"), {}}};
    for (const auto& [text, nextHead] : steps) {
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
        ASSERT_TRUE(target.waitForText(text)) << target.text().toStdString();
        if (!nextHead.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return clipboardText() == nextHead; }))
                << clipboardText().constData();
        }
    }
    EXPECT_TRUE(waitUntil([] { return !stackPanelShown(); })) << "the stack's panel is still shown";
    EXPECT_TRUE(app.waitForLog(QStringLiteral("Paste stack stopped")));
    EXPECT_EQ(pastedTexts(), (QStringList{QStringLiteral("warm-up "), QStringLiteral("alpha"),
                                          QStringLiteral("beta"), QStringLiteral("gamma")}));
    // Nothing the user copied reaches the log.
    for (const char* text : {"alpha", "beta", "gamma"})
        EXPECT_FALSE(app.log().contains(QLatin1String(text))) << text;
}

TEST_F(PasteStackE2ETest, QuickSeriesOfCtrlVNeitherSkipsNorRepeatsAnItem)
{
    startAndCollect({"one", "two", "three"});
    // Presses a good deal faster than anyone checks what arrived, without waiting for anything.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("350"),
                         QStringLiteral("ctrl+v"), QStringLiteral("ctrl+v"), QStringLiteral("ctrl+v")}));
    EXPECT_TRUE(target.waitForText(QStringLiteral("warm-up onetwothree"))) << target.text().toStdString();
    EXPECT_EQ(pastedTexts(), (QStringList{QStringLiteral("warm-up "), QStringLiteral("one"),
                                          QStringLiteral("two"), QStringLiteral("three")}));
    EXPECT_TRUE(waitUntil([] { return !stackPanelShown(); }));
}

TEST_F(PasteStackE2ETest, ShortcutClosesTheStackAgainAndTheClipboardKeepsItsContent)
{
    startAndCollect({"first", "second"});
    ASSERT_TRUE(toggleStack(false));
    EXPECT_EQ(clipboardText(), QByteArray("first"));
    // Copies after the stop are history only: the clipboard is no longer taken back.
    ASSERT_TRUE(copyWithXclip("third"));
    ASSERT_TRUE(waitUntil([&] { return app.storedTexts().contains(QStringLiteral("third")); }));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
    EXPECT_TRUE(target.waitForText(QStringLiteral("warm-up third"))) << target.text().toStdString();
    ASSERT_TRUE(app.stop(SIGTERM));
}
