/*
 * Runs the application as its own process beside a paste target window and follows a clip from the
 * shortcut to the text that lands in the target. SetUp() prepares the settings, starts both
 * programs and copies three texts with xclip. The tests act through xdotool and judge from
 * outside, by the target's text and pastes, the window geometry and the application's database.
 * The target's text keeps growing during a test, so expected strings begin with the warm-up paste.
 */
#include "PellorinProcess.h"

#include "TestSupport/PasteTargetWindow.h"
#include "TestSupport/TestHelpers.h"
#include "TestSupport/X11Peers.h"

#include <QDir>
#include <QFileInfo>
#include <QRect>
#include <QSettings>
#include <QSize>

#include <gtest/gtest.h>

#include <csignal>

using namespace PellorinTest;

namespace {

using X11Peers::windowGeometry;
using X11Peers::xdotool;
using X11Peers::xdotoolOutput;

// The history panel's window while it is mapped; empty otherwise.
QString panelWindow()
{
    // The pattern is anchored at both ends, so a window whose title merely contains these words
    // does not count.
    return X11Peers::visibleWindowNamed(QStringLiteral("^Pellorin History$"));
}

QSize displaySize()
{
    // Output such as "1280 800" gives QSize(1280, 800); anything but two parts gives an invalid
    // size.
    const QStringList parts = xdotoolOutput({QStringLiteral("getdisplaygeometry")}).split(QLatin1Char(' '));
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

class PanelE2ETest : public testing::Test {
protected:
    void SetUp() override
    {
        // A finished welcome tour: no window of ours competes with the paste target for the focus.
        QDir().mkpath(QFileInfo(app.settingsPath()).path());
        {
            // The inner block matters: QSettings writes its file at the latest when destroyed, and
            // that has to happen before the application starts and reads it.
            QSettings settings(app.settingsPath(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("hasCompletedOnboarding"), true);
        }
        ASSERT_TRUE(app.start()) << app.log().toStdString() << app.standardError().constData();
        ASSERT_TRUE(target.start());
        // The target's first paste sets up its clipboard reading.
        ASSERT_TRUE(copyWithXclip("warm-up "));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
        // This paste stays in the target's record, so pastes().size() is already 1 when a test
        // begins.
        ASSERT_TRUE(target.waitForText(QStringLiteral("warm-up "))) << target.text().toStdString();
        // Each text must be stored before the next copy replaces it on the clipboard. The order
        // also sets the strip: gamma, the newest, is the first card, beta the second and alpha the
        // third.
        for (const QByteArray text : {"alpha", "beta", "gamma"}) {
            ASSERT_TRUE(copyWithXclip(text));
            ASSERT_TRUE(waitUntil([&] { return app.storedTexts().contains(QString::fromUtf8(text)); }, 10000))
                << app.log().toStdString();
        }
        // Taken before the panel first opens, so a test can tell whether the panel took the focus.
        frontWindow = xdotoolOutput({QStringLiteral("getactivewindow")});
        ASSERT_FALSE(frontWindow.isEmpty());
    }

    bool panelHidden()
    {
        return waitUntil([] { return panelWindow().isEmpty(); }, 10000);
    }

    // No grab is left behind: typing reaches the window in front again.
    void expectKeyboardWorks(const QString& marker)
    {
        // Read before typing, so the marker must arrive after whatever the target already holds.
        const QString expected = target.text() + marker;
        ASSERT_TRUE(xdotool({QStringLiteral("type"), marker}));
        EXPECT_TRUE(target.waitForText(expected)) << target.text().toStdString();
    }

    // Types into the search field and lets the debounced search land.
    void type(const QString& text)
    {
        ASSERT_TRUE(xdotool({QStringLiteral("type"), text}));
        // The search runs in another process and gives no sign when it is done, so this is a fixed
        // wait.
        waitUntil([] { return false; }, 600);
    }

    void keys(const QStringList& names)
    {
        for (const QString& name : names) {
            ASSERT_TRUE(xdotool({QStringLiteral("key"), name}));
            // Each key is resolved against what the one before left behind (a debounced search too).
            waitUntil([] { return false; }, 250);
        }
    }

    PellorinProcess app;
    PasteTargetWindow target;
    QString frontWindow;
};

} // namespace

TEST_F(PanelE2ETest, ShortcutOpensAStripOverTheFrontWindowAndReturnPastesTheChosenItem)
{
    ASSERT_TRUE(openPanelWithShortcut()) << app.log().toStdString();
    const QSize screen = displaySize();
    const QRect frame = windowGeometry(panelWindow());
    EXPECT_EQ(frame.left(), 0);
    EXPECT_EQ(frame.width(), screen.width());
    EXPECT_NEAR(frame.top() + frame.height(), screen.height(), 1) << "rests on the bottom edge";
    EXPECT_EQ(xdotoolOutput({QStringLiteral("getactivewindow")}), frontWindow)
        << "the window in front stays active";

    // The selection starts on gamma, the first card; Right moves it to beta and Return pastes
    // that.
    keys({QStringLiteral("Right"), QStringLiteral("Return")});
    ASSERT_TRUE(target.waitForText(QStringLiteral("warm-up beta"))) << target.text().toStdString();
    EXPECT_TRUE(panelHidden());
    EXPECT_EQ(target.pastes().last().text, QStringLiteral("beta"));
    // The clip used last must be the one just pasted. Beta was copied once in SetUp() and pasted
    // once here, and its count stands at 2. The query returns text, hence the quoted number.
    const QList<QStringList> recent =
        app.query(QStringLiteral("SELECT previewText, useCount FROM clip_item WHERE deletedAt IS NULL ORDER "
                                 "BY lastUsedAt DESC LIMIT 1"));
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(recent[0], (QStringList{QStringLiteral("beta"), QStringLiteral("2")}));
    expectKeyboardWorks(QStringLiteral("k"));
}

TEST_F(PanelE2ETest, SearchNarrowsTheStripAndEscapeClearsItThenHides)
{
    ASSERT_TRUE(openPanelWithShortcut());
    type(QStringLiteral("zzz"));
    keys({QStringLiteral("Return")});
    waitUntil([] { return false; }, 500);
    // The one paste is the warm-up from SetUp().
    EXPECT_EQ(target.pastes().size(), 1) << "nothing matches, nothing is pasted";
    EXPECT_FALSE(panelWindow().isEmpty());

    keys({QStringLiteral("Escape")});
    EXPECT_FALSE(panelWindow().isEmpty()) << "the first Escape clears the search";
    // Finding beta also proves that Escape emptied the field: with the old letters left in it the
    // search would be for "zzzbet".
    type(QStringLiteral("bet"));
    keys({QStringLiteral("Return")});
    ASSERT_TRUE(target.waitForText(QStringLiteral("warm-up beta"))) << target.text().toStdString();
    EXPECT_TRUE(panelHidden());
    expectKeyboardWorks(QStringLiteral("a"));

    ASSERT_TRUE(openPanelWithShortcut());
    type(QStringLiteral("gam"));
    keys({QStringLiteral("Escape"), QStringLiteral("Escape")});
    EXPECT_TRUE(panelHidden()) << "the second Escape hides the panel";
    expectKeyboardWorks(QStringLiteral("b"));
}

TEST_F(PanelE2ETest, CtrlDigitPastesThatCardAndTheOtherWaysOutReleaseTheKeyboard)
{
    ASSERT_TRUE(openPanelWithShortcut());
    // The third card is alpha, the oldest of the three copies.
    keys({QStringLiteral("ctrl+3")});
    ASSERT_TRUE(target.waitForText(QStringLiteral("warm-up alpha"))) << target.text().toStdString();
    EXPECT_TRUE(panelHidden());
    expectKeyboardWorks(QStringLiteral("c"));

    // The global shortcut cannot fire while the panel holds the keyboard: the panel hears it itself.
    ASSERT_TRUE(openPanelWithShortcut());
    keys({QStringLiteral("ctrl+alt+v")});
    EXPECT_TRUE(panelHidden());
    expectKeyboardWorks(QStringLiteral("d"));

    // A click into the window in front, above the panel.
    ASSERT_TRUE(openPanelWithShortcut());
    const QRect panel = windowGeometry(panelWindow());
    // The part of the front window above the panel: a panel top of 448 leaves rows 0 to 447.
    // Clicking the middle of this part cannot hit the panel, even where the window reaches down
    // behind it.
    const QRect front = windowGeometry(frontWindow).intersected(QRect(0, 0, panel.width(), panel.top()));
    ASSERT_FALSE(front.isEmpty());
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(front.center().x()),
                         QString::number(front.center().y()), QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(panelHidden()) << "a click outside hides the panel";
    expectKeyboardWorks(QStringLiteral("e"));
    // The warm-up and alpha; leaving by shortcut or by click must paste nothing.
    EXPECT_EQ(target.pastes().size(), 2);
    ASSERT_TRUE(app.stop(SIGTERM));
}

TEST_F(PanelE2ETest, ReturnRightAfterTypingPastesWhatTheSearchFinds)
{
    ASSERT_TRUE(openPanelWithShortcut());
    // No pause between the last letter and Return: the search has not run yet when Return arrives.
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("alp")}));
    // The type() helper is avoided here because its pause would let the search finish first. If
    // Return acted on the unfiltered strip, it would paste gamma, the first card, and the wait for
    // alpha would fail.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(target.waitForText(QStringLiteral("warm-up alpha"))) << target.text().toStdString();
    EXPECT_TRUE(panelHidden());
    expectKeyboardWorks(QStringLiteral("f"));
}
