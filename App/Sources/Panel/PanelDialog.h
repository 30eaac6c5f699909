#pragma once

#include "PellorinCore/ClipItem.h"
#include "PellorinCore/Pinboard.h"

#include <QList>
#include <QString>

#include <variant>

namespace Pellorin {

// The panel's name dialogs: rename an item, name a new pinboard (that receives some items, or none),
// rename a pinboard.
struct PanelDialog {
    struct RenameItem {
        ClipItem item;
        bool operator==(const RenameItem&) const = default;
    };
    struct NewPinboard {
        QList<ClipItem> adding;
        bool operator==(const NewPinboard&) const = default;
    };
    struct RenamePinboard {
        Pinboard pinboard;
        bool operator==(const RenamePinboard&) const = default;
    };

    std::variant<RenameItem, NewPinboard, RenamePinboard> kind;

    static PanelDialog renameItem(const ClipItem& item) { return {RenameItem{item}}; }
    static PanelDialog newPinboard(const QList<ClipItem>& adding = {}) { return {NewPinboard{adding}}; }
    static PanelDialog renamePinboard(const Pinboard& pinboard) { return {RenamePinboard{pinboard}}; }

    // The identity: "rename-<item id>", "new-<the items' ids one after another>", "pinboard-<id>", with
    // identifiers in upper-case text form.
    QString id() const;
    // "Rename Item", "New Pinboard" or "Rename Pinboard".
    QString title() const;

    bool operator==(const PanelDialog&) const = default;
};

} // namespace Pellorin
