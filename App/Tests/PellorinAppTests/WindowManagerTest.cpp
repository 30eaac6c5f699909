#include "Composition/AppShell.h"
#include "Model/AppModel.h"
#include "FakeAppEnvironment.h"
#include "Support/AppSettings.h"
#include "Support/AppShortcuts.h"
#include "Platform/Fake/GlobalShortcuts/FakeGlobalShortcuts.h"
#include "Platform/Fake/Pasteboard/FakePasteboard.h"
#include "Platform/Fake/Workspace/FakeWorkspace.h"
#include "Windows/TextEditorView.h"
#include "Windows/WindowManager.h"
#include "Panel/PanelController.h"
#include "VelmorSettingsUI/OnboardingFlow.h"
#include "VelmorSettingsUI/OnboardingShell.h"
#include "VelmorSettingsUI/WindowFrameAutosave.h"
#include "VelmorSystem/UserDefaults.h"
#include <QSettings>

#include "PellorinCore/ClipQuery.h"
#include "PellorinStorage/ClipStore.h"
#include "VelmorSettingsUI/SettingsNavigation.h"
#include "VelmorSettingsUI/SettingsShell.h"
#include "VelmorSystem/AppWindows.h"

#include "TestSupport/TestHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {
class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppModel::Environment environment = PellorinTest::fakeAppEnvironment(platform);
        environment.settingsFile = dir.path() + QStringLiteral("/config/Pellorin.conf");
        environment.dataDirectory = dir.path() + QStringLiteral("/data/Pellorin");
        environment.pasteboard = std::make_shared<Platform::FakePasteboard>();
        environment.workspace = std::make_shared<Platform::FakeWorkspace>();
        auto shortcuts = std::make_unique<Platform::FakeGlobalShortcuts>();
        fakeShortcuts = shortcuts.get();
        environment.shortcuts = std::move(shortcuts);
        environment.alert = [](const QString&, const QString&) {};
        environment.toast = [](const QString&, const QString&, bool) {};
        environment.beep = [this] { ++beeps; };
        environment.playSound = [](const QString&) {};
        model = std::make_unique<AppModel>(std::move(environment));
        shell = std::make_unique<AppShell>(*model, PellorinTest::fakeShellDesktop(platform));
    }

    void TearDown() override
    {
        PellorinTest::waitUntil([this] { return !model->appWindows().isActivating(); });
        // The shell tells the model it is going as it goes: it leaves first.
        shell.reset();
        model.reset();
        QCoreApplication::processEvents();
    }

    static void closeAndSettle(QWidget* window)
    {
        window->close();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    PellorinTest::FakePlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppShell> shell;
    int beeps = 0;
    // The desktop's shortcuts under the model's shortcut service.
    Platform::FakeGlobalShortcuts* fakeShortcuts = nullptr;
};
} // namespace

TEST_F(WindowManagerTest, OneSettingsWindowThatKeepsItsNavigationAcrossReopening)
{
    WindowManager& windows = shell->windows();
    windows.showSettings();
    QWidget* first = windows.settingsWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // As large as it is meant to be, within the screen (the test's offscreen screen is 800 x 600).
    const QRect room =
        Velmor::WindowFrameAutosave::usableArea(QGuiApplication::primaryScreen()->availableGeometry());
    EXPECT_EQ(first->size(), QSize(860, 620).boundedTo(room.size()));
    EXPECT_EQ(first->minimumSize(), QSize(740, 480).boundedTo(room.size()));
    EXPECT_TRUE(room.contains(first->geometry()));
    windows.showSettings();
    EXPECT_EQ(windows.settingsWindow(), first) << "no second window while one is open";

    windows.settingsNavigation().go(QStringLiteral("storage"));
    windows.settingsNavigation().setQuery(QStringLiteral("limit"));
    closeAndSettle(first);
    EXPECT_EQ(windows.settingsWindow(), nullptr);

    windows.showSettings();
    QWidget* second = windows.settingsWindow();
    ASSERT_NE(second, nullptr);
    auto* shell = second->findChild<Velmor::SettingsShell*>();
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(shell->isSearching());
    EXPECT_EQ(windows.settingsNavigation().current(), QStringLiteral("storage"));
    EXPECT_TRUE(shell->backAction()->isEnabled());
    EXPECT_TRUE(PellorinTest::waitUntil([&] { return second->windowTitle() == QStringLiteral("Search"); }));
}

