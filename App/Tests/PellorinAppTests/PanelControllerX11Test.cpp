#include "AppModel.h"
#include "AppSettings.h"
#include "Panel/PanelController.h"
#include "Panel/PanelViewModel.h"
#include "PellorinCore/CapturedClip.h"
#include "PellorinCore/PasteboardTypes.h"
#include "Platform/GlobalShortcuts/FakeGlobalShortcuts.h"
#include "Platform/Keyboard/FakeKeyEventPoster.h"
#include "Platform/Keyboard/FakeKeyboardLayoutSource.h"
#include "Platform/Pasteboard/FakePasteboard.h"
#include "Platform/Screens/FakeDesktopWatch.h"
#include "Platform/Workspace/FakeWorkspace.h"
#include "Services/PasteService.h"
#include "VelmorSystem/FloatingPanel.h"

#include "TestSupport/TestHelpers.h"
#include "TestSupport/X11Peers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Pellorin;
using PellorinTest::runProcess;
using PellorinTest::waitUntil;

namespace {

using X11Peers::keyboardIsFree;

class PanelControllerX11Test : public testing::Test {
public:
    void SetUp() override
    {
        // The program's own services on the test display, but a fake clipboard, keyboard and shortcuts.
        AppModel::Environment environment = AppModel::systemEnvironment();
        environment.settingsFile = dir.path() + QStringLiteral("/config/Pellorin.conf");
        environment.dataDirectory = dir.path() + QStringLiteral("/data/Pellorin");
        environment.pasteboard = std::make_shared<Platform::FakePasteboard>();
        environment.workspace = std::make_shared<Platform::FakeWorkspace>();
        environment.shortcuts = std::make_unique<Platform::FakeGlobalShortcuts>();
        environment.keyEventPoster = std::make_shared<Platform::FakeKeyEventPoster>();
        environment.keyboardLayouts = std::make_shared<Platform::FakeKeyboardLayoutSource>();
        environment.desktopWatch = watch;
        environment.alert = [](const QString&, const QString&) {};
        environment.toast = [](const QString&, const QString&) {};
        environment.beep = [] {};
        model = std::make_unique<AppModel>(std::move(environment));
        model->settings().setHasCompletedOnboarding(true);
        model->start();
        for (const char* text : {"alpha", "beta", "gamma"}) {
            model->store().ingest(CapturedClip({{PasteboardTypes::plainText, QByteArray(text), 0}},
                                               QDateTime::currentDateTimeUtc().addMSecs(++clock)),
                                  false);
        }
    }

    PanelController& panel() { return model->panel(); }

    // Shows the panel and waits until it holds the keyboard.
    void showPanel()
    {
        model->showPanel();
        ASSERT_TRUE(panel().isVisible());
        ASSERT_TRUE(waitUntil([&] { return panel().panel().hasKeyboardGrab(); }, 10000));
        ASSERT_TRUE(waitUntil([&] { return panel().viewModel().items().size() == 3; }));
        EXPECT_FALSE(keyboardIsFree());
    }
    bool hidden()
    {
        return waitUntil([&] { return !panel().isVisible() && !panel().panel().isVisible(); }, 5000);
    }

    QTemporaryDir dir;
    std::shared_ptr<Platform::FakeDesktopWatch> watch = std::make_shared<Platform::FakeDesktopWatch>();
    std::unique_ptr<AppModel> model;
    int clock = 0;
};

} // namespace

TEST_F(PanelControllerX11Test, EveryWayOutLeavesTheKeyboardFree)
{
    struct Path {
        const char* name;
        std::function<void(PanelControllerX11Test&)> hide;
    };
    const QList<Path> paths{
        {"Escape",
         [](auto&) {
             runProcess(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
         }},
        {"shortcut",
         [](auto&) {
             runProcess(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+v")});
         }},
        {"paste", [](auto& t) { t.model->pasting().paste(t.panel().viewModel().selectedItems()); }},
        {"outside click", [](auto& t) { t.watch->press(QPoint(3, 3)); }},
        {"active window change", [](auto& t) { t.watch->activate(); }},
        {"lost grab", [](auto& t) { t.panel().panel().hide(); }},
        {"toggle", [](auto& t) { t.model->togglePanel(); }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        showPanel();
        path.hide(*this);
        EXPECT_TRUE(hidden());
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
    EXPECT_EQ(frame, QRect(available.left(), available.bottom() - 299, available.width(), 300));

    // A click on the panel itself is no click outside.
    watch->press(frame.center());
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(panel().isVisible());

    // While a dialog of the panel is up, neither outside activity nor keys take the panel away.
    panel().viewModel().setPresentingDialog(true);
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

TEST(PanelControllerFrameTest, HeightFollowsTheStoredHeightWithinItsBounds)
{
    struct Case {
        double stored;
        QRect visible;
        QRect expected;
    };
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
