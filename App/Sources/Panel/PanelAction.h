#pragma once

#include <QString>
#include <QUuid>

#include <optional>
#include <string_view>

namespace Pellorin {

// One thing the history panel can be asked to do, whichever way the user asks: a key (the key table
// answers with one), an entry of a card's menu (each carries one), a double click, a button of the top bar
// or a screen reader's action on a card. PanelCommands carries every one out. Asked on a card, an action
// acts on that card with the selection it is part of; asked otherwise, on the selection. A plain value.
class PanelAction {
public:
    // The payload of each kind is noted.
    enum class Kind {
        passThrough,     // nothing: a key left to the focused control, a menu line that runs nothing
        select,          // the card alone
        moveSelection,   // step
        extendSelection, // step
        selectFirst,
        selectLast,
        selectAll,
        collapseSelection,
        paste,         // plainText; none: the paste-as-plain-text setting decides
        pasteShortcut, // index of the card, plainText
        copy,          // plainText
        addToPasteStack,
        togglePasteStack,
        togglePreview,
        closePreview,
        pinTo, // pinboardID
        newPinboard,
        rename,
        editText,
        newText, // pinboardID; none: the history
        deleteItems,
        removeFromPinboard,
        clearSearch,
        nextPinboard,
        previousPinboard,
        hidePanel,
        openSettings,
    };

    PanelAction() = default; // passThrough
    explicit PanelAction(Kind kind)
        : m_kind(kind)
    {
    }

    static PanelAction moveSelection(int by);
    static PanelAction extendSelection(int by);
    static PanelAction paste(std::optional<bool> plainText = std::nullopt);
    static PanelAction pasteShortcut(int index, bool plainText);
    static PanelAction copy(bool plainText);
    static PanelAction pinTo(const QUuid& pinboardID);
    static PanelAction newText(const std::optional<QUuid>& pinboardID);

    Kind kind() const { return m_kind; }
    int step() const { return m_step; }
    int index() const { return m_index; }
    std::optional<bool> plainText() const { return m_plainText; }
    const std::optional<QUuid>& pinboardID() const { return m_pinboardID; }

    // "moveSelection(by: -1)", "paste(plainText: true)", "hidePanel"
    QString description() const;

    static constexpr std::string_view name(Kind kind)
    {
        switch (kind) {
        case Kind::passThrough:
            return "passThrough";
        case Kind::select:
            return "select";
        case Kind::moveSelection:
            return "moveSelection";
        case Kind::extendSelection:
            return "extendSelection";
        case Kind::selectFirst:
            return "selectFirst";
        case Kind::selectLast:
            return "selectLast";
        case Kind::selectAll:
            return "selectAll";
        case Kind::collapseSelection:
            return "collapseSelection";
        case Kind::paste:
            return "paste";
        case Kind::pasteShortcut:
            return "pasteShortcut";
        case Kind::copy:
            return "copy";
        case Kind::addToPasteStack:
            return "addToPasteStack";
        case Kind::togglePasteStack:
            return "togglePasteStack";
        case Kind::togglePreview:
            return "togglePreview";
        case Kind::closePreview:
            return "closePreview";
        case Kind::pinTo:
            return "pinTo";
        case Kind::newPinboard:
            return "newPinboard";
        case Kind::rename:
            return "rename";
        case Kind::editText:
            return "editText";
        case Kind::newText:
            return "newText";
        case Kind::deleteItems:
            return "deleteItems";
        case Kind::removeFromPinboard:
            return "removeFromPinboard";
        case Kind::clearSearch:
            return "clearSearch";
        case Kind::nextPinboard:
            return "nextPinboard";
        case Kind::previousPinboard:
            return "previousPinboard";
        case Kind::hidePanel:
            return "hidePanel";
        case Kind::openSettings:
            return "openSettings";
        }
        return {};
    }

    bool operator==(const PanelAction&) const = default;

private:
    Kind m_kind = Kind::passThrough;
    int m_step = 0;                    // moveSelection, extendSelection
    int m_index = 0;                   // pasteShortcut
    std::optional<bool> m_plainText;   // paste, pasteShortcut, copy
    std::optional<QUuid> m_pinboardID; // pinTo, newText
};

} // namespace Pellorin
