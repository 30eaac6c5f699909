#pragma once

#include "Panel/PanelAction.h"

#include <QString>
#include <Qt>

#include <span>

namespace Pellorin {

// What a key press means to the history panel: the action it asks for. The panel describes its state in
// a Context, asks resolve() and hands the answer to its commands; passThrough leaves the key to the
// focused control (usually the search field), every other answer swallows the key. The meaning comes from
// one table of rules (table()), tried in order, so the panel and the settings can show the same table they
// act on.
//
// Modifiers: Ctrl is the panel's command key, Alt its option key, Shift is Shift; Meta, Caps Lock and
// the rest are not inputs. resolve() is pure and may run on any thread.
namespace PanelKeys {

// The panel's state at the moment of the key press.
struct Context {
    bool searchIsEmpty = true;
    bool searchHasSelectedText = false;
    bool isComposingText = false;
    bool previewIsVisible = false;
    bool hasMultiSelection = false;
    bool hasSelection = false;
    bool pastePlainTextByDefault = false;
    // The Qt keys that type "c" and "a" in the current layout; only these two keys follow the layout.
    int copyKeyCode = Qt::Key_C;
    int selectAllKeyCode = Qt::Key_A;

    bool operator==(const Context&) const = default;
};

// One of the nine digit keys of the main row. The X key code is the key's position; it decides when
// the caller knows it, so Ctrl+Shift+1 and a layout whose top row types other characters still
// reach the digits. Without it the Qt key decides. The keypad and the 0 key are not digit keys.
struct DigitKey {
    Qt::Key key;
    quint32 positionKeyCode;
    int digit;
};

enum class KeyClass {
    returnOrEnter, // Return and keypad Enter
    backspace,
    escape,
    leftOrRight,  // Left gives step -1, Right +1
    copyKey,      // Context::copyKeyCode
    selectAllKey, // Context::selectAllKeyCode
    comma,        // main keyboard only
    tab,          // Shift+Tab arrives as Backtab
    space,
    digit, // digitKeys()
    anyKey,
};

enum class Modifier { any, held, notHeld };

// One row: the first row whose key, modifiers and condition all match gives the answer.
struct Rule {
    KeyClass key;
    Modifier command;
    Modifier option;
    Modifier shift;
    bool (*condition)(const Context&); // null: any context
    const char* conditionText;
    PanelAction (*answer)(int step, int digit, bool option, const Context&);
    const char* answerText;

    // For display: "Return, keypad Enter", "Ctrl, no Shift", ...
    QString keyText() const;
    QString modifiersText() const;
};

PanelAction resolve(Qt::Key key, Qt::KeyboardModifiers modifiers, const Context& context,
                    quint32 nativeScanCode = 0);

std::span<const Rule> table();
std::span<const DigitKey> digitKeys();

} // namespace PanelKeys

} // namespace Pellorin
