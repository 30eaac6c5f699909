#pragma once

#include "Panel/PanelActions.h"

namespace Pellorin {

class AppModel;
class AppShell;

// The history panel's actions carried to the services of the root model and to the windows of the shell.
class AppPanelActions final : public PanelActions {
public:
    // Both outlive the actions.
    AppPanelActions(AppModel& model, AppShell& shell);

    void paste(const QList<ClipItem>& items, std::optional<bool> plainText) override;
    void copy(const QList<ClipItem>& items, bool plainText) override;
    void addToPasteStack(const QList<ClipItem>& items) override;
    void togglePasteStack() override;
    void editText(const std::optional<ClipItem>& item, const std::optional<QUuid>& pinboardID) override;
    void showSettings() override;

private:
    AppModel& m_model;
    AppShell& m_shell;
};

} // namespace Pellorin
