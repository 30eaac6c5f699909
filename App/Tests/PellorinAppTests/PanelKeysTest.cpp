/*
 * Checks PanelKeys::resolve, which turns a key press and the panel's state into an action, and the
 * rule table it can be read from. The helper functions build panel states on top of one another, a
 * test lists presses in KeyCase rows, and expectCases resolves the rows and compares the answers.
 * The state comes in through the Context argument and the tests change nothing shared, so rows and
 * tests can run in whatever order. The expected answers also record the order in which rules are
 * tried: composing text first, Escape before the layout's letters, those before comma and digits,
 * and passThrough when nothing else fits.
 */
#include "Panel/PanelKeys.h"

#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Pellorin;
using Cmd = PanelAction;
using Case = PanelAction::Kind;
using Context = PanelKeys::Context;

namespace {

// This one has the flag set type, the others the single flag type. Joining single flags with |
// gives the flag set type again.
constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
constexpr Qt::KeyboardModifier ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifier alt = Qt::AltModifier;
constexpr Qt::KeyboardModifier shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifier meta = Qt::MetaModifier;
constexpr Qt::KeyboardModifier keypad = Qt::KeypadModifier;

// Contexts named by what differs from an idle panel (empty search, nothing selected).
Context idle()
{
    return {};
}
Context selected()
{
    // The search stays empty here, so a state built on this one differs from it just by the fields
    // that its own function sets.
    Context c;
    c.hasSelection = true;
    return c;
}
Context plainByDefault()
{
    // With this setting Alt means the opposite: Return pastes plain text and Alt+Return pastes
    // with formatting.
    Context c = selected();
    c.pastePlainTextByDefault = true;
    return c;
}
Context searching()
{
    Context c = selected();
    c.searchIsEmpty = false;
    return c;
}
Context searchTextSelected()
{
    // An item is selected as well, so a Ctrl+C that copied the card would show up as a wrong
    // answer.
    Context c = searching();
    c.searchHasSelectedText = true;
    return c;
}
Context multiSelected()
{
    Context c = selected();
    c.hasMultiSelection = true;
    return c;
}
Context previewShown()
{
    // Turns on several selected items, a search text and the preview together, so an Escape that
    // answers closePreview shows that the preview comes before the other two.
    Context c = multiSelected();
    c.previewIsVisible = true;
    c.searchIsEmpty = false;
    return c;
}
Context composing()
{
    Context c = selected();
    c.isComposingText = true;
    return c;
}
// A layout whose "c" is typed where an ANSI layout has J, and "a" where it has Q.
Context otherLayout()
{
    // A press of Key_C has to fail in this state and Key_J has to copy, which shows that the codes
    // come from the context and are not fixed in the rules.
    Context c = selected();
    c.copyKeyCode = Qt::Key_J;
    c.selectAllKeyCode = Qt::Key_Q;
    return c;
}

// One press with the state it meets and the action it must give. The label is what tells rows
// apart in a failure, since they all fail on the same line of expectCases.
struct KeyCase {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    Context context;
    Cmd expected;
    // Zero stands for an unknown position, and then the key code alone decides. It is the last
    // field so that rows which don't care about the position can leave it out.
    quint32 scanCode = 0;
};

// Uses EXPECT and not ASSERT, so that a wrong row does not hide the results of the rows after it.
void expectCases(const std::vector<KeyCase>& cases)
{
    for (const KeyCase& c : cases) {
        const Cmd answer = PanelKeys::resolve(c.key, c.modifiers, c.context, c.scanCode);
        EXPECT_EQ(answer, c.expected) << c.what << ": got " << answer.description().toStdString()
                                      << ", expected " << c.expected.description().toStdString();
    }
}

// The answer for a key the panel leaves alone, so that it can reach the search field.
const Cmd pass{Case::passThrough};

} // namespace

TEST(PanelKeysTest, ComposingPassesEveryKeyThrough)
{
    // The keys listed here have a meaning for the panel in some other state. Composing builds on a
    // state with a selected item, so without the composing rule a plain Return would paste.
    const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape,    Qt::Key_Space,
                            Qt::Key_Left,   Qt::Key_Right, Qt::Key_Backspace, Qt::Key_Tab,
                            Qt::Key_1,      Qt::Key_C,     Qt::Key_A,         Qt::Key_Comma};
    // Twelve keys with three sets of modifiers make 36 presses. The inner list needs elements of
    // one type, which is why ctrl alone is wrapped in Qt::KeyboardModifiers.
    for (Qt::Key key : keys)
        for (Qt::KeyboardModifiers modifiers : {none, Qt::KeyboardModifiers(ctrl), ctrl | alt | shift})
            EXPECT_EQ(PanelKeys::resolve(key, modifiers, composing()), pass)
                << key << " " << modifiers.toInt();
}