TEST_F(WindowManagerTest, TheNewestEditorRequestWins)
{
    WindowManager& windows = shell->windows();
    windows.showTextEditor(std::nullopt, std::nullopt, true);
    QWidget* first = windows.editorWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("New Text"));
    first->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("discarded draft"));

    const auto id = model->store().addText(QStringLiteral("stored body"), QStringLiteral("Name"),
                                           std::nullopt, QDateTime::currentDateTimeUtc());
    windows.showTextEditor(model->store().item(*id), std::nullopt, true);
    QWidget* second = windows.editorWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Edit Text"));
    auto* view = second->findChild<TextEditorView*>();
    EXPECT_EQ(view->textArea()->toPlainText(), QStringLiteral("stored body"));
    EXPECT_EQ(view->titleField()->text(), QStringLiteral("Name"));
    EXPECT_EQ(view->listPicker(), nullptr) << "an edit offers no list";
    EXPECT_EQ(model->store().items(ClipQuery(QString(), std::nullopt, {}, std::nullopt, 100)).size(), 1)
        << "the replaced draft was not saved";
}

TEST_F(WindowManagerTest, SavingOrCancellingClosesTheEditorAndForgetsIt)
{
    WindowManager& windows = shell->windows();
    windows.showTextEditor(std::nullopt, std::nullopt, true);
    auto* view = windows.editorWindow()->findChild<TextEditorView*>();
    view->textArea()->setPlainText(QStringLiteral("typed"));
    view->save();
    EXPECT_EQ(windows.editorWindow(), nullptr);
    EXPECT_EQ(model->store().items(ClipQuery(QString(), std::nullopt, {}, std::nullopt, 100)).size(), 1);

    windows.showTextEditor(std::nullopt, std::nullopt, false);
    ASSERT_NE(windows.editorWindow(), nullptr);
    windows.editorWindow()->findChild<TextEditorView*>()->cancelButton()->click();
    EXPECT_EQ(windows.editorWindow(), nullptr);

    windows.showTextEditor(std::nullopt, std::nullopt, true);
    closeAndSettle(windows.editorWindow());
    EXPECT_EQ(windows.editorWindow(), nullptr);
}

TEST_F(WindowManagerTest, AnEditOfADeletedItemKeepsTheWindowOpen)
{
    WindowManager& windows = shell->windows();
    const auto id = model->store().addText(QStringLiteral("short-lived"), std::nullopt, std::nullopt,
                                           QDateTime::currentDateTimeUtc());
    windows.showTextEditor(model->store().item(*id), std::nullopt, true);
    model->store().deleteItems({*id}, QDateTime::currentDateTimeUtc());
    auto* view = windows.editorWindow()->findChild<TextEditorView*>();
    view->textArea()->setPlainText(QStringLiteral("too late"));
    view->save();
    ASSERT_NE(windows.editorWindow(), nullptr);
    EXPECT_FALSE(view->failureText().isEmpty());
    EXPECT_EQ(beeps, 1);
}

