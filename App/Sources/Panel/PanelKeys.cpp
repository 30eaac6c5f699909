/*
 * Maps a key press in the panel to a PanelAction by trying a table of rules from top to bottom. A
 * row fits when its three modifier columns, its key class and its optional condition on the
 * Context all agree; its answer function then builds the action from the step, the digit and the
 * state of Alt. General rows stand below the special ones of the same key, so moving a row can
 * change what a key does. PanelKeyCommand has a separate table with the same conditions, and a
 * change made here does not reach it.
 */
#include "Panel/PanelKeys.h"

#include <QStringList>

#include <array>
#include <optional>

namespace Pellorin {

namespace {

using Kind = PanelAction::Kind;
using Context = PanelKeys::Context;
using KeyClass = PanelKeys::KeyClass;
using Rule = PanelKeys::Rule;
// A row takes three of these, in the order Ctrl, Alt, Shift, so "held, any, notHeld" in the copy
// rows asks for Ctrl, leaves Alt open and rules out Shift.
constexpr auto any = PanelKeys::Modifier::any;
constexpr auto held = PanelKeys::Modifier::held;
constexpr auto notHeld = PanelKeys::Modifier::notHeld;

// X key codes of the main-row digits 1 to 9: the same under the evdev and the older AT key maps.
constexpr std::array<PanelKeys::DigitKey, 9> digitKeyTable{{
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

// Serves the kinds that carry no value; paste, copy, pasteShortcut and the two selection steps use
// their own PanelAction factories.
PanelAction just(Kind kind)
{
    return PanelAction(kind);
}

// Alt inverts the paste-as-plain-text setting.
bool plainTextFlag(bool option, const Context& context)
{
    // Comparing with != acts as an exclusive or: setting on and Alt held gives false, setting off
    // and Alt held gives true.
    return option != context.pastePlainTextByDefault;
}

// The rows in the order they are tried. Rows that would only say "not this one" are left out: such a
// key press goes on to the later rows, ending at the last row, which passes every key through.
constexpr std::array rules{
    Rule{KeyClass::anyKey, any, any, any, [](const Context& c) { return c.isComposingText; },
         "an input method is composing",
         [](int, int, bool, const Context&) { return just(Kind::passThrough); }, "passThrough"},

    Rule{KeyClass::returnOrEnter, any, any, any, [](const Context& c) { return c.hasSelection; },
         "an item is selected",
         [](int, int, bool option, const Context& c) { return PanelAction::paste(plainTextFlag(option, c)); },
         "paste(plainText:), Alt inverts the setting"},
    Rule{KeyClass::returnOrEnter, any, any, any, nullptr, "nothing selected",
         [](int, int, bool, const Context&) { return just(Kind::passThrough); }, "passThrough"},

    Rule{KeyClass::backspace, held, any, any, [](const Context& c) { return c.searchIsEmpty; },
         "search empty", [](int, int, bool, const Context&) { return just(Kind::deleteItems); },
         "deleteItems"},
    Rule{KeyClass::backspace, any, any, any, nullptr, "otherwise",
         [](int, int, bool, const Context&) { return just(Kind::passThrough); }, "passThrough"},

    Rule{KeyClass::escape, any, any, any, [](const Context& c) { return c.previewIsVisible; },
         "preview shown", [](int, int, bool, const Context&) { return just(Kind::closePreview); },
         "closePreview"},
    Rule{KeyClass::escape, any, any, any, [](const Context& c) { return c.hasMultiSelection; },
         "several items selected",
         [](int, int, bool, const Context&) { return just(Kind::collapseSelection); }, "collapseSelection"},
    Rule{KeyClass::escape, any, any, any, [](const Context& c) { return c.searchIsEmpty; }, "search empty",
         [](int, int, bool, const Context&) { return just(Kind::hidePanel); }, "hidePanel"},
    Rule{KeyClass::escape, any, any, any, nullptr, "search text present",
         [](int, int, bool, const Context&) { return just(Kind::clearSearch); }, "clearSearch"},

    Rule{KeyClass::leftOrRight, held, any, any, nullptr, "any",
         [](int step, int, bool, const Context&) {
             // Left has step -1 and gives selectFirst, Right has +1 and gives selectLast. This row
             // has to stand above the last Left / Right row, which would take the Ctrl presses
             // too.
             return just(step < 0 ? Kind::selectFirst : Kind::selectLast);
         },
         "selectFirst / selectLast"},
    Rule{KeyClass::leftOrRight, notHeld, notHeld, notHeld, nullptr, "any",
         [](int step, int, bool, const Context&) { return PanelAction::moveSelection(step); },
         "moveSelection(by:)"},
    Rule{KeyClass::leftOrRight, notHeld, any, held, [](const Context& c) { return c.searchIsEmpty; },
         "search empty",
         [](int step, int, bool, const Context&) { return PanelAction::extendSelection(step); },
         "extendSelection(by:)"},
    Rule{KeyClass::leftOrRight, notHeld, held, notHeld, [](const Context& c) { return c.searchIsEmpty; },
         "search empty", [](int step, int, bool, const Context&) { return PanelAction::moveSelection(step); },
         "moveSelection(by:)"},
    // Alt or Shift with a search text: the search field moves its cursor or extends its selection.
    Rule{KeyClass::leftOrRight, any, any, any, nullptr, "search text present",
         [](int, int, bool, const Context&) { return just(Kind::passThrough); }, "passThrough"},

    Rule{KeyClass::copyKey, held, any, notHeld, [](const Context& c) { return c.searchHasSelectedText; },
         "text selected in the search field",
         [](int, int, bool, const Context&) { return just(Kind::passThrough); }, "passThrough"},
    // Only Alt decides here: the paste-as-plain-text setting is about pasting, not copying.
    Rule{KeyClass::copyKey, held, any, notHeld, nullptr, "otherwise",
         [](int, int, bool option, const Context&) { return PanelAction::copy(option); },
         "copy(plainText:), plain with Alt"},

    Rule{KeyClass::selectAllKey, held, any, any, [](const Context& c) { return c.searchIsEmpty; },
         "search empty", [](int, int, bool, const Context&) { return just(Kind::selectAll); }, "selectAll"},
    Rule{KeyClass::selectAllKey, held, any, any, nullptr, "search text present",
         [](int, int, bool, const Context&) { return just(Kind::passThrough); }, "passThrough"},

    Rule{KeyClass::comma, held, any, any, nullptr, "any",
         [](int, int, bool, const Context&) { return just(Kind::openSettings); }, "openSettings"},
    Rule{KeyClass::comma, any, any, any, nullptr, "any",
         [](int, int, bool, const Context&) { return just(Kind::passThrough); }, "passThrough"},

    Rule{KeyClass::tab, any, any, held, nullptr, "any",
         [](int, int, bool, const Context&) { return just(Kind::previousPinboard); }, "previousPinboard"},
    Rule{KeyClass::tab, any, any, any, nullptr, "any",
         [](int, int, bool, const Context&) { return just(Kind::nextPinboard); }, "nextPinboard"},

    Rule{KeyClass::space, notHeld, any, any, [](const Context& c) { return c.previewIsVisible; },
         "preview shown", [](int, int, bool, const Context&) { return just(Kind::closePreview); },
         "closePreview"},
    Rule{KeyClass::space, notHeld, any, any,
         [](const Context& c) { return c.searchIsEmpty && c.hasSelection; },
         "search empty and an item selected",
         [](int, int, bool, const Context&) { return just(Kind::togglePreview); }, "togglePreview"},
    Rule{KeyClass::space, notHeld, any, any, nullptr, "otherwise",
         [](int, int, bool, const Context&) { return just(Kind::passThrough); }, "passThrough"},

    Rule{KeyClass::digit, held, any, any, nullptr, "any",
         [](int, int digit, bool option, const Context& c) {
             // The keys start at 1 and the index at 0, so Ctrl+4 asks for index 3.
             return PanelAction::pasteShortcut(digit - 1, plainTextFlag(option, c));
         },
         "pasteShortcut(index:plainText:), index digit - 1, Alt inverts the setting"},

    Rule{KeyClass::anyKey, any, any, any, nullptr, "any",
         [](int, int, bool, const Context&) { return just(Kind::passThrough); }, "passThrough"},
};

// Answers for one modifier at a time; a row stays in play when all three answers are true.
bool matches(PanelKeys::Modifier wanted, bool isHeld)
{
    switch (wanted) {
    case PanelKeys::Modifier::any:
        return true;
    case PanelKeys::Modifier::held:
        return isHeld;
    case PanelKeys::Modifier::notHeld:
        return !isHeld;
    }
    return false;
}

// Zero and Key_unknown name no key. Were they let through, an unrecognised press could equal a
// copy or select-all code that is unset in the same way.
bool isKnownKey(int key)
{
    return key != 0 && key != Qt::Key_unknown;
}

// The scan code tells the key's place, the Qt key what the layout types there. With a code at hand
// the place decides, so the shortcuts also work in layouts where the digits need Shift; a code of
// 0 leaves the Qt key to decide.
std::optional<int> digitOf(int key, bool keypad, quint32 nativeScanCode)
{
    if (keypad)
        return std::nullopt;
    for (const PanelKeys::DigitKey& entry : digitKeyTable) {
        // Code 14 gives 5 whatever the Qt key is, and code 0 with Qt::Key_5 gives 5 as well; code
        // 9 gives nothing, even with Qt::Key_5.
        if (nativeScanCode != 0 ? entry.positionKeyCode == nativeScanCode : entry.key == key)
            return entry.digit;
    }
    return std::nullopt;
}

// The key press as the rules see it: its class's step or digit, when the key belongs to the class.
struct KeyMatch {
    // Stays false in the empty KeyMatch that is returned for a key outside the class.
    bool matches = false;
    int step = 0;
    int digit = 0;
};

// Turns the key into the numbers that the row's answer may need. The one modifier looked at here
// is the keypad flag, which the comma and the digits use.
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
        // Compared with the code the context brings, so copy moves with the letter from layout to
        // layout.
        return {isKnownKey(key) && key == context.copyKeyCode};
    case KeyClass::selectAllKey:
        return {isKnownKey(key) && key == context.selectAllKeyCode};
    case KeyClass::comma:
        // A comma from the keypad is refused, so it ends at the last row and passes through, even
        // with Ctrl.
        return {key == Qt::Key_Comma && !keypad};
    case KeyClass::tab:
        // Both forms count as Tab; the Shift column of the rows then picks the direction through
        // the pinboards.
        return {key == Qt::Key_Tab || key == Qt::Key_Backtab};
    case KeyClass::space:
        return {key == Qt::Key_Space};
    case KeyClass::digit:
        // The digit travels as 1 to 9; the row's answer turns it into an index.
        if (const std::optional<int> digit = digitOf(key, keypad, nativeScanCode))
            return {true, 0, *digit};
        return {};
    case KeyClass::anyKey:
        return {true};
    }
    return {};
}

} // namespace

// The result depends on the arguments alone. Example: Escape with no preview, one item selected
// and text in the search fails the conditions for the preview, for several items and for an empty
// search, and ends as clearSearch.
PanelAction PanelKeys::resolve(Qt::Key key, Qt::KeyboardModifiers modifiers, const Context& context,
                               quint32 nativeScanCode)
{
    // The rules call Ctrl "command" and Alt "option".
    const bool command = modifiers.testFlag(Qt::ControlModifier);
    const bool option = modifiers.testFlag(Qt::AltModifier);
    // Shift+Tab arrives as Backtab; it is still Tab with Shift.
    const bool shift = modifiers.testFlag(Qt::ShiftModifier) || key == Qt::Key_Backtab;
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);

