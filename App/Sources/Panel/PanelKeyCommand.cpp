/*
 * Decides what a key press in the panel means and answers with one command value. The rules are a
 * constexpr table: resolve() walks it from the top, compares Ctrl, Alt and Shift, asks matchKey()
 * whether the key belongs to the row's class and then puts the row's condition to the Context. The
 * first row that passes builds the answer, so the order of the rows is part of the rules. Nothing
 * is carried out here; the caller gets the command and runs it. The rows also hold their own
 * wording, which keyText() and modifiersText() complete.
 */
#include "Panel/PanelKeyCommand.h"

#include <QStringList>

#include <array>
#include <optional>

namespace Pellorin {

namespace {

using Case = PanelKeyCommand::Case;
using Context = PanelKeyCommand::Context;
using KeyClass = PanelKeyCommand::KeyClass;
using Rule = PanelKeyCommand::Rule;
// Short names for the rows below, which give three of them in the order Ctrl, Alt, Shift: "any,
// any, held" in the first Tab row is Shift+Tab with Ctrl and Alt left open.
constexpr auto any = PanelKeyCommand::Modifier::any;
constexpr auto held = PanelKeyCommand::Modifier::held;
constexpr auto notHeld = PanelKeyCommand::Modifier::notHeld;

// X key codes of the main-row digits 1 to 9: the same under the evdev and the older AT key maps.
constexpr std::array<PanelKeyCommand::DigitKey, 9> digitKeyTable{{
    {Qt::Key_1, 10, 1},
    {Qt::Key_2, 11, 2},
    {Qt::Key_3, 12, 3},
    {Qt::Key_4, 13, 4},
    {Qt::Key_5, 14, 5},
    {Qt::Key_6, 15, 6},
    {Qt::Key_7, 16, 7},
    {Qt::Key_8, 17, 8},
    {Qt::Key_9, 18, 9},
}};

// For commands that need nothing but their kind; those with a step, an index or a flag go through
// the PanelKeyCommand factories.
PanelKeyCommand just(Case kind)
{
    return PanelKeyCommand(kind);
}

// Alt inverts the paste-as-plain-text setting.
bool plainTextFlag(bool option, const Context& context)
{
    // With the setting on, a press without Alt gives true and one with Alt gives false; with it
    // off, the two are swapped.
    return option != context.pastePlainTextByDefault;
}

// The rows in the order they are tried. Rows that would only say "not this one" are left out: such a
// key press goes on to the later rows, ending at the last row, which passes every key through.
constexpr std::array rules{
    Rule{KeyClass::anyKey, any, any, any, [](const Context& c) { return c.isComposingText; },
         "an input method is composing",
         [](int, int, bool, const Context&) { return just(Case::passThrough); }, "passThrough"},

    Rule{KeyClass::returnOrEnter, any, any, any, [](const Context& c) { return c.hasSelection; },
         "an item is selected",
         [](int, int, bool option, const Context& c) {
             return PanelKeyCommand::paste(plainTextFlag(option, c));
         },
         "paste(plainText:), Alt inverts the setting"},
    Rule{KeyClass::returnOrEnter, any, any, any, nullptr, "nothing selected",
         [](int, int, bool, const Context&) { return just(Case::passThrough); }, "passThrough"},

    Rule{KeyClass::backspace, held, any, any, [](const Context& c) { return c.searchIsEmpty; },
         "search empty", [](int, int, bool, const Context&) { return just(Case::deleteSelection); },
         "deleteSelection"},
    Rule{KeyClass::backspace, any, any, any, nullptr, "otherwise",
         [](int, int, bool, const Context&) { return just(Case::passThrough); }, "passThrough"},

    Rule{KeyClass::escape, any, any, any, [](const Context& c) { return c.previewIsVisible; },
         "preview shown", [](int, int, bool, const Context&) { return just(Case::closePreview); },
         "closePreview"},
    Rule{KeyClass::escape, any, any, any, [](const Context& c) { return c.hasMultiSelection; },
         "several items selected",
         [](int, int, bool, const Context&) { return just(Case::collapseSelection); }, "collapseSelection"},
    Rule{KeyClass::escape, any, any, any, [](const Context& c) { return c.searchIsEmpty; }, "search empty",
         [](int, int, bool, const Context&) { return just(Case::hidePanel); }, "hidePanel"},
    Rule{KeyClass::escape, any, any, any, nullptr, "search text present",
         [](int, int, bool, const Context&) { return just(Case::clearSearch); }, "clearSearch"},

    Rule{KeyClass::leftOrRight, held, any, any, nullptr, "any",
         [](int step, int, bool, const Context&) {
             // The step is -1 for Left and +1 for Right, so Ctrl+Left goes to the first item and
             // Ctrl+Right to the last, whatever the search holds.
             return just(step < 0 ? Case::selectFirst : Case::selectLast);
         },
         "selectFirst / selectLast"},
    Rule{KeyClass::leftOrRight, notHeld, notHeld, notHeld, nullptr, "any",
         [](int step, int, bool, const Context&) { return PanelKeyCommand::moveSelection(step); },
         "moveSelection(by:)"},
    Rule{KeyClass::leftOrRight, notHeld, any, held, [](const Context& c) { return c.searchIsEmpty; },
         "search empty",
         [](int step, int, bool, const Context&) { return PanelKeyCommand::extendSelection(step); },
         "extendSelection(by:)"},
    Rule{KeyClass::leftOrRight, notHeld, held, notHeld, [](const Context& c) { return c.searchIsEmpty; },
         "search empty",
         [](int step, int, bool, const Context&) { return PanelKeyCommand::moveSelection(step); },
         "moveSelection(by:)"},
    // Alt or Shift with a search text: the search field moves its cursor or extends its selection.
    Rule{KeyClass::leftOrRight, any, any, any, nullptr, "search text present",
         [](int, int, bool, const Context&) { return just(Case::passThrough); }, "passThrough"},

    Rule{KeyClass::copyKey, held, any, notHeld, [](const Context& c) { return c.searchHasSelectedText; },
         "text selected in the search field",
         [](int, int, bool, const Context&) { return just(Case::passThrough); }, "passThrough"},
    // Only Alt decides here: the paste-as-plain-text setting is about pasting, not copying.
    Rule{KeyClass::copyKey, held, any, notHeld, nullptr, "otherwise",
         [](int, int, bool option, const Context&) { return PanelKeyCommand::copy(option); },
         "copy(plainText:), plain with Alt"},

    Rule{KeyClass::selectAllKey, held, any, any, [](const Context& c) { return c.searchIsEmpty; },
         "search empty", [](int, int, bool, const Context&) { return just(Case::selectAll); }, "selectAll"},
    Rule{KeyClass::selectAllKey, held, any, any, nullptr, "search text present",
         [](int, int, bool, const Context&) { return just(Case::passThrough); }, "passThrough"},

    Rule{KeyClass::comma, held, any, any, nullptr, "any",
         [](int, int, bool, const Context&) { return just(Case::openSettings); }, "openSettings"},
    Rule{KeyClass::comma, any, any, any, nullptr, "any",
         [](int, int, bool, const Context&) { return just(Case::passThrough); }, "passThrough"},

    Rule{KeyClass::tab, any, any, held, nullptr, "any",
         [](int, int, bool, const Context&) { return just(Case::previousPinboard); }, "previousPinboard"},
    Rule{KeyClass::tab, any, any, any, nullptr, "any",
         [](int, int, bool, const Context&) { return just(Case::nextPinboard); }, "nextPinboard"},

    Rule{KeyClass::space, notHeld, any, any, [](const Context& c) { return c.previewIsVisible; },
         "preview shown", [](int, int, bool, const Context&) { return just(Case::closePreview); },
         "closePreview"},
    Rule{KeyClass::space, notHeld, any, any,
         [](const Context& c) { return c.searchIsEmpty && c.hasSelection; },
         "search empty and an item selected",
         [](int, int, bool, const Context&) { return just(Case::togglePreview); }, "togglePreview"},
    Rule{KeyClass::space, notHeld, any, any, nullptr, "otherwise",
         [](int, int, bool, const Context&) { return just(Case::passThrough); }, "passThrough"},

    Rule{KeyClass::digit, held, any, any, nullptr, "any",
         [](int, int digit, bool option, const Context& c) {
             // Digits count from 1 and the index from 0: Ctrl+1 gives index 0 and Ctrl+9 index 8.
             return PanelKeyCommand::pasteShortcut(digit - 1, plainTextFlag(option, c));
         },
         "pasteShortcut(index:plainText:), index digit - 1, Alt inverts the setting"},

    Rule{KeyClass::anyKey, any, any, any, nullptr, "any",
         [](int, int, bool, const Context&) { return just(Case::passThrough); }, "passThrough"},
};

// Compares one modifier column of a row with the keyboard: notHeld rejects a press with that
// modifier down, while any accepts both states.
bool matches(PanelKeyCommand::Modifier wanted, bool isHeld)
{
    switch (wanted) {
    case PanelKeyCommand::Modifier::any:
        return true;
    case PanelKeyCommand::Modifier::held:
        return isHeld;
    case PanelKeyCommand::Modifier::notHeld:
        return !isHeld;
    }
    return false;
}

// Keeps a key that Qt could not name from equalling a layout key code that is itself 0 or
// Key_unknown; without this, such a press with Ctrl could count as copy or select all.
bool isKnownKey(int key)
{
    return key != 0 && key != Qt::Key_unknown;
}

// Finds the digit by where the key sits when the scan code is known, so the key with code 10 is
// digit 1 even in a layout that types another character there. The Qt key serves when the scan
// code is 0.
std::optional<int> digitOf(int key, bool keypad, quint32 nativeScanCode)
{
    if (keypad)
        return std::nullopt;
    for (const PanelKeyCommand::DigitKey& entry : digitKeyTable) {
        // One test or the other, not both: a known scan code outside 10 to 18 gives no digit, even
        // if the key is Qt::Key_1.
        if (nativeScanCode != 0 ? entry.positionKeyCode == nativeScanCode : entry.key == key)
            return entry.digit;
    }
    return std::nullopt;
}

// The key press as the rules see it: its class's step or digit, when the key belongs to the class.
struct KeyMatch {
    // False by default, so an empty KeyMatch means the key is not of the class.
    bool matches = false;
    int step = 0;
    int digit = 0;
};

// Tests the key itself; Ctrl, Alt and Shift have been compared before, in resolve(). The context
// is needed just for the two keys that depend on the keyboard layout.
KeyMatch matchKey(KeyClass keyClass, int key, bool keypad, quint32 nativeScanCode, const Context& context)
{
    switch (keyClass) {
    case KeyClass::returnOrEnter:
        return {key == Qt::Key_Return || key == Qt::Key_Enter};
    case KeyClass::backspace:
        return {key == Qt::Key_Backspace};
    case KeyClass::escape:
        return {key == Qt::Key_Escape};
    case KeyClass::leftOrRight:
        if (key == Qt::Key_Left)
            return {true, -1};
        if (key == Qt::Key_Right)
            return {true, +1};
        return {};
    case KeyClass::copyKey:
        // The key code comes with the context instead of being fixed to Qt::Key_C, so copy follows
        // the layout.
        return {isKnownKey(key) && key == context.copyKeyCode};
    case KeyClass::selectAllKey:
        return {isKnownKey(key) && key == context.selectAllKeyCode};
    case KeyClass::comma:
        return {key == Qt::Key_Comma && !keypad};
    case KeyClass::tab:
        // Qt reports Shift+Tab as Backtab; without it here, such a press would miss the row for
        // the previous pinboard.
        return {key == Qt::Key_Tab || key == Qt::Key_Backtab};
    case KeyClass::space:
        return {key == Qt::Key_Space};
    case KeyClass::digit:
        if (const std::optional<int> digit = digitOf(key, keypad, nativeScanCode))
            return {true, 0, *digit};
        return {};
    case KeyClass::anyKey:
        return {true};
    }
    return {};
}

} // namespace

PanelKeyCommand::PanelKeyCommand(Case kind)
    : m_kind(kind)
{
}

PanelKeyCommand PanelKeyCommand::moveSelection(int by)
{
    PanelKeyCommand command(Case::moveSelection);
    command.m_step = by;
    return command;
}

// Takes the same kind of step as moveSelection(); the rows choose this one for Shift with an arrow
// key while the search is empty.
PanelKeyCommand PanelKeyCommand::extendSelection(int by)
{
    PanelKeyCommand command(Case::extendSelection);
    command.m_step = by;
    return command;
}

PanelKeyCommand PanelKeyCommand::paste(bool plainText)
{
    PanelKeyCommand command(Case::paste);
    command.m_plainText = plainText;
    return command;
}

// The index counts from 0 and is not checked against the number of items here, so the code that
// runs the command has to cope with an index past the end.
PanelKeyCommand PanelKeyCommand::pasteShortcut(int index, bool plainText)
{
    PanelKeyCommand command(Case::pasteShortcut);
    command.m_index = index;
    command.m_plainText = plainText;
    return command;
}

PanelKeyCommand PanelKeyCommand::copy(bool plainText)
{
    PanelKeyCommand command(Case::copy);
    command.m_plainText = plainText;
    return command;
}

// Example, with no text being composed: Ctrl+Alt+3 with scan code 12 and the plain-text setting
// off passes by the rows for other keys, reaches the digit row, finds digit 3 and gives
// pasteShortcut(index: 2, plainText: true).
PanelKeyCommand PanelKeyCommand::resolve(Qt::Key key, Qt::KeyboardModifiers modifiers, const Context& context,
                                         quint32 nativeScanCode)
{
    // In the rules "command" stands for Ctrl and "option" for Alt.
    const bool command = modifiers.testFlag(Qt::ControlModifier);
    const bool option = modifiers.testFlag(Qt::AltModifier);
    // Shift+Tab arrives as Backtab; it is still Tab with Shift.
    const bool shift = modifiers.testFlag(Qt::ShiftModifier) || key == Qt::Key_Backtab;
    // Needed to tell the main-row comma and digits from their keypad twins; Return and keypad
    // Enter are treated alike.
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);

