/*
 * Checks the smaller pieces of the settings kit: chips, growing text fields, choice tiles, table
 * headers and the sidebar background. Real clicks are sent to the widgets and the resulting state
 * is read back through their accessors, which separates pieces that change themselves from those
 * that leave it to an owner. Sizes are compared with font metrics or with each other rather than
 * with fixed pixels where the font decides them. After a change that affects a layout, events are
 * processed before any geometry is read.
 */
#include "VelmorSettingsUI/ChoiceTile.h"
#include "VelmorSettingsUI/ChoiceTiles.h"
#include "VelmorSettingsUI/Chip.h"
#include "VelmorSettingsUI/GrowingTextEditor.h"
#include "VelmorSettingsUI/SettingsStyle.h"
#include "VelmorSettingsUI/SidebarMaterial.h"
#include "VelmorSettingsUI/TableHeader.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Velmor;

namespace {
// Runs several rounds, because handling one layout request can post the next, as when a new width
// leads to a new height.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}
} // namespace

TEST(ChipTest, LooksOnOrOffAndLeavesTheFlippingToItsOwner)
{
    // Counted through a reference, so the variable has to outlive the chip; it does, being
    // declared first.
    int actions = 0;
    Chip chip(QStringLiteral("Images"), QStringLiteral("photo"), false, [&actions] { ++actions; });
    EXPECT_EQ(chip.height(), Chip::fixedHeight);
    EXPECT_EQ(chip.foregroundColor(), SettingsStyle::secondary(chip.palette()));
    // Off, the chip has no fill at all, only its thin border, so the page shows through.
    EXPECT_EQ(chip.fillColor().alpha(), 0);
    EXPECT_EQ(chip.borderColor(), SettingsStyle::withAlpha(SettingsStyle::primary(chip.palette()), 0.12));

    chip.resize(chip.sizeHint());
    chip.show();
    // Clicks 2 pixels from the left edge, beside the symbol and text, so the whole chip has to
    // react. It was resized to its hint before that, since the point depends on its height.
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(2, chip.height() / 2));
    EXPECT_EQ(actions, 1);
    EXPECT_FALSE(chip.isOn()) << "the owner flips it, not the chip";

    chip.setOn(true);
    const QColor accent = SettingsStyle::accent(chip.palette());
    // The title sits on the page behind a very light fill, so the accent is adjusted for contrast
    // against the page background.
    EXPECT_EQ(chip.foregroundColor(),
              SettingsStyle::readable(accent, SettingsStyle::pageBackground(chip.palette())));
    EXPECT_EQ(chip.fillColor(), SettingsStyle::withAlpha(accent, 0.12));
    EXPECT_EQ(chip.borderColor(), SettingsStyle::withAlpha(accent, 0.5));

    // Same label as the first chip but no symbol, so the difference in width is exactly what the
    // symbol costs.
    Chip plain(QStringLiteral("Images"), std::nullopt, false, {});
    EXPECT_EQ(chip.sizeHint().width() - plain.sizeHint().width(), 14) << "a symbol of 10 and a gap of 4";
}

TEST(GrowingTextEditorTest, GrowsALineAtATimeUpToItsLimitAndCountsAnEmptyLastLine)
{
    GrowingTextEditor editor(QString(), QStringLiteral("Notes"), std::nullopt);
    editor.resize(300, editor.heightForWidth(300));
    const int padding = GrowingTextEditor::padding.top() + GrowingTextEditor::padding.bottom();
    const int line = editor.textArea()->fontMetrics().lineSpacing();
    // The height of an empty editor is the yardstick for the checks below, even for the second
    // editor, as both use the same font and width.
    const int empty = editor.heightForWidth(300);
    EXPECT_EQ(editor.textArea()->placeholderText(), QStringLiteral("Notes"));
    EXPECT_NEAR(empty - padding, line, 2) << "empty, it is one line high";

    editor.setText(QStringLiteral("one"));
    EXPECT_EQ(editor.heightForWidth(300), empty);
    editor.setText(QStringLiteral("one\n"));
    const int twoLines = editor.heightForWidth(300);
    EXPECT_NEAR(twoLines - empty, line, 2) << "a trailing line feed starts a line that counts";
    // Text on the second line costs nothing more: the line was already counted when it was empty.
    editor.setText(QStringLiteral("one\ntwo"));
    EXPECT_EQ(editor.heightForWidth(300), twoLines);

    // Long text wraps: narrower means taller. Without a limit it never stops growing.
    const QString words = QStringLiteral("word ").repeated(400);
    editor.setText(words);
    EXPECT_GT(editor.heightForWidth(150), editor.heightForWidth(300));
    EXPECT_GT(editor.heightForWidth(300), 300);

    // The limit applies to the text alone and the padding is added on top.
    GrowingTextEditor limited(words, QString(), 120);
    EXPECT_EQ(limited.heightForWidth(300), 120 + padding) << "134 with its padding of 6 and 8";
    // The limit is a ceiling, not a fixed height: with short text the editor shrinks back to one
    // line.
    limited.setText(QStringLiteral("short"));
    EXPECT_EQ(limited.heightForWidth(300), empty);

    // Attached after the calls to setText(), so only the edit below is counted. Changing the inner
    // text area stands in for typing, and the editor must pass it on once, with the full text.
    QSignalSpy edits(&limited, &GrowingTextEditor::textChanged);
    limited.textArea()->setPlainText(QStringLiteral("typed"));
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.first().first().toString(), QStringLiteral("typed"));
}

