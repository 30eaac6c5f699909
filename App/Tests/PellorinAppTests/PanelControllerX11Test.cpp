/*
 * Drives the panel, preview and stack windows on an X11 test display and checks how they open,
 * resize, keep or release the keyboard, and go quiet once hidden. The fixture builds an AppModel
 * on fake clipboard, workspace, shortcut and key services, puts an AppShell on top and stores
 * three clips. Tests then send real keys and mouse input through xdotool, and desktop events
 * through a FakeDesktopWatch that they share with the shell. Input and grabs pass through the X
 * server, so results are polled with waitUntil. A wait on a condition that stays false is a plain
 * pause, giving something unwanted the time to happen.
 */
#include "Composition/SystemEnvironment.h"
#include "Composition/AppShell.h"
#include "Model/AppModel.h"
#include "Support/AppSettings.h"
#include "Panel/CardStrip.h"
#include "Panel/PanelCommands.h"
#include "Panel/PanelController.h"
#include "Panel/PanelView.h"
#include "Panel/PanelViewModel.h"
#include "Panel/ResizeHandle.h"
#include "Preview/PreviewController.h"
#include "Stack/PasteStack.h"
#include "Stack/StackPanelController.h"
#include "PellorinCore/CapturedClip.h"
#include "PellorinCore/PasteboardTypes.h"
#include "Platform/Fake/GlobalShortcuts/FakeGlobalShortcuts.h"
#include "Platform/Fake/Keyboard/FakeKeyEventPoster.h"
#include "Platform/Fake/Keyboard/FakeKeyboardLayoutSource.h"
#include "Platform/Fake/Pasteboard/FakePasteboard.h"
#include "Platform/Fake/Screens/FakeDesktopWatch.h"
#include "Platform/Fake/Workspace/FakeWorkspace.h"
#include "Services/PasteService.h"
#include "VelmorDiagnostics/Log.h"
#include "VelmorSystem/FloatingPanel.h"

#include "TestSupport/TestHelpers.h"
#include "TestSupport/X11Peers.h"

#include <QAbstractAnimation>
#include <QAbstractEventDispatcher>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QListView>
#include <QMenu>
#include <QScreen>
#include <QStringList>
#include <QStyleHints>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

using namespace Pellorin;
using PellorinTest::runProcess;
using PellorinTest::waitUntil;

namespace {

using X11Peers::keyboardIsFree;

class PanelControllerX11Test : public testing::Test {
public:
    // The order matters: paths and fakes go into the environment before the model takes it over,
    // the shell needs the model, and clips are stored once the model has started.
    void SetUp() override
    {
        // The program's own services on the test display, but a fake clipboard, keyboard and shortcuts.
        ProgramParts parts = SystemEnvironment::make();
        // A reference into parts, so the assignments below change what is later moved into the
        // model.
        AppModel::Environment& environment = parts.model;
        // Settings and data live in the temporary directory, so each test starts from an empty
        // store and leaves nothing behind.
        environment.settingsFile = dir.path() + QStringLiteral("/config/Pellorin.conf");
        environment.dataDirectory = dir.path() + QStringLiteral("/data/Pellorin");
        environment.pasteboard = std::make_shared<Platform::FakePasteboard>();
        environment.workspace = std::make_shared<Platform::FakeWorkspace>();
        environment.shortcuts = std::make_unique<Platform::FakeGlobalShortcuts>();
        environment.keyEventPoster = std::make_shared<Platform::FakeKeyEventPoster>();
        environment.keyboardLayouts = std::make_shared<Platform::FakeKeyboardLayoutSource>();
        // Alerts, toasts and beeps do nothing here: a window or sound of their own would disturb
        // the tests on the display.
        environment.alert = [](const QString&, const QString&) {};
        environment.toast = [](const QString&, const QString&, bool) {};
        environment.beep = [] {};
        model = std::make_unique<AppModel>(std::move(environment));
        // The shell and the fixture hold the same watch. That is how a test can play clicks and
        // window changes to the panel and read back whether the watch runs.
        parts.desktop.desktopWatch = watch;
        shell = std::make_unique<AppShell>(*model, std::move(parts.desktop));
        model->settings().setHasCompletedOnboarding(true);
        model->start();
        for (const char* text : {"alpha", "beta", "gamma"}) {
            // The rising clock puts each clip at least a millisecond after the one before (+1, +2,
            // +3). Without it, clips stored within the same millisecond would have equal times and
            // no certain order.
            model->store().ingest(CapturedClip({{PasteboardTypes::plainText, QByteArray(text), 0}},
                                               QDateTime::currentDateTimeUtc().addMSecs(++clock)),
                                  false);
        }
    }

