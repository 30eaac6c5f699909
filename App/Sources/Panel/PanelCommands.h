#pragma once

#include "Panel/PanelAction.h"
#include "Panel/PanelDialog.h"
#include "PellorinCore/ClipItem.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace Pellorin {

class PanelActions;
class PanelViewModel;

// The one way the history panel's actions run, whichever way the user asks: a key, a card's menu, a
// double click, a button of the top bar or a screen reader's action. An action that acts on items, asked
// while a search is still on its way, waits for the search's results (at most resultsWait), so that it
// acts on what the user typed for and not on the cards still shown from before. GUI thread only.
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

    // Carries out `action`, on `card` with the selection it is part of when one is given (a card's menu,
    // a double click, a screen reader), else on the selection; answers whether the panel used it
    // (passThrough leaves a key to the focused control). An action that may wait for a search is logged
    // when it fails and hides the panel, as the key handling does for the others, so a failure never
    // leaves the desktop without a keyboard.
    bool perform(const PanelAction& action, const std::optional<ClipItem>& card = std::nullopt);

signals:
    // A card's menu asks for the name dialog, with its first text.
    void dialogRequested(const PanelDialog& dialog, const QString& text);
    // The panel is to go: before items are pasted or copied, after a command failed, or asked by a key.
    void hideRequested();
    void previewToggleRequested();
    void previewCloseRequested();

private:
    bool run(const PanelAction& action, const std::optional<ClipItem>& card);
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
