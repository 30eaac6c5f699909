/*
 * Gives the error reporter a callback that describes the application's state as a map of strings.
 * The callback reads the model anew at each call, so a report shows the settings and permissions
 * of that moment. Values are flags, case names and numbers; for the preview folders only their
 * count is given.
 */
#include "Model/ErrorReports.h"

#include "Model/AppModel.h"
#include "Support/AppSettings.h"
#include "PellorinCapture/PasteboardAccess.h"
#include "Services/CaptureService.h"
#include "VelmorSystem/SystemPermission.h"

#include <QPointer>

namespace Pellorin {

namespace {

QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Spelled out case by case, so the reported words don't depend on the enum's numeric values. A
// value outside the enum gives a null string.
QString caseName(RetentionPeriod period)
{
    switch (period) {
    case RetentionPeriod::day:
        return QStringLiteral("day");
    case RetentionPeriod::week:
        return QStringLiteral("week");
    case RetentionPeriod::month:
        return QStringLiteral("month");
    case RetentionPeriod::threeMonths:
        return QStringLiteral("threeMonths");
    case RetentionPeriod::year:
        return QStringLiteral("year");
    case RetentionPeriod::forever_:
        return QStringLiteral("forever");
    }
    return {};
}

QString caseName(PasteboardAccess::Status status)
{
    switch (status) {
    case PasteboardAccess::Status::allowed:
        return QStringLiteral("allowed");
    case PasteboardAccess::Status::denied:
        return QStringLiteral("denied");
    case PasteboardAccess::Status::askEachTime:
        return QStringLiteral("askEachTime");
    case PasteboardAccess::Status::notDetermined:
        return QStringLiteral("notDetermined");
    }
    return {};
}

} // namespace

void ErrorReports::configure(AppModel& model)
{
    // The callback can outlive the model. QPointer turns null once the model is destroyed, and the
    // answer is then an empty map.
    QPointer<AppModel> weak(&model);
    Velmor::ErrorReporter::setAppState([weak]() -> Velmor::ErrorReporter::StringMap {
        if (!weak)
            return {};
        return state(*weak);
    });
}

// Takes the model non-const because isPasteStackActive() makes the paste stack if nothing has used
// it yet.
Velmor::ErrorReporter::StringMap ErrorReports::state(AppModel& model)
{
    using Velmor::PermissionStatus;
    using Velmor::SystemPermission;
    const AppSettings& settings = model.settings();
    // storageAvailable tells whether history reaches the disk: once storageError() holds a text,
    // the store is in memory and the value is "false". A permission counts as "true" only when
    // granted; every other status gives "false".
    return {
        {QStringLiteral("storageAvailable"), text(!model.storageError().has_value())},
        {QStringLiteral("paused"), text(model.capture().isPaused())},
        {QStringLiteral("pasteStackActive"), text(model.isPasteStackActive())},
        {QStringLiteral("onboardingFinished"), text(settings.hasCompletedOnboarding())},
        {QStringLiteral("canSimulateKeys"), text(true)},
        {QStringLiteral("postEventsGranted"),
         text(model.permissionStatus(SystemPermission::postEvents) == PermissionStatus::granted)},
        {QStringLiteral("inputMonitoringGranted"),
         text(model.permissionStatus(SystemPermission::inputMonitoring) == PermissionStatus::granted)},
        {QStringLiteral("pasteboardAccess"), caseName(model.pasteboardAccessStatus())},
        {QStringLiteral("pastePlainText"), text(settings.pastePlainTextByDefault())},
        {QStringLiteral("retention"), caseName(settings.retention())},
        {QStringLiteral("maxItems"), QString::number(settings.maxItems())},
        {QStringLiteral("maxStorageMB"), QString::number(settings.maxStorageMB())},
        {QStringLiteral("hideDuringScreenSharing"), text(settings.hideDuringScreenSharing())},
        {QStringLiteral("previewFolders"), QString::number(model.previewFolderCount())},
    };
}

} // namespace Pellorin