    PanelController& panel() { return shell->panel(); }

    // Shows the panel and waits until it holds the keyboard.
    void showPanel()
    {
        shell->showPanel();
        ASSERT_TRUE(panel().isVisible());
        // The window can be visible before the X server grants the grab, and keys sent in between
        // would go elsewhere. Tests that send keys therefore depend on this wait.
        ASSERT_TRUE(waitUntil([&] { return panel().panel().hasKeyboardGrab(); }, 10000));
        ASSERT_TRUE(waitUntil([&] { return panel().viewModel().items().size() == 3; }));
        // Shows that keyboardIsFree() does notice the panel's grab, which gives the opposite check
        // after hiding its meaning.
        EXPECT_FALSE(keyboardIsFree());
    }
    bool hidden()
    {
        // Both the controller's own state and the window must say hidden. If one lagged behind the
        // other, the next showPanel() would start from a mixed state.
        return waitUntil([&] { return !panel().isVisible() && !panel().panel().isVisible(); }, 5000);
    }

    // Declared first, so it is destroyed last: the directory outlives the model and shell that use
    // files in it.
    QTemporaryDir dir;
    std::shared_ptr<Platform::FakeDesktopWatch> watch = std::make_shared<Platform::FakeDesktopWatch>();
    // Must stay ahead of the shell, which is built on a reference to it. Members are destroyed in
    // reverse order, so the shell goes first.
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppShell> shell;
    // Milliseconds added to the time of the next clip; it grows with each clip stored.
    int clock = 0;
};

} // namespace

