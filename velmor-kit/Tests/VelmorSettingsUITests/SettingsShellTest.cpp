/*
 * Drives a complete settings shell through its sidebar, actions, search field and result widgets,
 * then checks the pane, title, sidebar and history. Each test has its own SampleSettings, whose
 * navigation holds the current section, the history and the query, and outlives the shell. Typed
 * text reaches that navigation, and the detail widget changes between a section's pane and the
 * search results. Because that widget is replaced, the helpers ask for it again on each call
 * instead of keeping a pointer.
 */
#include "ShellFixture.h"

#include "VelmorSettingsUI/AppHeader.h"
#include "VelmorSettingsUI/PillButton.h"
#include "VelmorSettingsUI/SettingRow.h"
#include "VelmorSettingsUI/SettingsSearchResults.h"
#include "VelmorSettingsUI/SettingsSwitch.h"

#include "TestSupport/TestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

using namespace Velmor;
using SettingsUITest::SampleSettings;

namespace {
// Relies on the fixture's panes being labels that read "pane:" plus the section id. While search
// results are shown the cast fails and the text is empty.
QString paneText(SettingsShell& shell)
{
    auto* label = qobject_cast<QLabel*>(shell.detailWidget());
    return label ? label->text() : QString();
}

// Null unless the detail widget is the results view, so a non-null check also proves that the
// shell has switched to results.
SettingsSearchResults* results(SettingsShell& shell)
{
    return qobject_cast<SettingsSearchResults*>(shell.detailWidget());
}

// Reads each group's section id from its "section" property. The order is that of the child lists
// findChildren walks, not of positions on screen.
QStringList groupSections(SettingsShell& shell)
{
    QStringList sections;
    for (QWidget* group : shell.detailWidget()->findChildren<QWidget*>(QStringLiteral("SearchGroup")))
        sections.append(group->property("section").toString());
    return sections;
}

// Replaces the whole text in one step. setText emits textChanged but not textEdited, so a shell
// listening to textEdited alone would miss it.
void typeQuery(SettingsShell& shell, const QString& text)
{
    shell.searchField()->setText(text);
}

// Finds the row by its visible text, because row 0 is the header and a section's row is therefore
// not its index among the sections. Returns -1 when the text is absent, and passing that to
// setCurrentRow clears the selection.
int rowOf(SettingsShell& shell, const QString& section)
{
    for (int row = 0; row < shell.sidebarList()->count(); ++row) {
        if (shell.sidebarList()->item(row)->text() == section)
            return row;
    }
    return -1;
}
} // namespace

TEST(SettingsShellTest, SidebarClickSwitchesThePaneTitleAndHistory)
{
    SampleSettings sample;
    auto shell = sample.makeShell();
    shell->show();
    EXPECT_EQ(paneText(*shell), QStringLiteral("pane:general"));
    EXPECT_EQ(shell->title(), QStringLiteral("General"));
    EXPECT_FALSE(shell->backAction()->isEnabled());
    EXPECT_FALSE(shell->forwardAction()->isEnabled());

    shell->sidebarList()->setCurrentRow(rowOf(*shell, QStringLiteral("Storage")));
    // Navigation may follow the row change only once events have run, so the test waits for it
    // before reading the pane.
    ASSERT_TRUE(
        PellorinTest::waitUntil([&] { return sample.navigation.current() == QStringLiteral("storage"); }));
    EXPECT_EQ(paneText(*shell), QStringLiteral("pane:storage"));
    EXPECT_EQ(shell->title(), QStringLiteral("Storage"));
    EXPECT_TRUE(shell->backAction()->isEnabled());

    // Going back must move the sidebar highlight along with the pane and leave "storage" available
    // to Forward.
    shell->backAction()->trigger();
    EXPECT_EQ(paneText(*shell), QStringLiteral("pane:general"));
    EXPECT_TRUE(shell->forwardAction()->isEnabled());
    EXPECT_EQ(shell->sidebarList()->currentItem()->text(), QStringLiteral("General"));
    shell->forwardAction()->trigger();
    EXPECT_EQ(paneText(*shell), QStringLiteral("pane:storage"));
}

