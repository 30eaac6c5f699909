#pragma once

#include "PellorinPaste/PasteKeystroke.h"

#include <QList>
#include <QString>

namespace Platform {
struct RunningApplication;
}

namespace Pellorin::PasteKeys {

// One row of the paste-key table: the programs it names, the keystroke they paste with, and the one to
// send when the primary selection could not be set to the pasted item.
struct Row {
    QString program;      // what the README's table calls it
    QList<QString> names; // desktop-file ids and window classes, compared without regard to case
    PasteKeystroke keystroke;
    PasteKeystroke withoutPrimary;
};

// The programs that paste with another keystroke than Ctrl+V, where Ctrl+V means something else there
// (Emacs scrolls, Vim in insert mode takes the next key literally). Terminal emulators are known by
// their desktop file's category instead of a name.
const QList<Row>& table();

// The keystroke the program pastes with, given whether the primary selection holds the item too
// (Shift+Insert pastes from there in xterm and gvim).
PasteKeystroke keystrokeFor(const Platform::RunningApplication& application, bool primaryIsSet);

} // namespace Pellorin::PasteKeys