// The ways out run one after another on the same shell, so each showPanel() after the first also
// proves that the last way out left the panel able to open and grab again.
TEST_F(PanelControllerX11Test, EveryWayOutLeavesTheKeyboardFree)
{
    struct Path {
        const char* name;
        // Takes the fixture as an argument, so the lambdas in the table need no captures.
        std::function<void(PanelControllerX11Test&)> hide;
    };
    // Escape and the shortcut are real key presses, the others call the shell, the commands or the
    // watch directly. The "lost grab" entry hides the window without asking the controller, which
    // has to notice and follow.
    const QList<Path> paths{
        {"Escape",
         [](auto&) {
             runProcess(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
         }},
        {"shortcut",
         [](auto&) {
             // The global shortcuts are fake, so this chord can close the panel only by reaching
             // it as an ordinary key press while it holds the keyboard.
             runProcess(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+v")});
         }},
        {"paste", [](auto& t) { t.panel().commands().perform(PanelAction::paste(false)); }},
        {"outside click", [](auto& t) { t.watch->press(QPoint(3, 3)); }},
        {"active window change", [](auto& t) { t.watch->activate(); }},
        {"lost grab", [](auto& t) { t.panel().panel().hide(); }},
        {"toggle", [](auto& t) { t.shell->togglePanel(); }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        showPanel();
        path.hide(*this);
        EXPECT_TRUE(hidden());
        // The panel's own record of the grab and, next, the view from outside: a grab forgotten by
        // the panel but still held on the server would pass the first check and fail the second.
        EXPECT_FALSE(panel().panel().hasKeyboardGrab());
        EXPECT_TRUE(keyboardIsFree());
    }
    EXPECT_TRUE(watch->running) << "the watch runs while the panel may be shown";
}

TEST_F(PanelControllerX11Test, ShowsAlongTheBottomOfTheScreenAndKeepsItsOwnClicksAndDialogs)
{
    model->settings().setPanelHeight(300);
    showPanel();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = panel().panel().geometry();
    // QRect::bottom() is the last row inside the rectangle, hence 299 and not 300. With a last row
    // of 799 the panel starts at 500 and covers rows 500 to 799, which is 300 rows.
    EXPECT_EQ(frame, QRect(available.left(), available.bottom() - 299, available.width(), 300));

    // A click on the panel itself is no click outside.
    watch->press(frame.center());
    // There is no event to wait for when nothing should happen, so a wrong hide gets 200 ms to
    // show itself.
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(panel().isVisible());

    // While a dialog of the panel is up, neither outside activity nor keys take the panel away.
    panel().viewModel().setPresentingDialog(true);
    // The same press hides the panel further down once the dialog flag is cleared, so the flag
    // alone makes the difference.
    watch->press(QPoint(3, 3));
    watch->activate();
    runProcess(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(panel().isVisible());
    panel().viewModel().setPresentingDialog(false);
    watch->press(QPoint(3, 3));
    EXPECT_TRUE(hidden());
    EXPECT_TRUE(keyboardIsFree());
}

// Tests the static frame calculation without the fixture, so screens of any size and place can be
// tried.
TEST(PanelControllerFrameTest, HeightFollowsTheStoredHeightWithinItsBounds)
{
    struct Case {
        double stored;
        QRect visible;
        QRect expected;
    };
    // The cases fix a height between 240 and 70% of the visible area, resting on its bottom edge.
    // 100 is raised to 240, so the top is 1050 - 240 = 810. 5000 is cut to 0.7 * 900 = 630. On a
    // 300-pixel screen the upper bound is 210 and wins over the minimum of 240. The second monitor
    // keeps its left edge at 1920, and a stored NaN gives the minimum.
    const QList<Case> cases{
        {100, QRect(0, 0, 1920, 1050), QRect(0, 810, 1920, 240)},
        {5000, QRect(0, 0, 1440, 900), QRect(0, 270, 1440, 630)},
        {352, QRect(0, 0, 800, 300), QRect(0, 90, 800, 210)},
        // A second monitor right of the first, with a panel of its own at the bottom.
        {352, QRect(1920, 0, 1280, 990), QRect(1920, 638, 1280, 352)},
        {std::numeric_limits<double>::quiet_NaN(), QRect(0, 0, 1000, 1000), QRect(0, 760, 1000, 240)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PanelController::targetFrame(c.visible, c.stored), c.expected) << c.stored;
}

// Follows the keyboard as it passes from the panel to the card menu and back. Each step relies on
// the state the last one left.
TEST_F(PanelControllerX11Test, ShiftF10OpensTheCardMenuEscapeClosesOnlyItDeleteRemoves)
{
    showPanel();
    auto* view = qobject_cast<PanelView*>(panel().content());
    ASSERT_TRUE(view);
    const auto press = [](const char* keys) {
        runProcess(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(keys)});
    };
    press("shift+F10");
    ASSERT_TRUE(waitUntil([&] { return view->cardMenu() && view->cardMenu()->isVisible(); }, 5000));
    // The menu stands on the selected card.
    const QRect card = view->strip()->cardRect(0);
    // cardRect() counts from the list's viewport and the menu's geometry from the screen, so the
    // card is mapped to the screen before the two are compared. Only the menu's left edge is
    // checked, not its height on the screen.
    const QRect cardOnScreen(view->strip()->view()->viewport()->mapToGlobal(card.topLeft()), card.size());
    const QRect menu = view->cardMenu()->geometry();
    EXPECT_TRUE(menu.left() >= cardOnScreen.left() && menu.left() <= cardOnScreen.right())
        << "menu at " << menu.x() << "," << menu.y();

    press("Escape");
    // Waits until the view has no menu at all rather than a hidden one; the later steps take
    // cardMenu() as the sign of an open menu.
    ASSERT_TRUE(waitUntil([&] { return !view->cardMenu(); }, 5000));
    // An Escape passed on from the menu to the panel would hide it a little later, so the check
    // has to wait for that.
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(panel().isVisible()) << "Escape closed the menu alone";
    EXPECT_TRUE(panel().panel().hasKeyboardGrab());

    // The keys are the panel's again: Delete removes the selected item.
    const QString doomed = panel().viewModel().selectedItem()->previewText;
    press("Delete");
    ASSERT_TRUE(waitUntil([&] { return panel().viewModel().items().size() == 2; }, 5000));
    // The count alone would not tell which clip went; the removed one must be the one that was
    // selected.
    for (const ClipItem& item : panel().viewModel().items())
        EXPECT_NE(item.previewText, doomed);

    // The menu key, and a choice made with the keyboard inside the menu.
    press("Menu");
    // The menu opening again also shows that a card is still selected after the deletion.
    ASSERT_TRUE(waitUntil([&] { return view->cardMenu() && view->cardMenu()->isVisible(); }, 5000));
    press("Escape");
    ASSERT_TRUE(waitUntil([&] { return !view->cardMenu(); }, 5000));
    press("Escape");
    EXPECT_TRUE(hidden()) << "with no menu open Escape hides the panel";
    EXPECT_TRUE(keyboardIsFree());
}

// Click, drag and double click run on one open panel, with 300 as the known starting height.
TEST_F(PanelControllerX11Test, TheGripResizesByDragAndADoubleClickRestoresTheDefaultHeight)
{
    model->settings().setPanelHeight(300);
    showPanel();
    auto* view = qobject_cast<PanelView*>(panel().content());
    ASSERT_TRUE(view);
    // Worked out anew on each call, because the grip moves with the panel's top edge. The point is
    // the middle of the grip's area in screen coordinates.
    const auto grip = [&] {
        const QWidget* handle = view->resizeHandle();
        return handle->mapToGlobal(
            QPoint(handle->width() / 2, ResizeHandle::topSpace + ResizeHandle::areaHeight / 2));
    };
    const auto xdotool = [](const QStringList& arguments) {
        runProcess(QStringLiteral("xdotool"), arguments);
    };
    const auto moveTo = [&](const QPoint& point) {
        xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
    };
    // Kept from before the drag, to show that resizing moves the top edge only.
    const int bottom = panel().panel().geometry().bottom();

    // A single click changes nothing.
    moveTo(grip());
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    waitUntil([] { return false; }, 300);
    // Window and stored setting are checked apart: either could change without the other.
    EXPECT_EQ(panel().panel().height(), 300);
    EXPECT_EQ(model->settings().panelHeight(), 300);
    // The next press must not make a double click with that one.
    waitUntil([] { return false; }, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);

    // Dragged up by 200 pixels (the 800-pixel screen allows 560): 500 pixels tall, the grip still under
    // the pointer, the height stored.
    const QPoint start = grip();
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    // The pointer goes to 50, 100, 150 and 200 pixels above the start. The steps count from the
    // saved start, since grip() itself moves during the drag. The short pauses let the panel
    // follow between the moves.
    for (int step = 1; step <= 4; ++step) {
        moveTo(start - QPoint(0, 50 * step));
        waitUntil([] { return false; }, 40);
    }
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return model->settings().panelHeight() == 500; }, 5000))
        << model->settings().panelHeight();
    EXPECT_EQ(panel().panel().height(), 500);
    // Growing from 300 to 500 with a fixed bottom lifts the top edge by 200, so the grip must have
    // moved as far as the pointer. One pixel is allowed for rounding.
    EXPECT_LE((grip() - (start - QPoint(0, 200))).manhattanLength(), 1);
    EXPECT_EQ(panel().panel().geometry().bottom(), bottom) << "the bottom edge stays";

    // A double click on the grip: the default height, stored.
    moveTo(grip());
    // One xdotool call sends both clicks 80 ms apart. Two separate calls would add the start of a
    // process to the gap and might miss the double click interval.
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
             QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    ASSERT_TRUE(
        waitUntil([&] { return panel().panel().height() == int(PanelController::defaultHeight); }, 5000))
        << panel().panel().height();
    // Gives a late event of the second click time to change the height again before the final
    // checks.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(model->settings().panelHeight(), PanelController::defaultHeight);
    EXPECT_EQ(panel().panel().height(), int(PanelController::defaultHeight));
}

// No compositor runs on the test display: the panel, the preview and the stack panel are cut to their
// rounded bodies, so the desktop shows at their corners instead of a grey band.
TEST_F(PanelControllerX11Test, WithoutACompositorTheDesktopShowsAtTheCorners)
{
    // A colour the windows must not show at their centres, since the last check tells a drawn body
    // from the desktop by it.
    const QColor desktop(0xff, 0x00, 0xff);
    runProcess(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), desktop.name()});
    model->togglePasteStack();
    auto* stackWindow = dynamic_cast<StackPanelController*>(model->stack().panel());
    ASSERT_TRUE(stackWindow);
    Velmor::FloatingPanel& stackPanel = stackWindow->panel();
    ASSERT_TRUE(waitUntil([&] { return stackPanel.isVisible(); }, 5000));
    showPanel();
    panel().togglePreview();
    ASSERT_TRUE(panel().isPreviewVisible());
    Velmor::FloatingPanel& previewPanel = panel().preview().panel();
    waitUntil([] { return false; }, 800); // mapped and painted

    // Window 0 stands for the whole screen, so the image holds what is really visible, with the
    // desktop and the windows over each other.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    // The display number keeps runs on different displays from overwriting each other's image: a
    // DISPLAY of ":99" gives "99".
    const QString shot = QDir::temp().filePath(
        QStringLiteral("pellorin-shapes-%1.png").arg(QString::fromLocal8Bit(qgetenv("DISPLAY")).mid(1)));
    screen.save(shot);
    std::printf("screenshot: %s\n", qPrintable(shot));

    struct Window {
        const char* name;
        Velmor::FloatingPanel& panel;
    };
    for (const Window& window :
         {Window{"panel", panel().panel()}, Window{"preview", previewPanel}, Window{"stack", stackPanel}}) {
        SCOPED_TRACE(window.name);
        EXPECT_FALSE(window.panel.shapeRegion().isEmpty());
        const QRect frame(window.panel.screenPosition(), window.panel.size());
        // Points two pixels inside each corner of the frame: within the window's rectangle, but
        // outside its rounded body. They would show the window if it were not cut to shape.
        const QList<QPoint> corners{frame.topLeft() + QPoint(2, 2), frame.topRight() + QPoint(-2, 2),
                                    frame.bottomLeft() + QPoint(2, -2), frame.bottomRight() + QPoint(-2, -2)};
        for (const QPoint& corner : corners) {
            // The windows may overlap: only corners no other of them covers count.
            const auto covered = [&](Velmor::FloatingPanel& other) {
                return &other != &window.panel &&
                       QRect(other.screenPosition(), other.size()).contains(corner);
            };
            // At such a point the other window may be what the screen shows. The test goes by full
            // rectangles, so it may skip a usable corner but never counts a covered one.
            if (covered(panel().panel()) || covered(previewPanel) || covered(stackPanel))
                continue;
            EXPECT_EQ(screen.pixelColor(corner), desktop) << corner.x() << "," << corner.y();
        }
        // A window that drew nothing would pass the corner checks too; this one catches it.
        EXPECT_NE(screen.pixelColor(frame.center()), desktop) << "the body itself is drawn";
    }
    // The background belongs to the display and would stay magenta for the tests that follow.
    runProcess(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#000000")});
}

