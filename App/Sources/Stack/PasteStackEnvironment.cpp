/*
 * Wires the paste stack to the running application through a set of callbacks and shared objects
 * for loading clips, writing the pasteboard, asking for permissions, showing messages and building
 * the panel. Callbacks that need the AppModel hold it through a QPointer, so after the model is
 * destroyed they do nothing or return an empty answer. The key tap and key access can be handed
 * in; otherwise the X11 ones are created.
 */
#include "Stack/PasteStack.h"

#include "AppModel.h"
#include "AppSettings.h"
#include "PellorinPaste/KeystrokeSender.h"
#include "Platform/Keyboard/X11KeyboardEventAccess.h"
#include "Platform/Keyboard/X11RecordKeyEventTap.h"
#include "Services/PasteService.h"
#include "Stack/StackPanelController.h"
#include "VelmorSystem/SystemPermission.h"

#include <QPointer>

namespace Pellorin {

PasteStack::Environment
PasteStack::systemEnvironment(AppModel& app, std::shared_ptr<Platform::KeyEventTap> keyTap,
                              std::shared_ptr<Platform::KeyboardEventAccess> keyAccess)
{
    using Velmor::SystemPermission;
    namespace Permissions = Velmor::SystemPermissions;
    QPointer<AppModel> model(&app);

    Environment environment;
    environment.loadItem = [model](const QUuid& id) -> std::optional<ClipItem> {
        return model ? model->store().item(id) : std::nullopt;
    };
    environment.writeToPasteboard = [model](const QList<ClipItem>& items, bool plainText, bool markUsed,
                                            bool onlyIfUpToDate, std::function<void(bool)> done) {
        // done is still called, with false, so a caller waiting for the write is not left hanging.
        if (!model)
            return done(false);
        model->pasting().writeToPasteboard(items, plainText, markUsed, onlyIfUpToDate, std::move(done));
    };
    environment.keyTap = keyTap ? std::move(keyTap) : std::make_shared<Platform::X11RecordKeyEventTap>();
    environment.keyAccess =
        keyAccess ? std::move(keyAccess) : std::make_shared<Platform::X11KeyboardEventAccess>();
    // A plain pointer, unlike the guarded callbacks, so the pasteboard must outlive every use of
    // the environment.
    environment.pasteboard = &app.pasteboard();
    environment.isInputMonitoringGranted = [] {
        return Permissions::isGranted(SystemPermission::inputMonitoring);
    };
    environment.requestInputMonitoring = [model] {
        // The answer is ignored here; isInputMonitoringGranted has to be asked for the outcome.
        if (model)
            Permissions::request(SystemPermission::inputMonitoring, model, [](bool) {});
    };
    environment.requestOrOpenInputMonitoringSettings = [model] {
        if (model)
            Permissions::requestOrOpenSettings(SystemPermission::inputMonitoring, model, [] {});
    };
    environment.isPostEventsGranted = [] {
        return Permissions::status(SystemPermission::postEvents) == Velmor::PermissionStatus::granted;
    };
    environment.sendPaste = [] { KeystrokeSender::sendPaste(); };
    environment.toast = [model](const QString& text, const QString&) {
        if (model)
            model->showHint(text);
    };
    environment.report = [model](const QString& operation, const std::exception& error) {
        if (model)
            model->report(operation, error);
    };
    environment.hideDuringScreenSharing = [model] {
        return model && model->settings().hideDuringScreenSharing();
    };
    environment.makePanel = [model](PasteStack& stack) {
        // The setting is read each time the controller asks, so a change made after the panel was
        // built still counts.
        return std::make_unique<StackPanelController>(
            stack, [model] { return model && model->settings().hideDuringScreenSharing(); });
    };
    return environment;
}

} // namespace Pellorin
