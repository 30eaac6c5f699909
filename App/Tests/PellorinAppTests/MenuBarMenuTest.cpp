#include "AppModel.h"
#include "FakeAppEnvironment.h"
#include "MenuBarMenu.h"
#include "Platform/GlobalShortcuts/FakeGlobalShortcuts.h"
#include "Platform/Pasteboard/FakePasteboard.h"
#include "Platform/Workspace/FakeWorkspace.h"
#include "Services/CaptureService.h"

#include <QAction>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

class MenuBarMenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        AppModel::Environment environment = PellorinTest::fakeAppEnvironment(platform);
        environment.settingsFile = dir.path() + QStringLiteral("/Pellorin.conf");
        environment.dataDirectory = dir.path() + QStringLiteral("/data");
        environment.pasteboard = std::make_shared<Platform::FakePasteboard>();
        environment.workspace = std::make_shared<Platform::FakeWorkspace>();
        environment.shortcuts = std::make_unique<Platform::FakeGlobalShortcuts>();
        environment.alert = [](const QString&, const QString&) {};
        environment.toast = [](const QString&, const QString&) {};
        model = std::make_unique<AppModel>(std::move(environment));
        MenuBarMenu::Actions actions;
        actions.quit = [this] { ++quits; };
        menu = std::make_unique<MenuBarMenu>(*model, actions);
    }

    QAction* item(const QString& title) const
    {
        for (QAction* action : menu->menu().actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }

    PellorinTest::FakePlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MenuBarMenu> menu;
    int quits = 0;
};

TEST_F(MenuBarMenuTest, ItemsInOrderWithTheirKeys)
{
    QStringList titles;
    for (QAction* action : menu->menu().actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Open Pellorin"), QStringLiteral("Start Paste Stack"),
                                   QStringLiteral("Pause Recording"), QStringLiteral("-"),
                                   QStringLiteral("Settings…"), QStringLiteral("Welcome Guide"),
                                   QStringLiteral("What's New…"), QStringLiteral("Check for Updates…"),
                                   QStringLiteral("-"), QStringLiteral("Quit Pellorin")}));
    EXPECT_EQ(item(QStringLiteral("Settings…"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
    EXPECT_EQ(item(QStringLiteral("Quit Pellorin"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    for (QAction* action : menu->menu().actions())
        EXPECT_TRUE(action->isEnabled());
    item(QStringLiteral("Quit Pellorin"))->trigger();
    EXPECT_EQ(quits, 1);
}

TEST_F(MenuBarMenuTest, PauseItemFlipsRecordingAndTheIcon)
{
    EXPECT_EQ(menu->iconSymbol(), QStringLiteral("list.clipboard"));
    EXPECT_FALSE(menu->trayIcon().icon().pixmap(22, 22).isNull());
    QAction* pause = item(QStringLiteral("Pause Recording"));
    ASSERT_NE(pause, nullptr);
    EXPECT_FALSE(pause->isChecked());

    pause->trigger();
    EXPECT_TRUE(model->capture().isPaused());
    EXPECT_TRUE(pause->isChecked());
    EXPECT_EQ(menu->iconSymbol(), QStringLiteral("pause.circle"));
    EXPECT_EQ(menu->trayIcon().icon().pixmap(22, 22).toImage(),
              MenuBarMenu::icon(QStringLiteral("pause.circle")).pixmap(22, 22).toImage());

    // Paused from elsewhere (the settings): the menu follows too.
    model->capture().setPaused(false);
    EXPECT_FALSE(pause->isChecked());
    EXPECT_EQ(menu->iconSymbol(), QStringLiteral("list.clipboard"));
}

TEST(MenuBarIconTest, BothSymbolsAreBundled)
{
    for (const char* symbol : {"list.clipboard", "pause.circle"}) {
        const QImage image = MenuBarMenu::icon(QString::fromLatin1(symbol)).pixmap(22, 22).toImage();
        ASSERT_FALSE(image.isNull()) << symbol;
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn) << symbol;
    }
}

} // namespace
