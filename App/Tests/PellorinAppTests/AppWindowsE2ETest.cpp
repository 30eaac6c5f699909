/*
 * Runs the real program as a separate process and works it as a user would, with xdotool sending
 * keys and clicks to its X11 windows. Results are read from window titles and sizes, the settings
 * file, the log and the stored texts. The program answers in its own time, so the steps poll with
 * waitUntil, and a window is made active before keys are sent, because they go to whatever has the
 * keyboard. For shortcuts the test process also plays the other program, taking chords itself and
 * counting the bells the server rings.
 */
#include "PellorinProcess.h"

#include "Platform/X11/GlobalShortcuts/X11GlobalShortcuts.h"
#include "TestSupport/X11Peers.h"
#include "TestSupport/TestHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSize>
#include <QThread>

#include <xcb/xcb.h>
// The name is a C++ keyword, so the C header would not compile as it stands. The macro covers this
// one include and is removed before the gtest header, whose constructors need the real keyword.
#define explicit explicit_ // xkb.h names a struct member "explicit"
#include <xcb/xkb.h>
#undef explicit

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

using namespace PellorinTest;

namespace {

// Most callers drop the result: a command that failed shows up later as a wait that runs out or an
// empty window id.
ProcessResult xdotool(const QStringList& arguments)
{
    return runProcess(QStringLiteral("xdotool"), arguments);
}

// Our windows that are mapped now and whose title matches the pattern.
QStringList visibleWindows(const QString& titlePattern)
{
    return X11Peers::visibleWindows(titlePattern);
}

// Gives the id as xdotool prints it, without the newline, or an empty string if there was no
// output. Callers compare it as text with the ids from visibleWindows, so both must use the same
// notation.
QString activeWindow()
{
    return QString::fromUtf8(xdotool({QStringLiteral("getactivewindow")}).standardOutput).trimmed();
}

// With --shell the tool prints lines such as WIDTH=780, and the multiline option lets ^ and $
// match at each of them. A missing line gives an empty capture, which converts to 0, so a window
// that is gone yields 0 by 0.
QSize windowSize(const QString& window)
{
    const QString out = QString::fromUtf8(
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}).standardOutput);
    const auto number = [&](const char* key) {
        const QRegularExpression line(QStringLiteral("^%1=(\\d+)$").arg(QLatin1String(key)),
                                      QRegularExpression::MultilineOption);
        return line.match(out).captured(1).toInt();
    };
    return {number("WIDTH"), number("HEIGHT")};
}

// Waits for exactly one mapped window with that title and for it to have the keyboard.
QString waitForActiveWindow(const QString& titlePattern)
{
    QString window;
    waitUntil(
        [&] {
            // Looked up afresh on every poll. No match or several give an empty id, so the wait
            // goes on until the title is unambiguous.
            const QStringList windows = visibleWindows(titlePattern);
            window = windows.size() == 1 ? windows.first() : QString();
            // Asking for activation does not make it happen at once, so the active window is
            // queried again below and the request repeated on the next poll if needed.
            if (!window.isEmpty() && activeWindow() != window)
                xdotool({QStringLiteral("windowactivate"), window});
            return !window.isEmpty() && activeWindow() == window;
        },
        15000);
    return window;
}

void keys(const QString& chord)
{
    // Lifts modifiers that are still held down, so that the program receives exactly this chord.
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), chord});
}

// Coordinates count from the window's top left corner. Move and click go out in a single xdotool
// call, which keeps them in order.
void clickAt(const QString& window, int x, int y)
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
             QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
}

// Opens the file anew for each call because another process writes it. A missing key gives an
// invalid QVariant, which lets the tour test tell "not stored" from step 0.
QVariant setting(const PellorinProcess& app, const QString& key)
{
    QSettings settings(app.settingsPath(), QSettings::IniFormat);
    return settings.value(key);
}

// Has to run before the program starts, so that it finds the flag and does not open the tour over
// the windows under test. The value is on disk when the local QSettings goes out of scope.
void markTourDone(const PellorinProcess& app)
{
    QDir().mkpath(QFileInfo(app.settingsPath()).absolutePath());
    QSettings settings(app.settingsPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("hasCompletedOnboarding"), true);
}

// Launches the binary a second time with the URL as its argument, in the environment of the
// running instance. The callers expect this second process to exit with 0 by itself; -1 means it
// did not start or was still running after 15 seconds.
int openURL(PellorinProcess& app, const QString& url)
{
    QProcess second;
    second.setProcessEnvironment(app.environment());
    second.start(PellorinProcess::binaryPath(), {url});
    if (!second.waitForFinished(15000)) {
        second.kill();
        return -1;
    }
    return second.exitCode();
}

bool panelShown()
{
    return waitUntil([] { return !visibleWindows(QStringLiteral("^Pellorin History$")).isEmpty(); }, 10000);
}