TEST(SettingsShellTest, BackAndForwardAnswerTheirShortcutsOnlyWhenEnabled)
{
    SampleSettings sample;
    auto shell = sample.makeShell();
    shell->show();
    // Shortcuts with the default window context fire only in the active window, so without this
    // the key clicks below could be ignored.
    QApplication::setActiveWindow(shell.get());
    EXPECT_EQ(shell->backAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    EXPECT_EQ(shell->forwardAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    // One visit from "general" gives exactly one step back, so the second press of the Back
    // shortcut finds nothing to return to and must not use up the forward step.
    sample.navigation.go(QStringLiteral("about"));
    QTest::keyClick(shell.get(), Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(sample.navigation.current(), QStringLiteral("general"));
    QTest::keyClick(shell.get(), Qt::Key_BracketLeft, Qt::ControlModifier); // disabled: nothing
    EXPECT_EQ(sample.navigation.current(), QStringLiteral("general"));
    QTest::keyClick(shell.get(), Qt::Key_BracketRight, Qt::ControlModifier);
    EXPECT_EQ(sample.navigation.current(), QStringLiteral("about"));
}

TEST(SettingsShellTest, TypingSearchesAndClearingRestoresThePaneWithoutHistory)
{
    SampleSettings sample;
    auto shell = sample.makeShell();
    shell->show();
    // A lone space trims to an empty query, so no search starts and all four sections stay. The
    // raw text is not empty, though, and that alone removes the row highlight.
    typeQuery(*shell, QStringLiteral(" "));
    EXPECT_FALSE(shell->isSearching());
    EXPECT_EQ(paneText(*shell), QStringLiteral("pane:general"));
    EXPECT_EQ(shell->sidebarList()->currentItem(), nullptr)
        << "no row is highlighted while the field holds text";
    EXPECT_EQ(shell->visibleSections().size(), 4);

    typeQuery(*shell, QStringLiteral(" p"));
    EXPECT_TRUE(shell->isSearching());
    EXPECT_EQ(shell->title(), QStringLiteral("Search"));
    ASSERT_NE(results(*shell), nullptr);

    // Search is a view over the current section, not a visit: clearing it brings the same pane
    // back and leaves Back disabled.
    typeQuery(*shell, QString());
    EXPECT_FALSE(shell->isSearching());
    EXPECT_EQ(paneText(*shell), QStringLiteral("pane:general"));
    EXPECT_EQ(shell->title(), QStringLiteral("General"));
    EXPECT_FALSE(shell->backAction()->isEnabled());
}

TEST(SettingsShellTest, ResultsAreGroupedInSidebarOrderAndTheSidebarFilters)
{
    SampleSettings sample;
    auto shell = sample.makeShell();
    shell->show();
    typeQuery(*shell, QStringLiteral("o")); // Sound on Copy, Pause Recording, Keep History For, Event Log
    EXPECT_EQ(groupSections(*shell), (QStringList{QStringLiteral("general"), QStringLiteral("privacy"),
                                                  QStringLiteral("storage"), QStringLiteral("about")}));

    // Only a keyword of "Keep History For" holds this stem, in lower case, so the match ignores
    // case and comes from text the row does not show. The sidebar narrows to the same single
    // section.
    typeQuery(*shell, QStringLiteral("ИСТОРИ"));
    EXPECT_EQ(groupSections(*shell), QStringList{QStringLiteral("storage")});
    EXPECT_EQ(shell->visibleSections(), QStringList{QStringLiteral("storage")});
    const auto rows = shell->detailWidget()->findChildren<SettingRow*>();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first()->titleLabel()->text(), QStringLiteral("Keep History For"));
    // This entry has no inline control, so its row offers a button that leads to the section
    // instead.
    EXPECT_NE(rows.first()->findChild<PillButton*>(QStringLiteral("SearchShowButton")), nullptr);
}

// "abou" occurs in the section title "About" but not in the title or keyword of its entry "Event
// Log", so the group has a header and no rows.
TEST(SettingsShellTest, TitleMatchAloneShowsAHeaderWithoutACard)
{
    SampleSettings sample;
    auto shell = sample.makeShell();
    shell->show();
    typeQuery(*shell, QStringLiteral("abou"));
    EXPECT_EQ(groupSections(*shell), QStringList{QStringLiteral("about")});
    EXPECT_TRUE(shell->detailWidget()->findChildren<SettingRow*>().isEmpty());
}

// A search without matches is still a search: the results view stays in place and repeats the
// typed word in its placeholder.
TEST(SettingsShellTest, NoMatchEmptiesTheSidebarAndShowsThePlaceholder)
{
    SampleSettings sample;
    auto shell = sample.makeShell();
    shell->show();
    typeQuery(*shell, QStringLiteral("xyzzy"));
    ASSERT_NE(results(*shell), nullptr);
    EXPECT_TRUE(results(*shell)->isEmptyResult());
    EXPECT_TRUE(shell->visibleSections().isEmpty());
    auto* title = shell->detailWidget()->findChild<QLabel*>(QStringLiteral("SearchPlaceholderTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->text().contains(QStringLiteral("xyzzy")));
    // The header stays: it is the first row of the list and never hidden.
    EXPECT_NE(shell->findChild<AppHeader*>(), nullptr);
    EXPECT_FALSE(shell->sidebarList()->isRowHidden(0));
}

TEST(SettingsShellTest, InlineControlChangesTheSettingWithoutLeavingTheSearch)
{
    SampleSettings sample;
    auto shell = sample.makeShell();
    shell->show();
    typeQuery(*shell, QStringLiteral("pause"));
    auto* toggle = shell->detailWidget()->findChild<SettingsSwitch*>();
    ASSERT_NE(toggle, nullptr);
    // An entry that brings its own control gets no Show button; the two are alternatives.
    EXPECT_EQ(shell->detailWidget()->findChild<PillButton*>(QStringLiteral("SearchShowButton")), nullptr);
    // The click runs the fixture's handler, which writes `paused`. Neither the results view nor
    // the query may be reset by it.
    toggle->click();
    EXPECT_TRUE(sample.paused);
    EXPECT_TRUE(shell->isSearching());
    EXPECT_EQ(sample.navigation.query(), QStringLiteral("pause"));
}

TEST(SettingsShellTest, ResultHeadersAndShowButtonsNavigate)
{
    SampleSettings sample;
    auto shell = sample.makeShell();
    shell->show();
    // Visiting "about" and returning leaves an empty back history and one forward step, which the
    // two clicks below treat differently.
    sample.navigation.go(QStringLiteral("about"));
    sample.navigation.goBack(); // Forward now holds "about"

    typeQuery(*shell, QStringLiteral("gener")); // the current section's own title
    auto* header = shell->detailWidget()->findChild<QPushButton*>(QStringLiteral("SearchGroupHeader"));
    ASSERT_NE(header, nullptr);
    // The header belongs to the results view that this click dismisses, so the pointer must not be
    // used afterwards. Choosing the section already current ends the search but leaves both
    // history directions as they were.
    header->click();
    EXPECT_FALSE(shell->isSearching());
    EXPECT_EQ(sample.navigation.current(), QStringLiteral("general"));
    EXPECT_FALSE(sample.navigation.canGoBack()) << "going to the current section adds no history";
    EXPECT_TRUE(sample.navigation.canGoForward());

    typeQuery(*shell, QStringLiteral("retention"));
    auto* show = shell->detailWidget()->findChild<PillButton*>(QStringLiteral("SearchShowButton"));
    ASSERT_NE(show, nullptr);
    // This is a real move from "general" to "storage": it adds a back step and drops the forward
    // step to "about".
    show->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(paneText(*shell), QStringLiteral("pane:storage"));
    EXPECT_TRUE(sample.navigation.canGoBack());
    EXPECT_FALSE(sample.navigation.canGoForward());
}

TEST(SettingsShellTest, WindowTitleFollowsOneTurnLater)
{
    SampleSettings sample;
    // Declared after the sample, so it is destroyed before it. The window ends up owning the
    // shell, which still uses the sample's navigation.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Sample Settings"));
    auto shell = sample.makeShell();
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(shell.get());
    window.show();
    // The shell changes its host window's title only after control returns to the event loop, so
    // right after show() the old title is still there. Each later change is waited for in the same
    // way.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Sample Settings"));
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return window.windowTitle() == QStringLiteral("General"); }));
    typeQuery(*shell, QStringLiteral("log"));
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return window.windowTitle() == QStringLiteral("Search"); }));
    typeQuery(*shell, QString());
    ASSERT_TRUE(PellorinTest::waitUntil([&] { return window.windowTitle() == QStringLiteral("General"); }));
    shell.release(); // owned by the window from here
}

