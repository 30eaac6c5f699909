/*
 * Checks which entries a card's context menu offers for a given card, selection and set of
 * pinboards, and that the QMenu built from them hands back the entry that was triggered. The first
 * test turns a Context into entries and flattens them with describe, so a whole menu is compared
 * as one list of lines. The second test passes such entries to CardMenu::build, triggers actions
 * directly and reads the PanelAction values that the callback collected. No menu is popped up on
 * screen.
 */
#include "Panel/CardMenu.h"
#include "VelmorSystem/Mnemonics.h"

#include <QMenu>

#include <gtest/gtest.h>

using namespace Pellorin;

namespace {

ClipItem makeClip(ClipKind kind)
{
    ClipItem item;
    item.id = QUuid::createUuid();
    item.kind = kind;
    return item;
}

Pinboard makeBoard(const QString& name)
{
    Pinboard board;
    board.id = QUuid::createUuid();
    board.name = name;
    return board;
}

// The entries as one line each: "-" for a divider, "[x]" for a checkmark, "!" for destructive, and a
// submenu's entries indented under it.
QStringList describe(const QList<CardMenu::Entry>& entries, const QString& indent = {})
{
    QStringList lines;
    for (const CardMenu::Entry& entry : entries) {
        switch (entry.type) {
        case CardMenu::Entry::Type::divider:
            lines.append(indent + QStringLiteral("-"));
            break;
        case CardMenu::Entry::Type::header:
            lines.append(indent + QStringLiteral("# ") + entry.text);
            break;
        case CardMenu::Entry::Type::submenu:
            lines.append(indent + entry.text + QStringLiteral(" >"));
            // Each level of recursion adds two spaces to the indent, so a pinboard named Work
            // under "Pin to >" comes out as "  Work" and its place in the tree stays visible in
            // the flat list.
            lines.append(describe(entry.children, indent + QStringLiteral("  ")));
            break;
        case CardMenu::Entry::Type::action:
            lines.append(indent + entry.text + (entry.checked ? QStringLiteral(" [x]") : QString()) +
                         (entry.destructive ? QStringLiteral(" !") : QString()));
            break;
        }
    }
    return lines;
}

} // namespace

TEST(CardMenuTest, EntriesBySelectionKindAndPinboard)
{
    const ClipItem text = makeClip(ClipKind::text);
    const ClipItem image = makeClip(ClipKind::image);
    const ClipItem other = makeClip(ClipKind::link);
    const ClipItem third = makeClip(ClipKind::file);
    const Pinboard work = makeBoard(QStringLiteral("Work"));
    const Pinboard home = makeBoard(QStringLiteral("Home"));

    struct Case {
        const char* name;
        CardMenu::Context context;
        QStringList expected;
    };
    // The context holds, in order, the clicked item, the selected ids, the pinboards on offer, the
    // ids of those the item is pinned to, and the pinboard being shown. A shown pinboard replaces
    // the final Delete with Remove from Pinboard, which carries no destructive mark. Edit Text is
    // expected for the single text item but not for the image.
    const QList<Case> cases{
        {"one text item in the history, no pinboards",
         {text, {text.id}, {}, {}, std::nullopt},
         {"Paste", "Paste as Plain Text", "Copy", "Add to Paste Stack", "Preview", "-", "Pin to >",
          "  New Pinboard…", "Rename…", "Edit Text…", "-", "Delete !"}},
        {"an image in a pinboard, pinned to one of two",
         {image, {}, {work, home}, {home.id}, work.id},
         {"Paste", "Paste as Plain Text", "Copy", "Add to Paste Stack", "Preview", "-", "Pin to >", "  Work",
          "  Home [x]", "  -", "  New Pinboard…", "Rename…", "-", "Remove from Pinboard"}},
        {"one of three selected: the whole selection, no checkmarks",
         {text, {other.id, text.id, third.id}, {work}, {work.id}, std::nullopt},
         {"# 3 items selected", "Paste", "Paste as Plain Text", "Copy", "Add to Paste Stack", "-", "Pin to >",
          "  Work", "  -", "  New Pinboard…", "-", "Delete !"}},
        {"a card outside a selection of two acts alone",
         {text, {other.id, third.id}, {}, {}, std::nullopt},
         {"Paste", "Paste as Plain Text", "Copy", "Add to Paste Stack", "Preview", "-", "Pin to >",
          "  New Pinboard…", "Rename…", "Edit Text…", "-", "Delete !"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(CardMenu::entries(c.context)), c.expected);
    }
    // The clicked item decides the count: two selected ids that include it give 2, while two that
    // leave it out give 1, because that card then acts alone.
    EXPECT_EQ(CardMenu::count({other.id, text.id}, text.id), 2);
    EXPECT_EQ(CardMenu::count({other.id, third.id}, text.id), 1);
    EXPECT_EQ(CardMenu::count({text.id}, text.id), 1);
}

TEST(CardMenuTest, TheBuiltMenuHandsBackTheChosenEntry)
{
    const ClipItem text = makeClip(ClipKind::text);
    const Pinboard work = makeBoard(QStringLiteral("Work"));
    const QList<CardMenu::Entry> entries = CardMenu::entries({text, {}, {work}, {}, std::nullopt});
    QList<PanelAction> chosen;
    // The menu is built without a parent, so the unique_ptr owns it. The callback refers to
    // chosen, which is declared earlier and therefore outlives the menu.
    std::unique_ptr<QMenu> menu(CardMenu::build(
        entries, [&](const CardMenu::Entry& entry) { chosen.append(entry.action); }, nullptr));

    QAction* pinTo = nullptr;
    for (QAction* action : menu->actions()) {
        // An action's text can carry an ampersand for its mnemonic and a shortcut after a tab, so
        // both are taken off before it is compared with the plain entry name.
        if (Velmor::Mnemonics::plain(action->text()).section(u'\t', 0, 0) ==
            QStringLiteral("Paste as Plain Text"))
            action->trigger();
        if (action->menu())
            pinTo = action;
    }
    ASSERT_TRUE(pinTo);
    // Opened, the menu and its submenu take letters; what each item does stays.
    emit menu->aboutToShow();
    emit pinTo->menu()->aboutToShow();
    EXPECT_FALSE(QKeySequence::mnemonic(pinTo->text()).isEmpty()) << pinTo->text().toStdString();
    EXPECT_FALSE(QKeySequence::mnemonic(pinTo->menu()->actions().first()->text()).isEmpty());
    // Pinboards are listed ahead of New Pinboard, so the first submenu action is the one for Work.
    // It is triggered after the letters were given out and must still yield the id of that
    // pinboard, as the second choice after the plain text paste from the loop.
    pinTo->menu()->actions().first()->trigger();
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[0], PanelAction::paste(true));
    EXPECT_EQ(chosen[1].kind(), PanelAction::Kind::pinTo);
    EXPECT_EQ(chosen[1].pinboardID(), work.id);
}