TEST(PanelKeysTest, ReturnAndDelete)
{
    // Return pastes plain text when exactly one of Alt and the plain text setting is on: neither
    // gives false, one gives true, both give false. Ctrl and Shift don't change that. Deleting
    // needs Ctrl and an empty search, because otherwise the key edits the search text.
    expectCases({
        {"Return, nothing selected", Qt::Key_Return, none, idle(), pass},
        {"Return", Qt::Key_Return, none, selected(), Cmd::paste(false)},
        {"Alt+Return", Qt::Key_Return, alt, selected(), Cmd::paste(true)},
        {"Return, plain by default", Qt::Key_Return, none, plainByDefault(), Cmd::paste(true)},
        {"Alt+Return, plain by default", Qt::Key_Return, alt, plainByDefault(), Cmd::paste(false)},
        {"Ctrl+Return", Qt::Key_Return, ctrl, selected(), Cmd::paste(false)},
        {"Shift+Return", Qt::Key_Return, shift, selected(), Cmd::paste(false)},
        {"keypad Enter", Qt::Key_Enter, keypad, selected(), Cmd::paste(false)},
        {"keypad Enter, nothing selected", Qt::Key_Enter, keypad, idle(), pass},
        {"Ctrl+Backspace", Qt::Key_Backspace, ctrl, selected(), Cmd(Case::deleteItems)},
        {"Ctrl+Shift+Backspace", Qt::Key_Backspace, ctrl | shift, selected(), Cmd(Case::deleteItems)},
        {"Ctrl+Backspace while searching", Qt::Key_Backspace, ctrl, searching(), pass},
        {"Backspace, empty search", Qt::Key_Backspace, none, selected(), pass},
        {"Meta+Backspace is not Ctrl", Qt::Key_Backspace, meta, selected(), pass},
        // The forward Delete key is an ordinary key to the panel.
        {"Ctrl+Delete", Qt::Key_Delete, ctrl, selected(), pass},
    });
}

TEST(PanelKeysTest, EscapeStepsBackOneStateAtATime)
{
    // This state and the next are the same panel before and after a clearSearch, so the two rows
    // show two Escapes in a row: the first clears the text, the second hides the panel.
    Context oneSelectedSearching = searching();
    Context searchNowEmpty = selected();
    // An Escape undoes one thing per press, going from the preview to the selection, the search
    // text and at last the panel itself. Modifiers make no difference to it.
    expectCases({
        {"preview over everything", Qt::Key_Escape, none, previewShown(), Cmd(Case::closePreview)},
        {"several selected", Qt::Key_Escape, none, multiSelected(), Cmd(Case::collapseSelection)},
        {"search text", Qt::Key_Escape, none, oneSelectedSearching, Cmd(Case::clearSearch)},
        {"then, search empty", Qt::Key_Escape, none, searchNowEmpty, Cmd(Case::hidePanel)},
        {"any modifiers", Qt::Key_Escape, ctrl | alt | shift, idle(), Cmd(Case::hidePanel)},
    });
}

TEST(PanelKeysTest, Arrows)
{
    // Ctrl is looked at first and jumps to an end, even with a search text. Without Ctrl, Shift or
    // Alt with a search text passes through so that the field can move its caret or mark text.
    // With an empty search Shift extends the selection, while Alt alone moves it like a plain
    // arrow. Left counts as -1 and Right as +1.
    expectCases({
        {"Left", Qt::Key_Left, none, selected(), Cmd::moveSelection(-1)},
        {"Right", Qt::Key_Right, none, selected(), Cmd::moveSelection(+1)},
        {"Left while searching", Qt::Key_Left, none, searching(), Cmd::moveSelection(-1)},
        {"Shift+Left while searching", Qt::Key_Left, shift, searching(), pass},
        {"Alt+Right while searching", Qt::Key_Right, alt, searching(), pass},
        {"Shift+Left", Qt::Key_Left, shift, selected(), Cmd::extendSelection(-1)},
        {"Alt+Shift+Right", Qt::Key_Right, alt | shift, selected(), Cmd::extendSelection(+1)},
        {"Alt+Left", Qt::Key_Left, alt, selected(), Cmd::moveSelection(-1)},
        {"Ctrl+Left", Qt::Key_Left, ctrl, searching(), Cmd(Case::selectFirst)},
        {"Ctrl+Shift+Right", Qt::Key_Right, ctrl | shift, selected(), Cmd(Case::selectLast)},
        {"Ctrl+Alt+Shift+Right while searching", Qt::Key_Right, ctrl | alt | shift, searching(),
         Cmd(Case::selectLast)},
        {"Meta+Left moves like Left", Qt::Key_Left, meta, selected(), Cmd::moveSelection(-1)},
        {"Up", Qt::Key_Up, none, selected(), pass},
        {"Ctrl+Down", Qt::Key_Down, ctrl, selected(), pass},
        {"Shift+Up", Qt::Key_Up, shift, idle(), pass},
    });
}

