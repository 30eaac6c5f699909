#pragma once

#include "Panel/CardMenu.h"
#include "Panel/PanelDialog.h"
#include "PellorinCore/ClipItem.h"
#include "Panel/PanelKeyCommand.h"

#include <QObject>

#include <chrono>
#include <functional>

namespace Pellorin {

class PanelActions;
class PanelViewModel;

// The one way the history panel's commands run, whichever way the user asks: a key, a card's menu, a
// double click or a screen reader's action. A command that acts on items, asked while a search is still on
// its way, waits for the search's results (at most resultsWait), so that it acts on what the user typed for
// and not on the cards still shown from before. GUI thread only.
class PanelCommands : public QObject {
    Q_OBJECT
public:
    // How long a command typed right after a search waits for the search's results at most.
    static constexpr std::chrono::milliseconds resultsWait{1000};

    // Whether the panel is still shown, asked when a command that waited for a search comes to run.
    using IsPanelVisible = std::function<bool()>;

    // `model` and `actions` outlive the commands. What the commands do to the panel itself they ask by the
    // signals below, which its controller connects.
    PanelCommands(PanelViewModel& model, PanelActions& actions, IsPanelVisible isPanelVisible,
                  QObject* parent = nullptr);
    ~PanelCommands() override;

    // A key command, resolved by the key table; answers whether the panel used the key. Any command that
    // fails is logged and hides the panel, so a failure never leaves the desktop without a keyboard.
    bool execute(const PanelKeyCommand& command);
    // The entry chosen in the menu of the card showing `item`.
    void choose(const CardMenu::Entry& entry, const ClipItem& item);
    // A double click on the card showing `item`: pastes it, with the selection it is part of.
    void doubleClick(const ClipItem& item);
    // A screen reader's Paste on the card showing `item`: what a double click does, leaving a pending
    // collapse of the selection alone.
    void paste(const ClipItem& item);

signals:
    // A card's menu asks for the name dialog, with its first text.
    void dialogRequested(const PanelDialog& dialog, const QString& text);
    // The panel is to go: before items are pasted or copied, after a command failed, or asked by a key.
    void hideRequested();
    void previewToggleRequested();
    void previewCloseRequested();

private:
    bool run(const PanelKeyCommand& command);
    void perform(const CardMenu::Entry& entry, const ClipItem& item);
    // Runs `command` now, or once the search under way has applied its results.
    void whenSettled(std::function<void()> command);
    void runGuarded(const std::function<void()>& command);
    // The panel hides before it hands items to be pasted or copied.
    void pasteItems(const QList<ClipItem>& items, std::optional<bool> plainText);
    void copyItems(const QList<ClipItem>& items, bool plainText);

    PanelViewModel& m_model;
    PanelActions& m_actions;
    IsPanelVisible m_isPanelVisible;
    quint64 m_generation = 0;
    QMetaObject::Connection m_waiting;
};

} // namespace Pellorin
