/*
 * Tells whether the system grants a permission and leads the user through getting it. Status
 * queries go straight to the passed services, while the fact that a permission was ever asked for
 * is kept as a flag in the user defaults. requestOrOpenSettings weighs both and either finishes,
 * asks through request or opens the settings page. Callbacks are posted to an event loop by
 * onMainThread rather than run inside the call that took them.
 */
#include "VelmorSystem/SystemPermission.h"

#include "VelmorDiagnostics/Log.h"
#include "VelmorSystem/UserDefaults.h"

#include "Platform/Permissions/PermissionServices.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace Velmor::SystemPermissions {

namespace {
using Platform::PermissionServices;

struct Row {
    SystemPermission permission;
    const char* raw;
    const char* title;
};

// The order must match the enum, because row() uses the enum value as the index: microphone is 3
// and has to stay at rows[3]. The raw names also end up in stored keys, so renaming one loses its
// asked flag.
constexpr std::array<Row, 6> rows{{
    {SystemPermission::accessibility, "accessibility", QT_TRANSLATE_NOOP("VelmorSystem", "Accessibility")},
    // What the two keyboard permissions let a program do on X11, where they are server extensions.
    {SystemPermission::postEvents, "postEvents", QT_TRANSLATE_NOOP("VelmorSystem", "Send Keystrokes")},
    {SystemPermission::inputMonitoring, "inputMonitoring",
     QT_TRANSLATE_NOOP("VelmorSystem", "See Key Presses")},
    {SystemPermission::microphone, "microphone", QT_TRANSLATE_NOOP("VelmorSystem", "Microphone")},
    {SystemPermission::screenRecording, "screenRecording",
     QT_TRANSLATE_NOOP("VelmorSystem", "Screen Recording")},
    {SystemPermission::speechRecognition, "speechRecognition",
     QT_TRANSLATE_NOOP("VelmorSystem", "Speech Recognition")},
}};

const Row& row(SystemPermission permission)
{
    return rows[static_cast<size_t>(permission)];
}

// For these two the answer comes later through a callback, so the code neither asks for them in
// passing nor waits out the settings delay.
bool asksWithDialog(SystemPermission permission)
{
    return permission == SystemPermission::microphone || permission == SystemPermission::speechRecognition;
}

// Every value other than authorized and notDetermined counts as denied.
PermissionStatus fromAuthorization(int value)
{
    if (value == PermissionServices::authorized)
        return PermissionStatus::granted;
    if (value == PermissionServices::notDetermined)
        return PermissionStatus::notDetermined;
    return PermissionStatus::denied;
}

// A yes-or-no query can't tell "refused" from "never asked": both come out as denied. That is why
// callers also look at wasRequested().
PermissionStatus fromYesNo(bool yes)
{
    return yes ? PermissionStatus::granted : PermissionStatus::denied;
}

// Sets the asked flag and makes the system request without waiting for the user. The two permissions
// that ask in a dialog of their own are not requested here: they answer their current state.
bool requestWithoutWaiting(PermissionServices& services, SystemPermission permission)
{
    // The flag is set before the system call, so openSettings() won't make a second request for
    // the same permission.
    markRequested(permission);
    switch (permission) {
    case SystemPermission::accessibility:
        return services.requestAccessibilityTrust();
    case SystemPermission::postEvents:
        return services.requestPostEventAccess();
    case SystemPermission::inputMonitoring:
        return services.requestListenEventAccess();
    case SystemPermission::screenRecording:
        return services.requestScreenCaptureAccess();
    case SystemPermission::microphone:
    case SystemPermission::speechRecognition:
        return status(services, permission) == PermissionStatus::granted;
    }
    return false;
}

// Runs `work` on the GUI thread while `context` lives; the system's answers may arrive on any thread.
void onMainThread(const QPointer<QObject>& context, std::function<void()> work)
{
    // A null context falls back to the application object. With neither there is no event loop to
    // post to, and the work is dropped.
    QObject* target = context ? context.data() : QCoreApplication::instance();
    if (!target)
        return;
    // Queued even when already on the right thread, so the work starts from the event loop and not
    // in the middle of the caller.
    QMetaObject::invokeMethod(
        target,
        [context, hadContext = !context.isNull(), work = std::move(work)] {
            if (hadContext && !context)
                return;
            work();
        },
        Qt::QueuedConnection);
}
} // namespace

QString rawValue(SystemPermission permission)
{
    return QString::fromLatin1(row(permission).raw);
}

// The match is exact and case-sensitive: "microphone" is found, "Microphone" gives nullopt.
std::optional<SystemPermission> fromRawValue(const QString& raw)
{
    for (const Row& candidate : rows) {
        if (raw == QLatin1String(candidate.raw))
            return candidate.permission;
    }
    return std::nullopt;
}