TEST(GrowingTextEditorTest, ALayoutGivesItTheHeightOfItsText)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* editor = new GrowingTextEditor(QStringLiteral("a\nb\nc"), QString(), std::nullopt);
    column->addWidget(editor);
    // The stretch takes the rest of the 400 pixels. Without it the editor could be handed the
    // spare height, and the comparison would say nothing.
    column->addStretch(1);
    window.resize(320, 400);
    window.show();
    settle();
    EXPECT_EQ(editor->height(), editor->heightForWidth(editor->width()));
    const int three = editor->height();
    editor->setText(QStringLiteral("a"));
    // The new height reaches the editor only through its layout, which runs when the posted events
    // are handled.
    settle();
    EXPECT_LT(editor->height(), three);
}

TEST(ChoiceTilesTest, TheSelectedTileIsOutlinedAndAClickChoosesAgain)
{
    const QList<QVariant> options = {QStringLiteral("light"), QStringLiteral("dark"), QStringLiteral("auto")};
    int previews = 0;
    ChoiceTiles tiles(
        QStringLiteral("dark"), options, [](const QVariant& value) { return value.toString().toUpper(); },
        [&previews](const QVariant&) {
            ++previews;
            return new QWidget;
        });
    // One preview is built for each option already in the constructor, before anything is shown.
    EXPECT_EQ(previews, 3);
    ASSERT_EQ(tiles.tiles().size(), 3);
    // The list holds a more general widget type, so each access needs a cast to reach the tile's
    // own methods. The list is read anew each time instead of keeping pointers.
    const auto tile = [&tiles](int index) { return static_cast<ChoiceTile*>(tiles.tiles()[index]); };
    EXPECT_EQ(tile(0)->captionLabel()->text(), QStringLiteral("LIGHT"));
    EXPECT_FALSE(tile(0)->isSelected());
    EXPECT_TRUE(tile(1)->isSelected());
    // The selection shows in three ways at once: accent border, double border width and a heavier
    // caption.
    EXPECT_EQ(tile(1)->borderColor(), SettingsStyle::accent(tiles.palette()));
    EXPECT_EQ(tile(1)->borderWidth(), 2.0);
    EXPECT_EQ(tile(0)->borderWidth(), 1.0);
    EXPECT_EQ(tile(1)->captionLabel()->font().weight(), QFont::DemiBold);
    EXPECT_EQ(tile(0)->captionLabel()->font().weight(), QFont::Normal);

    tiles.resize(tiles.sizeHint());
    tiles.show();
    settle();
    // The plate behind the preview is found by its object name, so renaming it would make this
    // lookup return null.
    EXPECT_EQ(tiles.tiles()[0]->findChild<QWidget*>(QStringLiteral("ChoiceTilePlate"))->height(),
              ChoiceTiles::previewHeight);
    QSignalSpy chosen(&tiles, &ChoiceTiles::chosen);
    QTest::mouseClick(tile(2), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(chosen.count(), 1);
    // takeFirst() also empties the spy, so the count of 1 after the second click stands for that
    // click alone.
    EXPECT_EQ(chosen.takeFirst().first().toString(), QStringLiteral("auto"));
    EXPECT_TRUE(tile(2)->isSelected());
    EXPECT_FALSE(tile(1)->isSelected());
    // The chosen tile again: the same value is written once more and nothing else moves.
    QTest::mouseClick(tile(2), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().toString(), QStringLiteral("auto"));
    EXPECT_TRUE(tile(2)->isSelected());

    // A value that matches no option clears the outline everywhere instead of keeping the old one.
    tiles.setSelection(QStringLiteral("sepia"));
    for (int index = 0; index < 3; ++index)
        EXPECT_FALSE(tile(index)->isSelected());
}

TEST(TableHeaderTest, FixedColumnsKeepTheirWidthAndTheOthersShareTheRest)
{
    // A column without a width is a free one. The third has a much longer title than the first, to
    // show that titles have no say in how the space is divided.
    TableHeader header({{QStringLiteral("Name"), std::nullopt},
                        {QStringLiteral("Kind"), 80},
                        {QStringLiteral("A rather long column title"), std::nullopt}});
    ASSERT_EQ(header.titles().size(), 3);
    EXPECT_EQ(header.titles()[0]->font().pixelSize(), 11);
    header.resize(600, header.sizeHint().height());
    header.show();
    settle();
    EXPECT_EQ(header.titles()[1]->width(), 80);
    const int wideName = header.titles()[0]->width();
    EXPECT_EQ(wideName, header.titles()[2]->width()) << "the free columns share alike";
    // The first title starts 14 from the edge.
    EXPECT_EQ(header.titles()[0]->x(), 14);

    // The header loses 300, and since the fixed column keeps its 80, the free ones have to give up
    // all of it.
    header.resize(300, header.height());
    settle();
    EXPECT_EQ(header.titles()[1]->width(), 80);
    EXPECT_LT(header.titles()[0]->width(), wideName);
}

TEST(SidebarMaterialTest, PaintsTheWindowColourOfTheActiveOrInactiveGroup)
{
    SidebarMaterial material;
    QPalette palette = material.palette();
    // Two different colours, so that the result tells which palette group was used.
    palette.setColor(QPalette::Active, QPalette::Window, QColor(0xEE, 0xEE, 0xEE));
    palette.setColor(QPalette::Inactive, QPalette::Window, QColor(0xDD, 0xDD, 0xDD));
    material.setPalette(palette);
    material.resize(40, 40);
    // Never shown, so not the active window.
    EXPECT_EQ(material.color(), QColor(0xDD, 0xDD, 0xDD));
    // Reads a pixel from the middle, to confirm that the reported colour is also the one painted.
    // grab() renders the widget without showing it.
    EXPECT_EQ(material.grab().toImage().pixelColor(20, 20), QColor(0xDD, 0xDD, 0xDD));
}
