#pragma once

#include "PellorinCore/ClipItem.h"

#include <QList>
#include <QUuid>

#include <optional>

namespace Pellorin {

// What the history panel asks of the program around it: pasting and copying, the paste stack and the
// windows it opens. The composition root carries these to the services and the window manager; a test
// hands in a recorder and sees every action.
class PanelActions {
public:
    virtual ~PanelActions() = default;

    // Pastes the items in order into the application in front; without a flag, the plain-text default.
    virtual void paste(const QList<ClipItem>& items, std::optional<bool> plainText) = 0;
    virtual void copy(const QList<ClipItem>& items, bool plainText) = 0;
    // Starts the paste stack if it is not running and queues the items in order.
    virtual void addToPasteStack(const QList<ClipItem>& items) = 0;
    virtual void togglePasteStack() = 0;
    // The text editor: the item's text, or a new text (into the pinboard when given).
    virtual void editText(const std::optional<ClipItem>& item, const std::optional<QUuid>& pinboardID) = 0;
    virtual void showSettings() = 0;
};

} // namespace Pellorin
