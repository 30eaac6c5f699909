/*
 * Checks how keyboard marks, the ampersand before a letter, are shared out so that no two texts of
 * one list get the same letter. The first case feeds plain lists to the assignment and compares
 * the results, and the second lets a menu do it by itself through its aboutToShow signal.
 */
#include "VelmorSystem/Mnemonics.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Velmor;

TEST(MnemonicsTest, EachTextGetsAFreeLetterWordStartsFirst)
{
    // Texts are served in order. With C taken by "Clear History", "Clear Everything…" moves on to
    // the E of its next word, while "Cancel" has no other word and falls back to its second
    // letter. In "ab", "ba", "ab" both letters are gone by the third text, so it stays unmarked.
    const struct {
        const char* name;
        QStringList texts;
        QStringList expected;
    } cases[] = {
        {"first letters", {"Open", "Settings…", "Quit"}, {"&Open", "&Settings…", "&Quit"}},
        {"a taken first letter moves to the next word",
         {"Clear History", "Clear Everything, Including Pinboards", "Cancel"},
         {"&Clear History", "Clear &Everything, Including Pinboards", "C&ancel"}},
        {"letters are compared without case", {"Paste", "pin", "Print"}, {"&Paste", "p&in", "P&rint"}},
        {"an ampersand stays one", {"Copy && Paste", "Cut"}, {"&Copy && Paste", "C&ut"}},
        {"a mark already there is replaced", {"Pa&use", "&Quit"}, {"&Pause", "&Quit"}},
        {"the key column after a tab is left alone",
         {"Delete\tDel", "Duplicate\tCtrl+D"},
         {"&Delete\tDel", "D&uplicate\tCtrl+D"}},
        {"no free letter, no mark", {"ab", "ba", "ab"}, {"&ab", "&ba", "ab"}},
        {"nothing to mark", {"…", ""}, {"…", ""}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const QStringList marked = Mnemonics::assign(each.texts);
        EXPECT_EQ(marked, each.expected);
        // What is shown is the text given, less a mark it had.
        for (qsizetype index = 0; index < marked.size(); ++index)
            EXPECT_EQ(Mnemonics::plain(marked[index]), Mnemonics::plain(each.texts[index]));
    }
}

// A menu whose texts change while it is closed (Start/Close Paste Stack) gets fresh marks each time it opens,
// and a disabled item gives its letter up.
TEST(MnemonicsTest, AMenuIsMarkedAgainEachTimeItOpens)
{
    QMenu menu;
    QAction* stack = menu.addAction(QStringLiteral("Start Paste Stack"));
    QAction* settings = menu.addAction(QStringLiteral("Settings…"));
    menu.addSeparator();
    QAction* quit = menu.addAction(QStringLiteral("Quit"));
    Mnemonics::keepAssigned(menu);
    EXPECT_EQ(stack->text(), QStringLiteral("Start Paste Stack")); // nothing until it opens

    // Emitting the signal by hand runs what opening the menu would run, without showing a window.
    emit menu.aboutToShow();
    EXPECT_EQ(stack->text(), QStringLiteral("&Start Paste Stack"));
    EXPECT_EQ(settings->text(), QStringLiteral("S&ettings…"));
    EXPECT_EQ(quit->text(), QStringLiteral("&Quit"));

    stack->setText(QStringLiteral("Close Paste Stack"));
    // The disabled item is passed over and keeps its bare new text, which frees S for "Settings…".
    stack->setEnabled(false);
    emit menu.aboutToShow();
    EXPECT_EQ(stack->text(), QStringLiteral("Close Paste Stack"));
    EXPECT_EQ(settings->text(), QStringLiteral("&Settings…"));
    // Marking texts that already carry marks must give the same result, or letters would wander
    // from one opening to the next.
    emit menu.aboutToShow();
    EXPECT_EQ(settings->text(), QStringLiteral("&Settings…"));
}