// Succeeds at once if no panel is there, so it proves a hide only after panelShown has returned
// true.
bool panelHidden()
{
    return waitUntil([] { return visibleWindows(QStringLiteral("^Pellorin History$")).isEmpty(); }, 10000);
}

// Counts the bells the X server rings, as any client may hear them (XKB bell notifications).
class BellListener {
public:
    // Each early return leaves m_listening false, so a missing display or extension is reported
    // through isListening and not mistaken for silence.
    BellListener()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        // xcb_connect does not return null on failure, so the error has to be asked for.
        if (xcb_connection_has_error(m_connection))
            return;
        // XKB wants this request before any other of its own. The reply belongs to the caller and
        // is freed below, whereas the extension data queried afterwards belongs to the connection
        // and must not be freed.
        xcb_xkb_use_extension_reply_t* use = xcb_xkb_use_extension_reply(
            m_connection, xcb_xkb_use_extension(m_connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
            nullptr);
        const bool supported = use && use->supported;
        std::free(use);
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_xkb_id);
        if (!supported || !extension || !extension->present)
            return;
        // The server assigns the event numbers, so the value has to be read at run time.
        m_firstEvent = extension->first_event;
        // The checked form waits for the server's verdict, so once the constructor returns the
        // selection is in force and later bells are queued for this connection.
        xcb_generic_error_t* error = xcb_request_check(
            m_connection, xcb_xkb_select_events_checked(m_connection, XCB_XKB_ID_USE_CORE_KBD,
                                                        XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0,
                                                        XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0, 0, nullptr));
        m_listening = error == nullptr;
        std::free(error);
    }
    ~BellListener() { xcb_disconnect(m_connection); }
    // A copy would disconnect the same connection a second time.
    BellListener(const BellListener&) = delete;
    BellListener& operator=(const BellListener&) = delete;

    bool isListening() const { return m_listening; }

    // Empties the event queue without blocking and returns the total since construction, not the
    // number since the last call. Callers therefore take a count before the key press and wait for
    // a larger one.
    int bells()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            // The mask strips the bit that marks events sent by another client. All XKB events
            // share one number, so the subtype must be checked too.
            if ((event->response_type & 0x7f) == m_firstEvent &&
                reinterpret_cast<xcb_xkb_bell_notify_event_t*>(event)->xkbType == XCB_XKB_BELL_NOTIFY)
                ++m_bells;
            std::free(event);
        }
        return m_bells;
    }

private:
    xcb_connection_t* m_connection;
    uint8_t m_firstEvent = 0;
    bool m_listening = false;
    int m_bells = 0;
};

// Whether another program could take the chord now; a successful probe lets it go at once.
bool chordIsFree(const QKeySequence& chord)
{
    Platform::X11GlobalShortcuts probe;
    return probe.setShortcut(QStringLiteral("probe"), chord);
}

const QKeySequence defaultPanelChord(QStringLiteral("Ctrl+Alt+V"));
const QKeySequence recordedChord(QStringLiteral("Ctrl+Alt+B"));
// Where the program stores the panel's chord, as text such as Ctrl+Alt+B.
const QString panelShortcutKey = QStringLiteral("Morvane_togglePanel");

} // namespace

TEST(AppWindowsE2ETest, FirstStartTourResumesAfterAKillAndItsFinishShowsThePanel)
{
    PellorinProcess app;
    ASSERT_TRUE(app.start()) << app.log().toStdString() << app.standardError().constData();
    QString tour = waitForActiveWindow(QStringLiteral("^Welcome to Pellorin$"));
    ASSERT_FALSE(tour.isEmpty()) << app.log().toStdString();
    EXPECT_EQ(windowSize(tour), QSize(780, 560));
    EXPECT_FALSE(setting(app, QStringLiteral("onboardingStep")).isValid()) << "nothing written by opening";

    keys(QStringLiteral("Return"));
    // The step must be in the file before the kill, since SIGKILL gives the process no chance to
    // save anything.
    ASSERT_TRUE(waitUntil([&] { return setting(app, QStringLiteral("onboardingStep")).toInt() == 1; }));

    // Killed midway, the next start opens the tour where it was left.
    ASSERT_TRUE(app.stop(SIGKILL));
    ASSERT_TRUE(app.start());
    // The log carries on across restarts, so the second start shows as a second start line; just
    // finding one would match the first run.
    ASSERT_TRUE(waitUntil([&] { return app.log().count(PellorinProcess::startLine()) == 2; }, 15000));
    tour = waitForActiveWindow(QStringLiteral("^Welcome to Pellorin$"));
    ASSERT_FALSE(tour.isEmpty()) << app.log().toStdString();
    EXPECT_EQ(windowSize(tour), QSize(780, 560));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return setting(app, QStringLiteral("onboardingStep")).toInt() == 2; }))
        << "resumed at step 1, so one Return reaches step 2";
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return setting(app, QStringLiteral("onboardingStep")).toInt() == 3; }));
    EXPECT_FALSE(setting(app, QStringLiteral("hasCompletedOnboarding")).toBool());

    // Return on the last page is "Start Using Pellorin".
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForLog(QStringLiteral("Welcome tour finished")));
    EXPECT_TRUE(setting(app, QStringLiteral("hasCompletedOnboarding")).toBool());
    // Finishing removes the step, so no stale position is left beside the completed flag.
    EXPECT_FALSE(setting(app, QStringLiteral("onboardingStep")).isValid());
    EXPECT_TRUE(
        waitUntil([] { return visibleWindows(QStringLiteral("^Welcome to Pellorin$")).isEmpty(); }, 10000));
    EXPECT_TRUE(panelShown()) << app.log().toStdString();

    // Done once, the next start opens no tour.
    ASSERT_TRUE(app.stop(SIGTERM));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(waitUntil([&] { return app.log().count(PellorinProcess::startLine()) == 3; }, 15000));
    // That no window appears cannot be waited for, so a tour opened by mistake gets a second to
    // show up.
    QThread::msleep(1000);
    EXPECT_TRUE(visibleWindows(QStringLiteral("^Welcome to Pellorin$")).isEmpty());
    ASSERT_TRUE(app.stop(SIGTERM));
}