TEST(PanelKeysTest, CopyAndSelectAllFollowTheLayout)
{
    // Copy and select all differ in what they refuse. Copy turns down Shift and marked search text
    // but works during a search, and Alt makes it plain. Select all accepts Shift and Alt and
    // needs no selection, but it leaves Ctrl+A to the field as soon as there is a search text.
    expectCases({
        {"Ctrl+C", Qt::Key_C, ctrl, selected(), Cmd::copy(false)},
        {"Ctrl+Alt+C", Qt::Key_C, ctrl | alt, selected(), Cmd::copy(true)},
        // The paste setting does not change what a copy puts on the clipboard.
        {"Ctrl+C, plain by default", Qt::Key_C, ctrl, plainByDefault(), Cmd::copy(false)},
        {"Ctrl+Alt+C, plain by default", Qt::Key_C, ctrl | alt, plainByDefault(), Cmd::copy(true)},
        {"Ctrl+C, search text selected", Qt::Key_C, ctrl, searchTextSelected(), pass},
        {"Ctrl+C while searching, nothing marked", Qt::Key_C, ctrl, searching(), Cmd::copy(false)},
        {"Ctrl+Shift+C", Qt::Key_C, ctrl | shift, selected(), pass},
        {"C", Qt::Key_C, none, selected(), pass},
        {"Meta+C", Qt::Key_C, meta, selected(), pass},
        {"Ctrl+A", Qt::Key_A, ctrl, selected(), Cmd(Case::selectAll)},
        {"Ctrl+Shift+A", Qt::Key_A, ctrl | shift, selected(), Cmd(Case::selectAll)},
        {"Ctrl+Alt+A", Qt::Key_A, ctrl | alt, idle(), Cmd(Case::selectAll)},
        {"Ctrl+A while searching", Qt::Key_A, ctrl, searching(), pass},
        {"A", Qt::Key_A, none, selected(), pass},
        {"other layout: its c copies", Qt::Key_J, ctrl, otherLayout(), Cmd::copy(false)},
        {"other layout: ANSI C does not", Qt::Key_C, ctrl, otherLayout(), pass},
        {"other layout: its a selects all", Qt::Key_Q, ctrl, otherLayout(), Cmd(Case::selectAll)},
        {"other layout: ANSI A does not", Qt::Key_A, ctrl, otherLayout(), pass},
    });
}

TEST(PanelKeysTest, LayoutKeysOnFixedKeysWinOverTheLaterFixedKeys)
{
    // Each of the three contexts puts a layout letter on a key that has a fixed meaning too, so
    // that two rules fit the same press and the answer shows which is tried first.
    Context commaCopies = selected();
    commaCopies.copyKeyCode = Qt::Key_Comma;
    Context oneSelectsAll = selected();
    oneSelectsAll.selectAllKeyCode = Qt::Key_1;
    Context escapeCopies = selected();
    escapeCopies.copyKeyCode = Qt::Key_Escape;
    // Copy refuses Shift, so Ctrl+Shift on the shared comma falls through to the settings rule.
    // Ctrl+1 selects everything here instead of giving pasteShortcut(0, false).
    expectCases({
        {"copy on comma", Qt::Key_Comma, ctrl, commaCopies, Cmd::copy(false)},
        {"Ctrl+Shift on that comma opens settings", Qt::Key_Comma, ctrl | shift, commaCopies,
         Cmd(Case::openSettings)},
        {"select all on 1", Qt::Key_1, ctrl, oneSelectsAll, Cmd(Case::selectAll)},
        // Escape is tried before the layout keys.
        {"copy on Escape", Qt::Key_Escape, ctrl, escapeCopies, Cmd(Case::hidePanel)},
    });
}

