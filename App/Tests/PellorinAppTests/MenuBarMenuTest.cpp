/*
 * Checks a tray menu and its icon: the titles and order of its items, what triggering them does,
 * the toast shown without a tray, and how the icon stands out on panels. Most tests use a fixture
 * that builds a model on fake platform services, a shell on the model and the menu on both. Toasts
 * and quit requests land in fixture members, which the tests read afterwards.
 */
#include "Support/AppShortcuts.h"
#include "Composition/AppShell.h"
#include "Model/AppModel.h"
#include "FakeAppEnvironment.h"
#include "Composition/MenuBarMenu.h"
#include "Platform/Fake/GlobalShortcuts/FakeGlobalShortcuts.h"
#include "Platform/Fake/Pasteboard/FakePasteboard.h"
#include "Platform/Fake/Workspace/FakeWorkspace.h"
#include "Services/CaptureService.h"
#include "Services/ShortcutService.h"
#include "VelmorSystem/Mnemonics.h"

#include <QAction>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Pellorin;

namespace {

class MenuBarMenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The environment is moved into the model below, so each replacement has to be in place
        // before that. Settings and data go to this test's temporary directory, which keeps one
        // test's state out of the next.
        AppModel::Environment environment = PellorinTest::fakeAppEnvironment(platform);
        environment.settingsFile = dir.path() + QStringLiteral("/Pellorin.conf");
        environment.dataDirectory = dir.path() + QStringLiteral("/data");
        environment.pasteboard = std::make_shared<Platform::FakePasteboard>();
        environment.workspace = std::make_shared<Platform::FakeWorkspace>();
        environment.shortcuts = std::make_unique<Platform::FakeGlobalShortcuts>();
        environment.alert = [](const QString&, const QString&) {};
        environment.toast = [this](const QString& text, const QString&, bool) { toasts << text; };
        model = std::make_unique<AppModel>(std::move(environment));
        shell = std::make_unique<AppShell>(*model, PellorinTest::fakeShellDesktop(platform));
        menu = std::make_unique<MenuBarMenu>(*model, *shell, false);
        QObject::connect(menu.get(), &MenuBarMenu::quitRequested, [this] { ++quits; });
    }

    // Compares titles without their access key marks, so an item is found both before and after
    // the menu has been opened. Returns null when no item has the title.
    QAction* item(const QString& title) const
    {
        for (QAction* action : menu->menu().actions()) {
            if (Velmor::Mnemonics::plain(action->text()) == title)
                return action;
        }
        return nullptr;
    }

    // Members are destroyed in reverse order: the menu goes before the shell and the model it was
    // built on, and the directory outlasts the model whose files lie in it.
    PellorinTest::FakePlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppShell> shell;
    std::unique_ptr<MenuBarMenu> menu;
    int quits = 0;
    QStringList toasts;
};

TEST_F(MenuBarMenuTest, ItemsInOrderWithoutKeyTextsAndUpdatesOnlyWithAFeed)
{
    const auto titles = [](const MenuBarMenu& shown) {
        QStringList result;
        for (QAction* action : const_cast<MenuBarMenu&>(shown).menu().actions())
            result << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return result;
    };
    // The default build has no update feed: no item that would do nothing.
    EXPECT_EQ(
        titles(*menu),
        (QStringList{QStringLiteral("Open Pellorin"), QStringLiteral("Start Paste Stack"),
                     QStringLiteral("Pause Recording"), QStringLiteral("-"), QStringLiteral("Settings…"),
                     QStringLiteral("Welcome Guide"), QStringLiteral("What's New…"), QStringLiteral("-"),
                     QStringLiteral("Quit Pellorin")}));
    // A tray menu takes no keys: none of its items shows one.
    for (QAction* action : menu->menu().actions()) {
        EXPECT_TRUE(action->isEnabled());
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
    }
    item(QStringLiteral("Quit Pellorin"))->trigger();
    EXPECT_EQ(quits, 1);

    int checks = 0;
    MenuBarMenu updating(*model, *shell, true);
    QObject::connect(&updating, &MenuBarMenu::updateCheckRequested, [&checks] { ++checks; });
    const QStringList shown = titles(updating);
    // In the list above What's New is at index 6, so the update item has to be at 7. Were both
    // missing, the comparison would be -1 with 0 and still fail.
    ASSERT_EQ(shown.indexOf(QStringLiteral("Check for Updates…")),
              shown.indexOf(QStringLiteral("What's New…")) + 1);
    for (QAction* action : updating.menu().actions())
        if (action->text() == QStringLiteral("Check for Updates…"))
            action->trigger();
    EXPECT_EQ(checks, 1);
}

