#pragma once

#include <memory>

namespace Pellorin {

class PasteStack;
class StackPanel;

// The surfaces above the core, as the core and the settings panes ask for them: the history panel, the
// paste stack's panel and the welcome tour. The composition root implements it over the panel and the window
// manager, which the core cannot see; until one is set the root model asks a stand-in that shows nothing, so
// the core runs alone in its tests.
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
    // The paste stack's panel, made when the stack first shows; none: the stack runs without one.
    virtual std::unique_ptr<StackPanel> makeStackPanel(PasteStack& stack) = 0;
};

} // namespace Pellorin
