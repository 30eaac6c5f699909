/*
 * Puts controls of the kit together on one page, shows that page inside the settings shell and
 * saves pictures of it for a person to look at. The checks cover only that a picture has the right
 * size and could be written, so a change in looks doesn't fail the test. The sample settings
 * supply the navigation, the sidebar blocks and the items, and the shell gets its pane from a
 * function that builds the gallery. The plain page is captured first, because the query set
 * afterwards changes what the shell shows.
 */
#include "ShellFixture.h"

#include "VelmorSettingsUI/AppHeader.h"
#include "VelmorSettingsUI/ChoiceTiles.h"
#include "VelmorSettingsUI/Chip.h"
#include "VelmorSettingsUI/GrowingTextEditor.h"
#include "VelmorSettingsUI/IconTile.h"
#include "VelmorSettingsUI/MenuPicker.h"
#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/SettingRow.h"
#include "VelmorSettingsUI/SettingsCard.h"
#include "VelmorSettingsUI/SettingsFieldStyle.h"
#include "VelmorSettingsUI/SettingsPage.h"
#include "VelmorSettingsUI/TableHeader.h"
#include "VelmorSettingsUI/ToggleRow.h"

#include "TestSupport/TestHelpers.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace Velmor;

namespace {
// A page with every control of the kit, as a pane would use them.
QWidget* galleryPane()
{
    // Returned without a parent: whoever calls this takes over the page. Each call builds a new
    // one, so no widget is shared between panes.
    auto* page = new SettingsPage;
    auto* general = new SettingsCard(QStringLiteral("General"), QStringLiteral("Changes apply at once."));
    general->addRow(new ToggleRow(QStringLiteral("Open at Login"), std::nullopt, true));
    general->addRow(new ToggleRow(QStringLiteral("Sound on Copy"),
                                  QStringLiteral("Plays a short sound for each copy."), false));
    // The first argument is the selected value, which must equal one of the options for the menu
    // to show a check mark. The values are strings already, so the title function only unwraps
    // them.
    general->addRow(new SettingRow(
        QStringLiteral("Keep History For"), std::nullopt, std::nullopt,
        new MenuPicker(QStringLiteral("3 Months"),
                       {QStringLiteral("1 Day"), QStringLiteral("1 Week"), QStringLiteral("3 Months")},
                       [](const QVariant& v) { return v.toString(); })));
    general->addRow(new SettingRow(QStringLiteral("Maximum Disk Space"), QStringLiteral("Images count too."),
                                   QStringLiteral("Lower than what is stored now: older items will go."),
                                   new PillButton(QStringLiteral("Change…"), false)));
    page->addBlock(general);

    auto* apps = new SettingsCard(QStringLiteral("Apps"), std::nullopt);
    auto* add = new PillButton(QStringLiteral("Add App…"), false);
    add->setSymbol(QStringLiteral("plus"));
    apps->setAccessory(add);
    auto* field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("Name"));
    SettingsFieldStyle::settingsField(field);
    // A line edit would otherwise take whatever width it is offered. Fixed at 180, it stays a
    // compact control at the end of its row.
    field->setFixedWidth(180);
    apps->addRow(new SettingRow(QStringLiteral("Label"), std::nullopt, std::nullopt, field));
    // A row takes a single control, so several buttons share a plain widget. Its layout margins
    // are zeroed because the style's default margins would add to the row's height.
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    auto* destructive = new PillButton(QStringLiteral("Clear History…"), false);
    destructive->setDestructive(true);
    row->addWidget(destructive);
    row->addWidget(new PillButton(QStringLiteral("Continue"), true));
    // Prominent and disabled at once, to show that the disabled look replaces the accent.
    auto* disabled = new PillButton(QStringLiteral("Disabled"), true);
    disabled->setEnabled(false);
    row->addWidget(disabled);
    // An empty title leaves the symbol alone on the button, and the outline marks its edge.
    auto* reset = new PillButton(QString(), false);
    reset->setSymbol(QStringLiteral("arrow.counterclockwise"));
    SettingsFieldStyle::outlinedControl(reset);
    row->addWidget(reset);
    apps->addRow(new SettingRow(QStringLiteral("Buttons"), std::nullopt, std::nullopt, buttons));
    auto* tiles = new QWidget;
    auto* tileRow = new QHBoxLayout(tiles);
    tileRow->setContentsMargins(0, 0, 0, 0);
    for (const char* symbol : {"gearshape.fill", "command", "hand.raised.fill", "nosign",
                               "internaldrive.fill", "photo.on.rectangle.angled", "lock.shield.fill", "info"})
        tileRow->addWidget(new IconTile(QString::fromLatin1(symbol), QColor(0x0A, 0x84, 0xFF), 22));
    apps->addRow(new SettingRow(QStringLiteral("Tiles"), std::nullopt, std::nullopt, tiles));
    page->addBlock(apps);

