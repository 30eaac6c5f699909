#pragma once

namespace Pellorin {

// The paste stack's window, as the stack drives it: the stack knows when it should show, follow the
// queue's length and go, not how it is drawn. The composition root makes it (StackPanelController).
class StackPanel {
public:
    virtual ~StackPanel() = default;

    virtual void show() = 0;
    // The queue changed: the panel fits its height to it.
    virtual void updateFrame() = 0;
    virtual void orderOut() = 0;
};

} // namespace Pellorin
