#pragma once

#include <QKeySequence>
#include <QString>

namespace Pellorin {

// The program's two global shortcuts, by the names the settings store them under, and their defaults.
// The panel forwards them while it holds the keyboard, so the core and the views share one list.
struct AppShortcuts {
    static const QString togglePanel;
    static const QString togglePasteStack;

    // The combination a shortcut has until the user records another; none for an unknown name.
    static QKeySequence defaultSequence(const QString& name);
};

} // namespace Pellorin