TEST(PanelKeysTest, CommaTabAndSpace)
{
    // Tab ignores Ctrl and Alt, and either Shift or the Backtab code turns it backwards. Space
    // closes an open preview even when there is a search text, but opens one only for a selected
    // item with an empty search; elsewhere it has to stay a character to type.
    expectCases({
        {"Ctrl+Comma", Qt::Key_Comma, ctrl, idle(), Cmd(Case::openSettings)},
        {"Comma", Qt::Key_Comma, none, idle(), pass},
        {"keypad comma", Qt::Key_Comma, ctrl | keypad, idle(), pass},
        {"Tab", Qt::Key_Tab, none, idle(), Cmd(Case::nextPinboard)},
        {"Alt+Tab", Qt::Key_Tab, alt, idle(), Cmd(Case::nextPinboard)},
        {"Ctrl+Tab", Qt::Key_Tab, ctrl, searching(), Cmd(Case::nextPinboard)},
        {"Shift+Tab as X11 sends it", Qt::Key_Backtab, shift, idle(), Cmd(Case::previousPinboard)},
        {"Backtab without the Shift flag", Qt::Key_Backtab, none, idle(), Cmd(Case::previousPinboard)},
        {"Shift+Tab", Qt::Key_Tab, shift, idle(), Cmd(Case::previousPinboard)},
        {"Space, preview shown", Qt::Key_Space, none, previewShown(), Cmd(Case::closePreview)},
        {"Space, item selected", Qt::Key_Space, none, selected(), Cmd(Case::togglePreview)},
        {"Alt+Space, item selected", Qt::Key_Space, alt, selected(), Cmd(Case::togglePreview)},
        {"Space, nothing selected", Qt::Key_Space, none, idle(), pass},
        {"Space while searching", Qt::Key_Space, none, searching(), pass},
        {"Ctrl+Space", Qt::Key_Space, ctrl, selected(), pass},
        {"Ctrl+Space, preview shown", Qt::Key_Space, ctrl, previewShown(), pass},
    });
}

TEST(PanelKeysTest, DigitsPasteByPosition)
{
    // The index is the digit minus one, so 9 gives 8, and no selection is needed. Alt flips the
    // plain text setting as it does for Return, and Shift is ignored. A position that is given
    // outweighs the character: 10 gives index 0 and 11 gives index 1 whatever they type, while a 7
    // at position 38 passes through.
    expectCases({
        {"Ctrl+1", Qt::Key_1, ctrl, selected(), Cmd::pasteShortcut(0, false)},
        {"Ctrl+1, plain by default", Qt::Key_1, ctrl, plainByDefault(), Cmd::pasteShortcut(0, true)},
        {"Ctrl+Alt+Shift+9", Qt::Key_9, ctrl | alt | shift, selected(), Cmd::pasteShortcut(8, true)},
        {"Ctrl+Alt+Shift+9, plain by default", Qt::Key_9, ctrl | alt | shift, plainByDefault(),
         Cmd::pasteShortcut(8, false)},
        {"Ctrl+5 with nothing selected", Qt::Key_5, ctrl, idle(), Cmd::pasteShortcut(4, false)},
        {"Ctrl+0", Qt::Key_0, ctrl, selected(), pass},
        {"Ctrl+keypad 1", Qt::Key_1, ctrl | keypad, selected(), pass},
        {"Ctrl+keypad 1 with its key code", Qt::Key_1, ctrl | keypad, selected(), pass, 87},
        {"1 without Ctrl", Qt::Key_1, none, selected(), pass},
        {"Meta+1", Qt::Key_1, meta, selected(), pass},
        // US layout: Ctrl+Shift+2 arrives as "@"; the key's position still says 2.
        {"Ctrl+Shift+2 by position", Qt::Key_At, ctrl | shift, selected(), Cmd::pasteShortcut(1, false), 11},
        {"Ctrl+Shift+2 without a position", Qt::Key_At, ctrl | shift, selected(), pass},
        // French layout: the 1 position types "&".
        {"AZERTY Ctrl+&", Qt::Key_Ampersand, ctrl, selected(), Cmd::pasteShortcut(0, false), 10},
        // A position that is no digit key is not one even when the character is a digit.
        {"digit character off the digit row", Qt::Key_7, ctrl, selected(), pass, 38},
        {"Ctrl+0 by position", Qt::Key_0, ctrl, selected(), pass, 19},
    });
}

