/*
 * Builds the set of callbacks and pointers through which the paste stack reaches the root model.
 * The callbacks look up most services when they run, through a guarded pointer to the model, while
 * the key tap, keyboard access, layout, pasteboard and permission services are taken once, when
 * the environment is built.
 */
#include "Composition/PasteStackWiring.h"

#include "Model/AppModel.h"

#include "Support/AppSettings.h"
#include "PellorinPaste/KeystrokeSender.h"
#include "Platform/Pasteboard/Pasteboard.h"
#include "Services/PasteService.h"
#include "Model/Presenter.h"
#include "Stack/StackPanel.h"
#include "VelmorSystem/SystemPermission.h"

#include <QPointer>

namespace Pellorin {

PasteStack::Environment PasteStackWiring::environment(AppModel& app)
{
    using Velmor::SystemPermission;
    namespace Permissions = Velmor::SystemPermissions;
    // Becomes null when the model is destroyed, which callbacks that outlive it test before use.
    QPointer<AppModel> model(&app);

    PasteStack::Environment environment;
    environment.loadItem = [model](const QUuid& id) -> std::optional<ClipItem> {
        return model ? model->store().item(id) : std::nullopt;
    };
    environment.writeToPasteboard = [model](const QList<ClipItem>& items, bool plainText, bool markUsed,
                                            bool onlyIfUpToDate, std::function<void(bool)> done) {
        // The caller still gets its answer, a failure, so it is not left waiting for a completion.
        if (!model)
            return done(false);
        // Each head is the primary selection too, which is what a terminal's Shift+Insert pastes (xterm's
        // only paste key): the user's paste there takes the head as Ctrl+V does elsewhere.
        model->pasting().writeToPasteboard(items, plainText, markUsed, onlyIfUpToDate,
                                           [model, done = std::move(done)](bool written) {
                                               // The model is tested again because it may have gone
                                               // between the start of the write and its completion.
                                               if (written && model)
                                                   model->pasteboard().offerWrittenAsPrimary();
                                               // Runs on success and failure alike, even without
                                               // the model; after a successful write the primary
                                               // selection has already been offered by then.
                                               done(written);
                                           });
    };
    environment.keyTap = app.keyEventTap();
    environment.keyAccess = app.keyboardAccess();
    environment.keyboardLayout = &app.keyboardLayout();
    environment.pasteboard = &app.pasteboard();
    Platform::PermissionServices* permissions = &app.permissionServices();
    environment.isInputMonitoringGranted = [permissions] {
        return Permissions::isGranted(*permissions, SystemPermission::inputMonitoring);
    };
    // The result callback is empty, so the stack learns the outcome by asking
    // isInputMonitoringGranted again.
    environment.requestInputMonitoring = [model, permissions] {
        if (model)
            Permissions::request(*permissions, SystemPermission::inputMonitoring, model, [](bool) {});
    };
    environment.requestOrOpenInputMonitoringSettings = [model, permissions] {
        if (model)
            Permissions::requestOrOpenSettings(*permissions, SystemPermission::inputMonitoring, model, [] {});
    };
    // Only an exact granted status counts; any other status reads as false.
    environment.isPostEventsGranted = [permissions] {
        return Permissions::status(*permissions, SystemPermission::postEvents) ==
               Velmor::PermissionStatus::granted;
    };
    // The poster, layout, workspace and pasteboard are fetched from the model at each paste.
    environment.sendPaste = [model] {
        if (model)
            KeystrokeSender::sendPasteToFront(model->keyEventPoster(), model->keyboardLayout(),
                                              *model->workspace(), model->pasteboard());
    };
    // The second argument is dropped, as the hint takes only text.
    environment.toast = [model](const QString& text, const QString&) {
        if (model)
            model->showHint(text);
    };
    environment.report = [model](const QString& operation, const std::exception& error) {
        if (model)
            model->report(operation, error);
    };
    // Read from the settings at each call, so a changed setting applies the next time the stack
    // asks; false once the model has gone.
    environment.hideDuringScreenSharing = [model] {
        return model && model->settings().hideDuringScreenSharing();
    };
    // Gives null once the model has gone, so the result needs a test before use.
    environment.makePanel = [model](PasteStack& stack) -> std::unique_ptr<StackPanel> {
        return model ? model->presenter().makeStackPanel(stack) : nullptr;
    };
    return environment;
}

} // namespace Pellorin