// The first shell is destroyed at the end of the inner scope, while section, history and query
// live on in the sample's navigation. The second shell has to fill its field from that query and
// start in search mode; clearing the field then uncovers "storage", not the initial "general".
TEST(SettingsShellTest, ANewShellShowsTheKeptNavigation)
{
    SampleSettings sample;
    {
        auto shell = sample.makeShell();
        sample.navigation.go(QStringLiteral("storage"));
        typeQuery(*shell, QStringLiteral("sound"));
    }
    auto again = sample.makeShell();
    EXPECT_TRUE(again->isSearching());
    EXPECT_EQ(again->searchField()->text(), QStringLiteral("sound"));
    EXPECT_TRUE(again->backAction()->isEnabled());
    again->searchField()->clear();
    EXPECT_EQ(paneText(*again), QStringLiteral("pane:storage"));
}

TEST(SettingsShellTest, HeaderFooterAndSidebarLimits)
{
    SampleSettings sample;
    auto plain = sample.makeShell();
    EXPECT_EQ(plain->sidebarFooter(), nullptr);
    auto* header = plain->findChild<AppHeader*>();
    ASSERT_NE(header, nullptr);
    // With no subtitle passed in, the header falls back to the version text.
    EXPECT_EQ(header->subtitleLabel()->text(), QStringLiteral("Version ") + AppHeader::version());
    EXPECT_EQ(plain->sidebar()->minimumWidth(), 200);
    EXPECT_EQ(plain->sidebar()->maximumWidth(), 280);
    plain->show();
    // Both pairs add up to the fixture's width of 860. The first asks for a sidebar of 50, below
    // the minimum of 200, and the second for 600, above the maximum of 280, so the limits have to
    // win over the request.
    plain->splitter()->setSizes({50, 810});
    EXPECT_GE(plain->sidebar()->width(), 200);
    plain->splitter()->setSizes({600, 260});
    EXPECT_LE(plain->sidebar()->width(), 280);

    SampleSettings other;
    // Created without a parent; the shell places it in the sidebar, which then owns it as its
    // parent widget.
    auto* footer = new QLabel(QStringLiteral("footer"));
    auto withFooter = other.makeShell(footer, QStringLiteral("Clipboard history"));
    EXPECT_EQ(withFooter->sidebarFooter(), footer);
    EXPECT_EQ(footer->parentWidget(), withFooter->sidebar());
    EXPECT_EQ(withFooter->findChild<AppHeader*>()->subtitleLabel()->text(),
              QStringLiteral("Clipboard history"));
}
