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

bool PanelCommands::execute(const PanelKeyCommand& command)
{
    using Case = PanelKeyCommand::Case;
    const bool actsOnItems = command.kind() == Case::paste || command.kind() == Case::pasteShortcut ||
                             command.kind() == Case::copy;
    if (!actsOnItems)
        return run(command);
    whenSettled([this, command] { run(command); });
    return true;
}

void PanelCommands::choose(const CardMenu::Entry& entry, const ClipItem& item)
{
    whenSettled([this, entry, item] { perform(entry, item); });
}

void PanelCommands::doubleClick(const ClipItem& item)
{
    m_model.cancelPendingCollapse();
    paste(item);
}

void PanelCommands::paste(const ClipItem& item)
{
    whenSettled([this, item] { pasteItems(m_model.targets(item), std::nullopt); });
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

bool PanelCommands::run(const PanelKeyCommand& command)
{
    using Case = PanelKeyCommand::Case;
    PanelViewModel& vm = m_model;
    switch (command.kind()) {
    case Case::moveSelection:
        vm.moveSelection(command.step());
        return true;
    case Case::extendSelection:
        vm.extendSelection(command.step());
        return true;
    case Case::paste:
        pasteItems(vm.selectedItems(), command.plainText());
        return true;
    case Case::pasteShortcut:
        if (const auto item = vm.item(command.index()))
            pasteItems({*item}, command.plainText());
        return true;
    case Case::copy: {
        const QList<ClipItem> items = vm.selectedItems();
        if (!items.isEmpty())
            copyItems(items, command.plainText());
        return true;
    }
    case Case::passThrough:
        return false;
    case Case::closePreview:
        emit previewCloseRequested();
        return true;
    case Case::collapseSelection:
        vm.collapseSelection();
        return true;
    case Case::clearSearch:
        vm.setSearchText(QString());
        return true;
    case Case::hidePanel:
        emit hideRequested();
        return true;
    case Case::selectFirst:
        vm.selectFirst();
        return true;
    case Case::selectLast:
        vm.selectLast();
        return true;
    case Case::selectAll:
        vm.selectAll();
        return true;
    case Case::deleteSelection:
        vm.requestDelete(vm.selectedItems());
        return true;
    case Case::togglePreview:
        emit previewToggleRequested();
        return true;
    case Case::nextPinboard:
        vm.cyclePinboard(true);
        return true;
    case Case::previousPinboard:
        vm.cyclePinboard(false);
        return true;
    case Case::openSettings:
        emit hideRequested();
        m_actions.showSettings();
        return true;
    }
    return false;
}

void PanelCommands::perform(const CardMenu::Entry& entry, const ClipItem& item)
{
    // The targets are taken when the entry runs, from the selection as it is then.
    const QList<ClipItem> targets = m_model.targets(item);
    using Action = CardMenu::Action;
    switch (entry.action) {
    case Action::none:
        break;
    case Action::paste:
        pasteItems(targets, std::nullopt);
        break;
    case Action::pasteAsPlainText:
        pasteItems(targets, true);
        break;
    case Action::copy:
        copyItems(targets, false);
        break;
    case Action::addToPasteStack:
        m_actions.addToPasteStack(targets);
        break;
    case Action::preview:
        m_model.setSelectedID(item.id);
        emit previewToggleRequested();
        break;
    case Action::pinTo:
        for (const Pinboard& pinboard : m_model.pinboards()) {
            if (pinboard.id == entry.pinboardID)
                m_model.pin(targets, pinboard);
        }
        break;
    case Action::newPinboard:
        emit dialogRequested(PanelDialog::newPinboard(targets), QString());
        break;
    case Action::rename:
        emit dialogRequested(PanelDialog::renameItem(item), item.title.value_or(QString()));
        break;
    case Action::editText:
        emit hideRequested();
        m_actions.editText(item, std::nullopt);
        break;
    case Action::deleteItems:
        m_model.requestDelete(targets);
        break;
    case Action::removeFromPinboard:
        m_model.deleteItems(targets);
        break;
    }
}

} // namespace Pellorin