    for (const Rule& rule : rules) {
        if (!matches(rule.command, command) || !matches(rule.option, option) || !matches(rule.shift, shift))
            continue;
        const KeyMatch match = matchKey(rule.key, key, keypad, nativeScanCode, context);
        // A null condition means the row applies without one. A condition that fails sends the
        // press on to the next row, which is how Escape tries closing the preview, then collapsing
        // the selection, then hiding the panel, and at last clears the search.
        if (!match.matches || (rule.condition && !rule.condition(context)))
            continue;
        // The last row fits any key with any modifiers, so a press that no other row takes is
        // answered with passThrough.
        return rule.answer(match.step, match.digit, option, context);
    }
    return {};
}

// The span points at a constexpr array with static storage, so it stays valid for the whole run;
// the rows come in the order resolve() tries them.
std::span<const PanelKeyCommand::Rule> PanelKeyCommand::table()
{
    return rules;
}

std::span<const PanelKeyCommand::DigitKey> PanelKeyCommand::digitKeys()
{
    return digitKeyTable;
}

QString PanelKeyCommand::description() const
{
    // Indexed by the Case value, so the names must stand in the order of the enum.
    static constexpr std::array names{"moveSelection",
                                      "extendSelection",
                                      "paste",
                                      "pasteShortcut",
                                      "copy",
                                      "passThrough",
                                      "closePreview",
                                      "collapseSelection",
                                      "clearSearch",
                                      "hidePanel",
                                      "selectFirst",
                                      "selectLast",
                                      "selectAll",
                                      "deleteSelection",
                                      "togglePreview",
                                      "nextPinboard",
                                      "previousPinboard",
                                      "openSettings"};
    // Holds the count to the enum as long as openSettings is its last Case; two names in swapped
    // order would still pass.
    static_assert(names.size() == static_cast<size_t>(Case::openSettings) + 1);
    const QString name = QString::fromLatin1(names[static_cast<size_t>(m_kind)]);
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    // Commands with a value show it, as in "moveSelection(by: -1)" or "pasteShortcut(index: 2,
    // plainText: true)"; the rest are just the name.
    switch (m_kind) {
    case Case::moveSelection:
    case Case::extendSelection:
        return QStringLiteral("%1(by: %2)").arg(name).arg(m_step);
    case Case::paste:
    case Case::copy:
        return QStringLiteral("%1(plainText: %2)").arg(name, flag(m_plainText));
    case Case::pasteShortcut:
        return QStringLiteral("%1(index: %2, plainText: %3)").arg(name).arg(m_index).arg(flag(m_plainText));
    default:
        return name;
    }
}