TEST_F(WindowManagerTest, TheTourResumesWhereItWasLeftAndItsFirstFinishOpensThePanel)
{
    WindowManager& windows = shell->windows();
    windows.showOnboarding(false, true);
    QWidget* tour = windows.onboardingWindow();
    ASSERT_NE(tour, nullptr);
    EXPECT_EQ(tour->windowTitle(), QStringLiteral("Welcome to Pellorin"));
    EXPECT_EQ(tour->size(), Velmor::OnboardingShell::size);
    windows.onboardingFlow().next();
    windows.onboardingFlow().next();
    EXPECT_EQ(Velmor::UserDefaults::open()->value(QStringLiteral("onboardingStep")).toInt(), 2);

    closeAndSettle(tour);
    EXPECT_EQ(windows.onboardingWindow(), nullptr);
    EXPECT_FALSE(model->settings().hasCompletedOnboarding()) << "closing is not finishing";
    windows.showOnboarding(false, true);
    EXPECT_EQ(windows.onboardingFlow().index(), 2);
    windows.showOnboarding(true, true);
    EXPECT_EQ(windows.onboardingFlow().index(), 0) << "a restart sends the open tour to its first page";

    for (int i = 0; i < 3; ++i)
        windows.onboardingFlow().next();
    auto* start = windows.onboardingWindow()->findChild<QPushButton*>(QStringLiteral("StartUsingPellorin"));
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(start->isVisible());
    start->click();
    EXPECT_TRUE(model->settings().hasCompletedOnboarding());
    EXPECT_EQ(windows.onboardingWindow(), nullptr);
    EXPECT_FALSE(Velmor::UserDefaults::open()->contains(QStringLiteral("onboardingStep")));
    EXPECT_TRUE(shell->panel().isVisible()) << "the first finish ends in the panel";
    shell->panel().hide();

    windows.showOnboarding(true, true);
    for (int i = 0; i < 3; ++i)
        windows.onboardingFlow().next();
    windows.onboardingWindow()->findChild<QPushButton*>(QStringLiteral("StartUsingPellorin"))->click();
    EXPECT_EQ(windows.onboardingWindow(), nullptr);
    EXPECT_FALSE(shell->panel().isVisible()) << "a tour taken again only closes";
}

TEST_F(WindowManagerTest, TheTourGoesOnWithReturnAndTabReachesItsButtons)
{
    WindowManager& windows = shell->windows();
    windows.showOnboarding(true, true);
    QWidget* tour = windows.onboardingWindow();
    ASSERT_NE(tour, nullptr);
    tour->activateWindow();
    QApplication::setActiveWindow(tour);
    tour->windowHandle()->requestActivate();
    ASSERT_TRUE(PellorinTest::waitUntil([&] {
        return QApplication::activeWindow() == tour && QGuiApplication::focusWindow() == tour->windowHandle();
    }));
    auto* next = tour->findChild<QAbstractButton*>(QStringLiteral("OnboardingNextButton"));
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->hasFocus()) << "the page starts on Next";
    EXPECT_EQ(windows.onboardingFlow().index(), 0);
    // Sent to the window as the window system would, so that the window's shortcuts see them.
    QTest::keyClick(tour->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(windows.onboardingFlow().index(), 1) << "Return is Next";
    QTest::keyClick(tour->windowHandle(), Qt::Key_Enter);
    EXPECT_EQ(windows.onboardingFlow().index(), 2);

    // Tab moves through the buttons, and Return or Space on one presses that one, not Next.
    QAbstractButton* reached = nullptr;
    for (int press = 0; press < 12 && !reached; ++press) {
        QTest::keyClick(tour->windowHandle(), Qt::Key_Tab);
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        if (button && button->objectName() == QStringLiteral("ShortcutReset"))
            reached = button;
    }
    ASSERT_NE(reached, nullptr) << "Tab reaches the Keys page's reset button";
    int resets = 0;
    QObject::connect(reached, &QAbstractButton::clicked, [&] { ++resets; });
    QTest::keyClick(tour->windowHandle(), Qt::Key_Return);
    QTest::keyClick(tour->windowHandle(), Qt::Key_Space);
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(windows.onboardingFlow().index(), 2) << "the focused button took the key, not Next";
}

TEST_F(WindowManagerTest, TheWelcomeSaysWhenItsShortcutDoesNothing)
{
    Platform::FakeGlobalShortcuts& shortcuts = *fakeShortcuts;
    const auto hint = [&] {
        shell->windows().showOnboarding(true, true);
        QWidget* tour = shell->windows().onboardingWindow();
        auto* line = tour ? tour->findChild<QLabel*>(QStringLiteral("TourShortcutNotBound")) : nullptr;
        return line ? line->text() : QString();
    };
    shortcuts.setShortcut(AppShortcuts::togglePanel,
                          AppShortcuts::defaultSequence(AppShortcuts::togglePanel));
    EXPECT_EQ(hint(), QString());
    closeAndSettle(shell->windows().onboardingWindow());
    shortcuts.unavailable = QStringLiteral("the desktop offers no GlobalShortcuts portal");
    shortcuts.refuseLater(AppShortcuts::togglePanel, shortcuts.unavailable);
    EXPECT_TRUE(hint().contains(QStringLiteral("pellorin pellorin://toggle"))) << hint().toStdString();
}
