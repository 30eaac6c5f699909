#include "Panel/PanelCommands.h"

#include "Panel/PanelActions.h"
#include "Panel/PanelViewModel.h"
#include "VelmorDiagnostics/Log.h"

#include <QTimer>

namespace Pellorin {

using Velmor::Log;

PanelCommands::PanelCommands(PanelViewModel& model, PanelActions& actions, IsPanelVisible isPanelVisible,
                             QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_actions(actions)
    , m_isPanelVisible(std::move(isPanelVisible))
{
}

PanelCommands::~PanelCommands() = default;

namespace {

// Whether the action waits for a search under way, so that it acts on what the user typed for: a paste or
// a copy takes the selection the search is about to change, and whatever is asked on a card takes that
// card with the selection it is part of. Selecting a card, and the rest asked without one, act on the
// panel as it is shown.
bool waitsForResults(PanelAction::Kind kind, bool onCard)
{
    using Kind = PanelAction::Kind;
    switch (kind) {
    case Kind::paste:
    case Kind::pasteShortcut:
    case Kind::copy:
        return true;
    case Kind::select:
        return false;
    default:
        return onCard;
    }
}

} // namespace

bool PanelCommands::perform(const PanelAction& action, const std::optional<ClipItem>& card)
{
    if (!waitsForResults(action.kind(), card.has_value()))
        return run(action, card);
    whenSettled([this, action, card] { run(action, card); });
    return true;
}

void PanelCommands::whenSettled(std::function<void()> command)
{
    if (!m_model.isAwaitingResults()) {
        runGuarded(command);
        return;
    }
    // Typed and chose at once: the command acts on what the search finds. A later command replaces one
    // still waiting.
    if (m_waiting)
        QObject::disconnect(m_waiting);
    const quint64 generation = ++m_generation;
    const auto settled = [this, command = std::move(command), generation] {
        if (generation != m_generation)
            return;
        ++m_generation;
        QObject::disconnect(m_waiting);
        if (m_isPanelVisible && !m_isPanelVisible())
            return;
        runGuarded(command);
    };
    m_waiting = connect(&m_model, &PanelViewModel::resultsApplied, this, settled);
    // A store that never answers must not swallow the command.
    QTimer::singleShot(resultsWait, this, settled);
    m_model.searchNow();
}

void PanelCommands::runGuarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& error) {
        // A menu's or a mouse's command fails as a key's does: told, and the panel out of the way.
        Log::error(QStringLiteral("Panel: command failed: ") + Log::describe(error));
        emit hideRequested();
    }
}

void PanelCommands::pasteItems(const QList<ClipItem>& items, std::optional<bool> plainText)
{
    // Out of the way first: the keystroke that follows goes to the application in front.
    emit hideRequested();
    m_actions.paste(items, plainText);
}

void PanelCommands::copyItems(const QList<ClipItem>& items, bool plainText)
{
    emit hideRequested();
    m_actions.copy(items, plainText);
}

bool PanelCommands::run(const PanelAction& action, const std::optional<ClipItem>& card)
{
    using Kind = PanelAction::Kind;
    PanelViewModel& vm = m_model;
    // The items are taken when the action runs, from the selection as it is then.
    const auto items = [&] { return card ? vm.targets(*card) : vm.selectedItems(); };
    const auto item = [&] { return card ? card : vm.selectedItem(); };
    switch (action.kind()) {
    case Kind::passThrough:
        return false;
    case Kind::select:
        if (card)
            vm.setSelectedID(card->id);
        return true;
    case Kind::moveSelection:
        vm.moveSelection(action.step());
        return true;
    case Kind::extendSelection:
        vm.extendSelection(action.step());
        return true;
    case Kind::selectFirst:
        vm.selectFirst();
        return true;
    case Kind::selectLast:
        vm.selectLast();
        return true;
    case Kind::selectAll:
        vm.selectAll();
        return true;
    case Kind::collapseSelection:
        vm.collapseSelection();
        return true;
    case Kind::paste:
        pasteItems(items(), action.plainText());
        return true;
    case Kind::pasteShortcut:
        if (const auto shortcut = vm.item(action.index()))
            pasteItems({*shortcut}, action.plainText());
        return true;
    case Kind::copy:
        if (const QList<ClipItem> copied = items(); !copied.isEmpty())
            copyItems(copied, action.plainText().value_or(false));
        return true;
    case Kind::addToPasteStack:
        m_actions.addToPasteStack(items());
        return true;
    case Kind::togglePasteStack:
        m_actions.togglePasteStack();
        return true;
    case Kind::togglePreview:
        if (card)
            vm.setSelectedID(card->id);
        emit previewToggleRequested();
        return true;
    case Kind::closePreview:
        emit previewCloseRequested();
        return true;
    case Kind::pinTo: {
        const QList<ClipItem> pinned = items();
        for (const Pinboard& pinboard : vm.pinboards()) {
            if (pinboard.id == action.pinboardID())
                vm.pin(pinned, pinboard);
        }
        return true;
    }
    case Kind::newPinboard:
        emit dialogRequested(PanelDialog::newPinboard(items()), QString());
        return true;
    case Kind::rename:
        if (const std::optional<ClipItem> renamed = item())
            emit dialogRequested(PanelDialog::renameItem(*renamed), renamed->title.value_or(QString()));
        return true;
    case Kind::editText:
        if (const std::optional<ClipItem> edited = item()) {
            emit hideRequested();
            m_actions.editText(edited, std::nullopt);
        }
        return true;
    case Kind::newText:
        emit hideRequested();
        m_actions.editText(std::nullopt, action.pinboardID());
        return true;
    case Kind::deleteItems:
        vm.requestDelete(items());
        return true;
    case Kind::removeFromPinboard:
        vm.deleteItems(items());
        return true;
    case Kind::clearSearch:
        vm.setSearchText(QString());
        return true;
    case Kind::nextPinboard:
        vm.cyclePinboard(true);
        return true;
    case Kind::previousPinboard:
        vm.cyclePinboard(false);
        return true;
    case Kind::hidePanel:
        emit hideRequested();
        return true;
    case Kind::openSettings:
        emit hideRequested();
        m_actions.showSettings();
        return true;
    }
    return false;
}

} // namespace Pellorin