namespace {

// What of the panel still runs once it is hidden: objects with a timer registered with the event loop and
// animations that run. A caret left blinking in the hidden search field woke the program twice a second.
QStringList runningInHiddenPanel(PanelController& controller)
{
    // findChildren() leaves out the object it is called on, so the three roots are listed by hand.
    // An object found under two roots is named twice, which does not matter to a check for an
    // empty list.
    QList<QObject*> objects{&controller, &controller.panel(), &controller.viewModel()};
    objects += controller.findChildren<QObject*>();
    objects += controller.panel().findChildren<QObject*>();
    objects += controller.viewModel().findChildren<QObject*>();
    QStringList running;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (QObject* object : objects) {
        const auto* animation = qobject_cast<QAbstractAnimation*>(object);
        // Animations are asked for their state because Qt drives them from a shared timer, which
        // is not registered under the animation object itself.
        if (!dispatcher->registeredTimers(object).isEmpty() ||
            (animation && animation->state() == QAbstractAnimation::Running))
            running.append(QString::fromLatin1(object->metaObject()->className()));
    }
    return running;
}

} // namespace

TEST_F(PanelControllerX11Test, AHiddenPanelRunsNoTimerNorAnimation)
{
    for (const char* way : {"shortcut", "toggle", "Escape"}) {
        SCOPED_TRACE(way);
        showPanel();
        // The search field takes a letter (its caret blinks, the search waits a moment) and the strip
        // scrolls.
        runProcess(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("a")});
        // An exact match, so on each opening the letter must end up as the whole search text.
        ASSERT_TRUE(waitUntil([&] { return panel().viewModel().searchText() == QStringLiteral("a"); }));
        runProcess(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Right")});
        // A check on the probe itself: if it found nothing in a panel that is plainly at work, an
        // empty list after hiding would prove nothing.
        EXPECT_FALSE(runningInHiddenPanel(panel()).isEmpty()) << "the shown panel's clock and caret are seen";
        if (std::strcmp(way, "toggle") == 0) {
            shell->togglePanel();
        } else {
            // The first Escape empties the search field, the second hides.
            const QStringList keys = std::strcmp(way, "Escape") == 0
                                         ? QStringList{QStringLiteral("Escape"), QStringLiteral("Escape")}
                                         : QStringList{QStringLiteral("ctrl+alt+v")};
            runProcess(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys);
        }
        ASSERT_TRUE(hidden());
        // Declared outside the wait so that the failure message can name what the last poll still
        // found running.
        QStringList running;
        EXPECT_TRUE(waitUntil([&] {
            running = runningInHiddenPanel(panel());
            return running.isEmpty();
        })) << running.join(QStringLiteral(", ")).toStdString();
    }
}

// Opens and hides the panel three times on a desktop that cannot watch clicks, then compares
// attempts with log lines: three tries, one message.
TEST_F(PanelControllerX11Test, ADesktopThatCannotWatchClicksIsSaidOnceAsNews)
{
    watch->available = false;
    // Flushes first, so that lines still waiting to be written are counted. A log that cannot be
    // read counts as no lines.
    const auto said = [] {
        Velmor::Log::flush();
        return Velmor::Log::tail(400)
            .value_or(QString())
            .split(u'\n', Qt::SkipEmptyParts)
            .filter(QStringLiteral("clicks outside the panel cannot be watched"));
    };
    // The log may already hold this message from earlier, so the test counts the increase, not the
    // total.
    const qsizetype before = said().size();
    for (int opening = 0; opening < 3; ++opening) {
        shell->showPanel();
        ASSERT_TRUE(waitUntil([&] { return panel().panel().hasKeyboardGrab(); }, 10000));
        shell->togglePanel();
        ASSERT_TRUE(hidden());
    }
    EXPECT_EQ(watch->starts, 3) << "each opening tries again";
    const QStringList lines = said();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_TRUE(lines.last().contains(QStringLiteral("[INFO]"))) << lines.last().toStdString();
}