    auto* more = new SettingsCard(QStringLiteral("More Controls"), std::nullopt);
    auto* chips = new QWidget;
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    // One chip that is on with a symbol and one that is off without, so both looks can be compared
    // side by side. Neither has an action.
    chipRow->addWidget(
        new Chip(QStringLiteral("Images"), QStringLiteral("photo.on.rectangle.angled"), true, {}));
    chipRow->addWidget(new Chip(QStringLiteral("Links"), std::nullopt, false, {}));
    more->addRow(new SettingRow(QStringLiteral("Chips"), std::nullopt, std::nullopt, chips));
    // The first column has no width and takes what the second, fixed at 120, leaves over.
    more->addRow(new TableHeader({{QStringLiteral("App"), std::nullopt}, {QStringLiteral("Rule"), 120}}));
    // This goes into the card as a plain widget, not as a SettingRow, so it has to bring its own
    // padding.
    auto* notes = new QWidget;
    auto* notesColumn = new QVBoxLayout(notes);
    notesColumn->setContentsMargins(14, 10, 14, 10);
    notesColumn->addWidget(new GrowingTextEditor(QStringLiteral("A note that grows\nline by line"),
                                                 QStringLiteral("Notes"), 120));
    more->addRow(notes);
    // The previews are empty widgets: the picture is about the tiles, their captions and the
    // outline of the selected one.
    more->addRow(new ChoiceTiles(
        QStringLiteral("Bottom"), {QStringLiteral("Bottom"), QStringLiteral("Centre")},
        [](const QVariant& value) { return value.toString(); }, [](const QVariant&) { return new QWidget; }));
    page->addBlock(more);
    return page;
}

// Screenshots go where PELLORIN_SCREENSHOT_DIR says, else into the temporary folder.
QString screenshotPath(const QString& name)
{
    // An unset variable and an empty one both give an empty string, so either leads to the
    // temporary folder.
    QString folder = qEnvironmentVariable("PELLORIN_SCREENSHOT_DIR");
    if (folder.isEmpty())
        folder = QDir::temp().filePath(QStringLiteral("pellorin-screenshots"));
    // Creates missing parent folders too and succeeds if the folder exists. The result isn't
    // looked at: if it fails, saving the picture fails and the test reports that.
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}
} // namespace

TEST(SettingsGalleryTest, SamplePageWithEveryControlRenders)
{
    // Declared before the shell, which uses its navigation and captures it by reference. Locals
    // are destroyed in reverse order, so the shell goes first and is not left with a dangling
    // reference.
    SettingsUITest::SampleSettings sample;
    auto shell = std::make_unique<SettingsShell>(
        sample.navigation, sample.blocks(), std::nullopt, [&] { return sample.items(); },
        [](const QString&) { return galleryPane(); });
    shell->resize(860, 620);
    shell->show();
    QApplication::processEvents();
    const QImage shot = shell->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // A grab is measured in device pixels: at a ratio of 2 the picture is 1720 by 1240.
    EXPECT_EQ(shot.size(), QSize(860, 620) * shot.devicePixelRatio());
    const QString path = screenshotPath(QStringLiteral("settings-kit-gallery.png"));
    EXPECT_TRUE(shot.save(path)) << qPrintable(path);

    // The shell itself is not touched: it learns of the query through the navigation it was given.
    // The events must run before the grab so that the picture shows the search.
    sample.navigation.setQuery(QStringLiteral("o"));
    QApplication::processEvents();
    EXPECT_TRUE(shell->grab().toImage().save(screenshotPath(QStringLiteral("settings-kit-search.png"))));
}