    for (const Rule& rule : rules) {
        if (!matches(rule.command, command) || !matches(rule.option, option) || !matches(rule.shift, shift))
            continue;
        const KeyMatch match = matchKey(rule.key, key, keypad, nativeScanCode, context);
        // The pointer is null in rows without a condition, so it must be tested before the call. A
        // failed condition is no final answer: the search goes on with the next row.
        if (!match.matches || (rule.condition && !rule.condition(context)))
            continue;
        return rule.answer(match.step, match.digit, option, context);
    }
    return {};
}

// The rows have static storage, so the span may be kept; a reader sees them in the order in which
// they are tried.
std::span<const PanelKeys::Rule> PanelKeys::table()
{
    return rules;
}

std::span<const PanelKeys::DigitKey> PanelKeys::digitKeys()
{
    return digitKeyTable;
}

// The switch has no default, which lets a compiler warn when a new KeyClass has no text yet.
QString PanelKeys::Rule::keyText() const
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

// A modifier set to any is not mentioned, while one set to notHeld appears with "no" before it:
// the row for a bare arrow key reads "no Ctrl, no Alt, no Shift".
QString PanelKeys::Rule::modifiersText() const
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
    // The last row demands no modifier state, so its list is empty and it reads "any".
    return parts.isEmpty() ? QStringLiteral("any") : parts.join(QStringLiteral(", "));
}

} // namespace Pellorin
