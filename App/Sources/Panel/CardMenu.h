#pragma once

#include "Panel/PanelAction.h"
#include "PellorinCore/ClipItem.h"
#include "PellorinCore/Pinboard.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

namespace Pellorin {

// A card's context menu, worked out as data from the card and the panel's state when it opens, then
// built into a menu. Each entry carries the panel action it asks for; carrying it out belongs to whoever
// shows the menu.
namespace CardMenu {

struct Entry {
    enum class Type { header, action, divider, submenu };
    Type type = Type::action;
    PanelAction action; // what an action entry asks of the panel
    QString text;
    // The key that does the same from the keyboard, shown beside the text; empty when there is none.
    QString keyText;
    bool destructive = false;
    bool checked = false;
    QList<Entry> children; // for the submenu
};

struct Context {
    ClipItem item;
    QList<QUuid> selectedIDs;
    QList<Pinboard> pinboards;
    QSet<QUuid> pinnedBoards;                // the pinboards the card's item is pinned to
    std::optional<QUuid> selectedPinboardID; // the open pinboard, none for the history
    // Return pastes as plain text and Alt+Return with formatting when this is set.
    bool pastePlainTextByDefault = false;
};

// The number of items the menu acts on: the selection's when the card is one of several selected.
int count(const QList<QUuid>& selectedIDs, const QUuid& itemID);
QList<Entry> entries(const Context& context);
// A menu of the entries; `choose` runs with the chosen entry. Each action's key stands in the
// menu's key column.
QMenu* build(const QList<Entry>& entries, std::function<void(const Entry&)> choose, QWidget* parent);

} // namespace CardMenu

} // namespace Pellorin
