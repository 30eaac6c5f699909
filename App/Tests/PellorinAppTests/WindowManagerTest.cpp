#include "AppModel.h"
#include "AppSettings.h"
#include "Platform/GlobalShortcuts/FakeGlobalShortcuts.h"
#include "Platform/Pasteboard/FakePasteboard.h"
#include "Platform/Workspace/FakeWorkspace.h"
#include "Windows/TextEditorView.h"
#include "Windows/WindowManager.h"

#include "PellorinCore/ClipQuery.h"
#include "PellorinStorage/ClipStore.h"
#include "VelmorSettingsUI/SettingsNavigation.h"
#include "VelmorSettingsUI/SettingsShell.h"
#include "VelmorSystem/AppWindows.h"

#include "TestSupport/TestHelpers.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {
class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppModel::Environment environment;
        environment.settingsFile = dir.path() + QStringLiteral("/config/Pellorin.conf");
        environment.dataDirectory = dir.path() + QStringLiteral("/data/Pellorin");
        environment.pasteboard = std::make_shared<Platform::FakePasteboard>();
        environment.workspace = std::make_shared<Platform::FakeWorkspace>();
        environment.shortcuts = std::make_unique<Platform::FakeGlobalShortcuts>();
        environment.alert = [](const QString&, const QString&) {};
        environment.toast = [](const QString&, const QString&) {};
        environment.beep = [this] { ++beeps; };
        environment.playSound = [](const QString&) {};
        model = std::make_unique<AppModel>(std::move(environment));
    }

    void TearDown() override
    {
        model.reset();
        PellorinTest::waitUntil([] { return !Velmor::AppWindows::isActivating(); });
        QCoreApplication::processEvents();
    }

    static void closeAndSettle(QWidget* window)
    {
        window->close();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    std::unique_ptr<AppModel> model;
    int beeps = 0;
};
} // namespace

TEST_F(WindowManagerTest, OneSettingsWindowThatKeepsItsNavigationAcrossReopening)
{
    WindowManager& windows = model->windows();
    windows.showSettings();
    QWidget* first = windows.settingsWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->size(), QSize(860, 620));
    EXPECT_EQ(first->minimumSize(), QSize(740, 480));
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
    WindowManager& windows = model->windows();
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
    WindowManager& windows = model->windows();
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
    WindowManager& windows = model->windows();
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