QString title(SystemPermission permission)
{
    // The table holds the untranslated text marked for the translation tools; the lookup happens
    // on each call, so a translator installed later takes effect. The context must stay
    // "VelmorSystem" as in the table.
    return QCoreApplication::translate("VelmorSystem", row(permission).title);
}

QString requestedKey(SystemPermission permission)
{
    return QStringLiteral("velmorkit.permission.requested.") + rawValue(permission);
}

// Four permissions have yes-or-no queries and answer granted or denied; microphone and speech
// recognition can also answer notDetermined.
PermissionStatus status(PermissionServices& services, SystemPermission permission)
{
    switch (permission) {
    case SystemPermission::accessibility:
        return fromYesNo(services.accessibilityTrusted());
    case SystemPermission::postEvents:
        return fromYesNo(services.postEventAccess());
    case SystemPermission::inputMonitoring:
        return fromYesNo(services.listenEventAccess());
    case SystemPermission::screenRecording:
        return fromYesNo(services.screenCaptureAccess());
    case SystemPermission::microphone:
        return fromAuthorization(services.microphoneAuthorization());
    case SystemPermission::speechRecognition:
        return fromAuthorization(services.speechRecognitionAuthorization());
    }
    return PermissionStatus::denied;
}

bool isGranted(PermissionServices& services, SystemPermission permission)
{
    return status(services, permission) == PermissionStatus::granted;
}

bool wasRequested(SystemPermission permission)
{
    return UserDefaults::boolForKey(requestedKey(permission));
}

void markRequested(SystemPermission permission)
{
    UserDefaults::setBool(true, requestedKey(permission));
}

// Speech recognition and microphone answer through the service's callback; the other four answer
// at once with the state right after the request, which may still be false while the user decides.
// Both ways end in onMainThread.
void request(PermissionServices& services, SystemPermission permission, QObject* context,
             std::function<void(bool granted)> done)
{
    markRequested(permission);
    Log::info(QStringLiteral("Разрешение «") + id(permission) + QStringLiteral("»: запрос"));
    const QPointer<QObject> guard(context);
    if (permission == SystemPermission::speechRecognition) {
        // The callback keeps its own copies of the guard and `done`, as it can run long after this
        // function has returned. Only authorized becomes true.
        services.requestSpeechRecognitionAuthorization([guard, done](int answer) {
            onMainThread(guard, [done, answer] { done(answer == PermissionServices::authorized); });
        });
        return;
    }
    if (permission == SystemPermission::microphone) {
        services.requestMicrophoneAccess(
            [guard, done](bool granted) { onMainThread(guard, [done, granted] { done(granted); }); });
        return;
    }
    const bool granted = requestWithoutWaiting(services, permission);
    onMainThread(guard, [done, granted] { done(granted); });
}

void openSettings(PermissionServices& services, SystemPermission permission)
{
    // The system request is made just once per permission, and only for those without a dialog of
    // their own. A permission that is granted or was asked for before goes straight to the page.
    if (status(services, permission) != PermissionStatus::granted && !wasRequested(permission) &&
        !asksWithDialog(permission))
        requestWithoutWaiting(services, permission);
    Log::info(QStringLiteral("Разрешение «") + id(permission) +
              QStringLiteral("»: открываю Системные настройки"));
    services.openSettingsPage(rawValue(permission));
}

// Example: accessibility is denied and was never asked for. request() sets the flag and answers
// false, the timer waits 1500 ms, and if the state is still not granted the settings page opens,
// then `done` runs. On a second call the flag is set, so the page opens at once.
void requestOrOpenSettings(PermissionServices& services, SystemPermission permission, QObject* context,
                           std::function<void()> done, std::chrono::milliseconds delay)
{
    const QPointer<QObject> guard(context);
    const PermissionStatus current = status(services, permission);
    if (current == PermissionStatus::granted) {
        onMainThread(guard, done);
        return;
    }
    // A denial without the flag still goes to request() below, since for yes-or-no permissions it
    // may only mean that nobody asked yet.
    if (current == PermissionStatus::denied && wasRequested(permission)) {
        openSettings(services, permission);
        onMainThread(guard, done);
        return;
    }
    request(services, permission, context,
            [services = &services, permission, guard, done, delay](bool granted) {
                // After a dialog the user has just answered, so a refusal is final here and the
                // settings page stays closed.
                if (granted || asksWithDialog(permission)) {
                    done();
                    return;
                }
                QObject* timerContext = guard ? guard.data() : QCoreApplication::instance();
                // The state is read again after the delay because the earlier answer came before
                // the user could react. The timer is bound to its context object and doesn't fire
                // once that object is destroyed.
                QTimer::singleShot(delay, Qt::PreciseTimer, timerContext, [services, permission, done] {
                    if (status(*services, permission) != PermissionStatus::granted)
                        openSettings(*services, permission);
                    done();
                });
            });
}

} // namespace Velmor::SystemPermissions