// Names the row's key class in words. Copy and select all are described by their letter, as the
// key codes behind them come with a Context and are not part of the row.
QString PanelKeyCommand::Rule::keyText() const
{
    switch (key) {
    case KeyClass::returnOrEnter:
        return QStringLiteral("Return, keypad Enter");
    case KeyClass::backspace:
        return QStringLiteral("Backspace");
    case KeyClass::escape:
        return QStringLiteral("Escape");
    case KeyClass::leftOrRight:
        return QStringLiteral("Left / Right");
    case KeyClass::copyKey:
        return QStringLiteral("the layout's C");
    case KeyClass::selectAllKey:
        return QStringLiteral("the layout's A");
    case KeyClass::comma:
        return QStringLiteral("Comma");
    case KeyClass::tab:
        return QStringLiteral("Tab");
    case KeyClass::space:
        return QStringLiteral("Space");
    case KeyClass::digit:
        return QStringLiteral("1 to 9 (main row)");
    case KeyClass::anyKey:
        return QStringLiteral("any key");
    }
    return {};
}

// Joins the columns that demand something and leaves out those set to any: the copy rows give
// "Ctrl, no Shift", and a row with no demand gives "any".
QString PanelKeyCommand::Rule::modifiersText() const
{
    QStringList parts;
    const auto add = [&parts](Modifier modifier, const QString& name) {
        if (modifier == Modifier::held)
            parts.append(name);
        else if (modifier == Modifier::notHeld)
            parts.append(QStringLiteral("no ") + name);
    };
    add(command, QStringLiteral("Ctrl"));
    add(option, QStringLiteral("Alt"));
    add(shift, QStringLiteral("Shift"));
    return parts.isEmpty() ? QStringLiteral("any") : parts.join(QStringLiteral(", "));
}

} // namespace Pellorin
