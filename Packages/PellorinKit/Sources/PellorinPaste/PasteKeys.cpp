#include "PellorinPaste/PasteKeys.h"

#include "Platform/Workspace/RunningApplication.h"

namespace Pellorin::PasteKeys {

namespace {

// Terminal emulators: Ctrl+V is the shell's "insert the next key literally"; Shift+Insert pastes in all
// of them, from the primary selection in some (xterm), and most bind Ctrl+Shift+V, xterm does not.
const Row terminals{
    QStringLiteral("terminal emulators"), {}, PasteKeystroke::shiftInsert, PasteKeystroke::controlShiftV};

bool matches(const Row& row, const Platform::RunningApplication& application)
{
    for (const QString& name : row.names) {
        for (const std::optional<QString>& mark :
             {application.bundleIdentifier, application.windowClass, application.windowInstance}) {
            if (mark && mark->compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

const QList<Row>& table()
{
    // Emacs yanks the clipboard on Shift+Insert; gvim inserts the primary selection, which holds the same
    // item whenever it could be set. Without it gvim would paste an older selection, still better than
    // swallowing the next key typed.
    static const QList<Row> rows{
        {QStringLiteral("Emacs"),
         {QStringLiteral("emacs"), QStringLiteral("emacs-gtk"), QStringLiteral("emacs-lucid"),
          QStringLiteral("emacs-motif"), QStringLiteral("emacsclient"), QStringLiteral("org.gnu.emacs"),
          QStringLiteral("xemacs")},
         PasteKeystroke::shiftInsert,
         PasteKeystroke::shiftInsert},
        {QStringLiteral("gvim"),
         {QStringLiteral("gvim"), QStringLiteral("org.vim.vim"), QStringLiteral("vim-gtk3")},
         PasteKeystroke::shiftInsert,
         PasteKeystroke::shiftInsert},
    };
    return rows;
}

PasteKeystroke keystrokeFor(const Platform::RunningApplication& application, bool primaryIsSet)
{
    const Row* row = application.isTerminalEmulator ? &terminals : nullptr;
    for (const Row& candidate : table()) {
        if (!row && matches(candidate, application))
            row = &candidate;
    }
    if (!row)
        return PasteKeystroke::controlV;
    return primaryIsSet ? row->keystroke : row->withoutPrimary;
}

} // namespace Pellorin::PasteKeys