TEST(AppWindowsE2ETest, NewTextEditorKeepsBlankTextOpenAndAddsTypedTextOnce)
{
    PellorinProcess app;
    markTourDone(app);
    ASSERT_TRUE(app.start()) << app.log().toStdString();
    ASSERT_EQ(openURL(app, QStringLiteral("pellorin://new-text")), 0);
    const QString editor = waitForActiveWindow(QStringLiteral("^New Text$"));
    ASSERT_FALSE(editor.isEmpty()) << app.log().toStdString();

    // Only blanks: Ctrl+Return saves nothing and the editor stays.
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("  ")});
    // Together with the two typed spaces this leaves "  " and a line break in the editor, which
    // still counts as blank.
    keys(QStringLiteral("Return"));
    keys(QStringLiteral("ctrl+Return"));
    QThread::msleep(700);
    // Comparing the id shows that the same editor stayed open, not that a new one replaced it.
    EXPECT_EQ(visibleWindows(QStringLiteral("^New Text$")), QStringList{editor});
    EXPECT_TRUE(app.storedTexts().isEmpty());

    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
             QStringLiteral("call the plumber")});
    keys(QStringLiteral("ctrl+Return"));
    ASSERT_TRUE(waitUntil([] { return visibleWindows(QStringLiteral("^New Text$")).isEmpty(); }, 10000))
        << app.log().toStdString();
    const QStringList stored = app.storedTexts();
    ASSERT_EQ(stored.size(), 1);
    // The earlier blanks are still in front: text is refused when it is only blank, but it is not
    // trimmed.
    EXPECT_EQ(stored.first(), QStringLiteral("  \ncall the plumber")) << "stored as typed";
    EXPECT_FALSE(app.log().contains(QStringLiteral("plumber"))) << "clip content never reaches the log";
    ASSERT_TRUE(app.stop(SIGTERM));
}