TEST_F(MenuBarMenuTest, WithoutATrayHostOneToastSaysThatPellorinRunsAndHowToReachIt)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the offscreen display has no tray";
    // Set before the menu is shown, since the toast's text names the keys.
    model->shortcuts().setShortcut(AppShortcuts::togglePanel, QKeySequence(QStringLiteral("Ctrl+Alt+V")));
    menu->show();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.first(),
              QStringLiteral("Pellorin is running: Ctrl+Alt+V opens it. Start it again for its "
                             "settings."));
    EXPECT_EQ(MenuBarMenu::noTrayHint(QKeySequence()),
              QStringLiteral("Pellorin is running. Start it again to open its settings."));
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
    // QIcon has no equality operator, so both icons are rendered at one size and compared pixel by
    // pixel.
    EXPECT_EQ(menu->trayIcon().icon().pixmap(22, 22).toImage(),
              MenuBarMenu::icon(QStringLiteral("pause.circle")).pixmap(22, 22).toImage());

    // Paused from elsewhere (the settings): the menu follows too.
    model->capture().setPaused(false);
    // The same action pointer is read again, so the menu has to update this item in place rather
    // than rebuild it.
    EXPECT_FALSE(pause->isChecked());
    EXPECT_EQ(menu->iconSymbol(), QStringLiteral("list.clipboard"));
}

// WCAG's relative luminance of a colour, and the contrast of two of them (1 to 21).
double luminance(QColor colour)
{
    // Undoes the sRGB gamma of one channel in the range 0 to 1; near black the curve is a straight
    // line.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrast(QColor a, QColor b)
{
    // Taking the larger luminance first makes the order of the arguments irrelevant. Black on
    // white gives 1.05 / 0.05 = 21, a colour on itself 1.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(MenuBarIconTest, BothStatesStandOutOnDarkAndLightPanels)
{
    // Panels as desktops paint them: black, GNOME's and Breeze's dark greys, white, Adwaita's light grey.
    const QColor panels[] = {QColor(QRgb(0x000000)), QColor(QRgb(0x212121)), QColor(QRgb(0x31363b)),
                             QColor(QRgb(0xffffff)), QColor(QRgb(0xf6f5f4))};
    const QImage recording = MenuBarMenu::icon(QStringLiteral("list.clipboard")).pixmap(22, 22).toImage();
    for (const char* symbol : {"list.clipboard", "pause.circle"}) {
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage image =
                MenuBarMenu::icon(QString::fromLatin1(symbol)).pixmap(QSize(22, 22), ratio).toImage();
            ASSERT_FALSE(image.isNull()) << symbol;
            for (const QColor& panel : panels) {
                SCOPED_TRACE(testing::Message()
                             << symbol << " at scale " << ratio << " on " << panel.name().toStdString());
                // The icon as the panel shows it: laid over the panel's colour.
                QImage shown(image.size(), QImage::Format_RGB32);
                // A new QImage holds uninitialised pixels, so it is filled before drawing.
                shown.fill(panel);
                // The temporary painter ends with this statement, so the pixels can be read right
                // after it.
                QPainter(&shown).drawImage(0, 0, image);
                // Counts the pixels with a contrast of at least 3 to the panel. A 22 by 22 image
                // has 484 pixels and 484 / 16 is 30 in whole numbers, so at least 31 must stand
                // out.
                int visible = 0;
                for (int y = 0; y < shown.height(); ++y)
                    for (int x = 0; x < shown.width(); ++x)
                        visible += contrast(shown.pixelColor(x, y), panel) >= 3.0;
                // The old one-colour glyph had none on a dark panel.
                EXPECT_GT(visible, shown.width() * shown.height() / 16)
                    << "a sixteenth of the square stands out";
            }
        }
    }
    // Paused looks different from recording.
    EXPECT_NE(MenuBarMenu::icon(QStringLiteral("pause.circle")).pixmap(22, 22).toImage(), recording);
}

} // namespace

// Once open, every item can be chosen by a letter: one mark each, no letter twice, the texts as they were.
TEST_F(MenuBarMenuTest, OpenedItsItemsHaveDistinctAccessKeys)
{
    // Taken before opening, as the marks are written into the actions' own texts.
    QStringList before;
    for (QAction* action : menu->menu().actions())
        before << action->text();
    // Emitting the signal by hand runs the menu's preparation without popping it up.
    emit menu->menu().aboutToShow();
    QSet<QChar> keys;
    for (QAction* action : menu->menu().actions()) {
        if (action->isSeparator())
            continue;
        const QKeySequence key = QKeySequence::mnemonic(action->text());
        EXPECT_FALSE(key.isEmpty()) << action->text().toStdString();
        EXPECT_TRUE(before.contains(Velmor::Mnemonics::plain(action->text())));
        // The mark's index in the marked text is the letter's index in the plain one: for "E&xit"
        // both are 1, the x. Lower case makes S and s count as the same letter.
        const QChar letter =
            Velmor::Mnemonics::plain(action->text()).at(action->text().indexOf(u'&')).toLower();
        EXPECT_FALSE(keys.contains(letter)) << action->text().toStdString();
        keys.insert(letter);
    }
}
