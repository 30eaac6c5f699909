/*
 * Forwards what the user does in the history panel: clip and stack actions go to the model, the
 * editor and settings to the shell's windows. It keeps only the two references and looks up the
 * service at each call, so constructing it creates no window.
 */
#include "Composition/AppPanelActions.h"

#include "Composition/AppShell.h"
#include "Model/AppModel.h"
#include "Services/PasteService.h"
#include "Stack/PasteStack.h"
#include "Windows/WindowManager.h"

namespace Pellorin {

AppPanelActions::AppPanelActions(AppModel& model, AppShell& shell)
    : m_model(model)
    , m_shell(shell)
{
}

void AppPanelActions::paste(const QList<ClipItem>& items, std::optional<bool> plainText)
{
    // An empty `plainText` is passed on as it is; the choice is left to the paste service.
    m_model.pasting().paste(items, plainText);
}

void AppPanelActions::copy(const QList<ClipItem>& items, bool plainText)
{
    m_model.pasting().copy(items, plainText);
}

void AppPanelActions::addToPasteStack(const QList<ClipItem>& items)
{
    PasteStack& stack = m_model.stack();
    // Started before the first add, and also when `items` is empty. Items are added in list order,
    // by id.
    stack.start();
    for (const ClipItem& item : items)
        stack.add(item.id);
}

void AppPanelActions::togglePasteStack()
{
    m_model.togglePasteStack();
}

void AppPanelActions::editText(const std::optional<ClipItem>& item, const std::optional<QUuid>& pinboardID)
{
    m_shell.windows().showTextEditor(item, pinboardID, true);
}

void AppPanelActions::showSettings()
{
    m_shell.windows().showSettings();
}

} // namespace Pellorin