TEST(PanelKeysTest, UnknownKeysPassThrough)
{
    // Both codes mean that the layout has no such key. If they were compared like real ones, a
    // press that arrives with the same unknown code would copy or select everything.
    Context noLayoutKeys = selected();
    noLayoutKeys.copyKeyCode = 0;
    noLayoutKeys.selectAllKeyCode = Qt::Key_unknown;
    expectCases({
        {"key 0", Qt::Key(0), ctrl, selected(), pass},
        {"Key_unknown", Qt::Key_unknown, ctrl | alt, selected(), pass},
        {"key 0 against an unknown copy key", Qt::Key(0), ctrl, noLayoutKeys, pass},
        {"Key_unknown against an unknown select-all key", Qt::Key_unknown, ctrl, noLayoutKeys, pass},
        {"a code no key has", Qt::Key(0x01fffffe), ctrl, selected(), pass},
        {"F5", Qt::Key_F5, ctrl, selected(), pass},
        {"a lone Control press", Qt::Key_Control, ctrl, selected(), pass},
        {"letter", Qt::Key_X, ctrl, selected(), pass},
    });
}

TEST(PanelKeysTest, EqualityAndDescriptions)
{
    // Equality covers the kind and its values: paste(true) and copy(true) carry the same value and
    // still differ. A default action equals passThrough.
    EXPECT_EQ(Cmd(), pass);
    EXPECT_NE(Cmd::moveSelection(1), Cmd::moveSelection(-1));
    EXPECT_NE(Cmd::moveSelection(1), Cmd::extendSelection(1));
    EXPECT_NE(Cmd::paste(true), Cmd::copy(true));
    EXPECT_NE(Cmd::pasteShortcut(0, true), Cmd::pasteShortcut(0, false));
    // expectCases prints these texts when a row fails, so the values have to be in them to tell
    // two actions of one kind apart.
    EXPECT_EQ(Cmd::moveSelection(-1).description(), "moveSelection(by: -1)");
    EXPECT_EQ(Cmd::paste(true).description(), "paste(plainText: true)");
    EXPECT_EQ(Cmd::pasteShortcut(8, false).description(), "pasteShortcut(index: 8, plainText: false)");
    EXPECT_EQ(Cmd(Case::openSettings).description(), "openSettings");
}

TEST(PanelKeysTest, TableCanBeShown)
{
    const auto table = PanelKeys::table();
    // Stops here when the table is empty, because back() and front() below need at least one row.
    ASSERT_FALSE(table.empty());
    // The last row answers every key that no other row took.
    EXPECT_EQ(table.back().key, PanelKeys::KeyClass::anyKey);
    // A row without a condition applies in whatever state the panel is in, which is what makes the
    // last one a catch-all.
    EXPECT_EQ(table.back().condition, nullptr);
    // Rows with the same answer text count once, so the size checked below is the number of
    // different answers and not the number of rows. A new kind of answer changes it.
    QSet<QString> answers;
    for (const PanelKeys::Rule& rule : table) {
        EXPECT_FALSE(rule.keyText().isEmpty());
        EXPECT_FALSE(rule.modifiersText().isEmpty());
        EXPECT_NE(rule.answer, nullptr);
        answers.insert(QString::fromLatin1(rule.answerText));
    }
    // Every action a key can ask for has a row that gives it; selectFirst and selectLast share one.
    EXPECT_EQ(answers.size(), 17);
    // The rule's field is called command, but its text for the user is "Ctrl", as checked below.
    const auto deleteRow = std::find_if(table.begin(), table.end(), [](const PanelKeys::Rule& rule) {
        return rule.key == PanelKeys::KeyClass::backspace && rule.command == PanelKeys::Modifier::held;
    });
    // The iterator is dereferenced next, which must not happen at the end of the table.
    ASSERT_NE(deleteRow, table.end());
    EXPECT_EQ(deleteRow->keyText(), "Backspace");
    EXPECT_EQ(deleteRow->modifiersText(), "Ctrl");
    EXPECT_EQ(table.front().modifiersText(), "any");
    // There are nine digit keys because 0 has no shortcut; Ctrl+0 passes through.
    EXPECT_EQ(PanelKeys::digitKeys().size(), 9u);
}

TEST(PanelKeysTest, ResolvesFromManyThreadsAlike)
{
    // Shared by the eight threads, hence atomic. They just count, and the one check is made after
    // they have finished.
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&mismatches] {
            for (int i = 0; i < 2000; ++i) {
                // The remainder ties the key to its index: i = 10 presses Key_2 and expects index
                // 1. Threads go through the digits at their own pace, so different keys are
                // resolved at the same time.
                if (PanelKeys::resolve(Qt::Key(Qt::Key_1 + i % 9), Qt::ControlModifier, selected()) !=
                    Cmd::pasteShortcut(i % 9, false))
                    ++mismatches;
            }
        });
    }
    // The threads hold a reference to the local counter, and a thread object must not be destroyed
    // unjoined. After the joins the count is final.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}
