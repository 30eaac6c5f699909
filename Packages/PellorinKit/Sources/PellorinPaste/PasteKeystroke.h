#pragma once

namespace Pellorin {

// The keystroke an application pastes the clipboard with.
enum class PasteKeystroke {
    controlV,
    // Terminal emulators: Control+V is the shell's "insert the next key literally" there. Shift+Insert
    // pastes in all of them, but from the primary selection in some (xterm), so the primary selection
    // must hold the same item.
    shiftInsert,
    // A terminal when the primary selection cannot be set: most terminals bind it, xterm does not.
    controlShiftV,
};

} // namespace Pellorin