TEST(AppWindowsE2ETest, RecordedPanelShortcutWorksAHeldChordIsRefusedAndResetBringsTheDefaultBack)
{
    BellListener bell;
    ASSERT_TRUE(bell.isListening());
    PellorinProcess app;
    markTourDone(app);
    ASSERT_TRUE(app.start()) << app.log().toStdString();

    // The settings window opens on General with the search field focused; the sidebar is next.
    ASSERT_EQ(openURL(app, QStringLiteral("pellorin://settings")), 0);
    ASSERT_FALSE(waitForActiveWindow(QStringLiteral("^General$")).isEmpty()) << app.log().toStdString();
    // Probed only once the shortcuts were registered: a probe holding a chord then would take it.
    EXPECT_FALSE(chordIsFree(defaultPanelChord)) << "the panel's chord is ours";
    // Tab goes from the search field to the sidebar and Down selects the next page. The window's
    // title follows the page, so waiting for "Shortcuts" confirms the switch.
    keys(QStringLiteral("Tab"));
    keys(QStringLiteral("Down"));
    const QString settings = waitForActiveWindow(QStringLiteral("^Shortcuts$"));
    ASSERT_FALSE(settings.isEmpty());
    const int width = windowSize(settings).width();

    // The panel's recorder is the first control of the pane, at the right of its card. Clicking it
    // starts recording, which lets every global shortcut go: another program could take them now.
    const int recorderX = width - 150;
    int recorderY = -1;
    // The first call searches for the recorder: it clicks at heights 90, 98 and so on up to 146
    // until the default chord becomes free, then remembers that height. Later calls click there
    // directly. By then the panel may use Ctrl+Alt+B, which leaves the default chord free anyway,
    // so both chords must be free to prove that recording began.
    const auto startRecording = [&] {
        if (recorderY >= 0) {
            clickAt(settings, recorderX, recorderY);
            return waitUntil([] { return chordIsFree(defaultPanelChord) && chordIsFree(recordedChord); });
        }
        for (int y = 90; y <= 150 && recorderY < 0; y += 8) {
            clickAt(settings, recorderX, y);
            if (waitUntil([] { return chordIsFree(defaultPanelChord); }, 1500))
                recorderY = y;
        }
        return recorderY >= 0;
    };
    ASSERT_TRUE(startRecording()) << "recording never released the shortcuts";
    EXPECT_TRUE(chordIsFree(QKeySequence(QStringLiteral("Ctrl+Alt+Shift+C"))))
        << "the paste stack's chord is let go too";

    // A key without Ctrl, Alt or Super would be taken from everyone's typing: refused with a bell,
    // and the recorder waits for another chord.
    const int bellsAtStart = bell.bells();
    keys(QStringLiteral("shift+b"));
    EXPECT_TRUE(waitUntil([&] { return bell.bells() > bellsAtStart; })) << "no beep for Shift+B";
    EXPECT_TRUE(chordIsFree(defaultPanelChord)) << "still recording";

    keys(QStringLiteral("ctrl+alt+b"));
    ASSERT_TRUE(waitUntil([&] {
        return setting(app, panelShortcutKey).toString() == QStringLiteral("Ctrl+Alt+B");
    })) << app.log().toStdString();
    EXPECT_TRUE(chordIsFree(defaultPanelChord)) << "the old chord is given back to other programs";

    keys(QStringLiteral("ctrl+alt+b"));
    ASSERT_TRUE(panelShown()) << app.log().toStdString();
    keys(QStringLiteral("ctrl+alt+b"));
    ASSERT_TRUE(panelHidden());

    // Another program holds Ctrl+Alt+N: recording it is refused with a beep, and Ctrl+Alt+B stays.
    Platform::X11GlobalShortcuts holder;
    ASSERT_TRUE(holder.setShortcut(QStringLiteral("theirs"), QKeySequence(QStringLiteral("Ctrl+Alt+N"))));
    // The panel had the keyboard in between, so the settings window is made active again before
    // the click.
    ASSERT_FALSE(waitForActiveWindow(QStringLiteral("^Shortcuts$")).isEmpty());
    const int bellsBefore = bell.bells();
    ASSERT_TRUE(startRecording());
    keys(QStringLiteral("ctrl+alt+n"));
    EXPECT_TRUE(waitUntil([&] { return bell.bells() > bellsBefore; })) << "no beep";
    EXPECT_TRUE(app.waitForLog(QStringLiteral("Global shortcut togglePanel refused: Ctrl+Alt+N")));
    EXPECT_EQ(setting(app, panelShortcutKey).toString(), QStringLiteral("Ctrl+Alt+B"));
    // That the chord works again shows the refusal also ended recording and registered the old
    // shortcut anew.
    keys(QStringLiteral("ctrl+alt+b"));
    ASSERT_TRUE(panelShown()) << app.log().toStdString();
    keys(QStringLiteral("ctrl+alt+b"));
    ASSERT_TRUE(panelHidden());

    // The reset button beside the recorder brings back Ctrl+Alt+V.
    ASSERT_FALSE(waitForActiveWindow(QStringLiteral("^Shortcuts$")).isEmpty());
    // The refusal's note under the row's title made the row taller: the button moved down with it.
    const auto isDefaultAgain = [&] {
        return setting(app, panelShortcutKey).toString() == QStringLiteral("Ctrl+Alt+V");
    };
    // Tries up to six heights, 6 pixels apart, from the recorder's row down to 30 below it. The
    // condition is checked before each click, so no further click lands once the default is back.
    for (int y = recorderY; y <= recorderY + 30 && !isDefaultAgain(); y += 6) {
        clickAt(settings, width - 73, y);
        waitUntil(isDefaultAgain, 1500);
    }
    ASSERT_TRUE(isDefaultAgain()) << app.log().toStdString();
    ASSERT_TRUE(waitUntil([] { return chordIsFree(recordedChord); }));
    keys(QStringLiteral("ctrl+alt+v"));
    ASSERT_TRUE(panelShown()) << app.log().toStdString();
    keys(QStringLiteral("ctrl+alt+v"));
    ASSERT_TRUE(panelHidden());
    ASSERT_TRUE(app.stop(SIGTERM));
}
