#pragma once

namespace Pellorin {

// The surfaces above the core, as the core and the settings panes ask for them: the history panel and the
// welcome tour. The composition root implements it over the panel and the window manager, which the core
// cannot see; until one is set the root model asks a stand-in that shows nothing, so the core runs alone
// in its tests.
class Presenter {
public:
    virtual ~Presenter() = default;

    virtual void togglePanel() = 0;
    // Nothing to hide before the panel was ever made.
    virtual void hidePanel() = 0;
    virtual bool isPanelVisible() const = 0;
    // What the panel keeps painted and decoded while hidden; nothing before the panel was ever made.
    virtual void releasePanelCaches() = 0;
    // restart: from the first page; takeFocus: in front with the keyboard.
    virtual void showOnboarding(bool restart, bool takeFocus) = 0;
};

} // namespace Pellorin
