#include "Support/AppShortcuts.h"

namespace Pellorin {

const QString AppShortcuts::togglePanel = QStringLiteral("togglePanel");
const QString AppShortcuts::togglePasteStack = QStringLiteral("togglePasteStack");

QKeySequence AppShortcuts::defaultSequence(const QString& name)
{
    // Ctrl+Shift+V is the terminals' paste key, so the panel takes Ctrl+Alt+V.
    if (name == togglePanel)
        return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V);
    if (name == togglePasteStack)
        return QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_C);
    return {};
}

} // namespace Pellorin
