/*
 * Binds the wanted shortcuts in a chain of asynchronous steps. The constructor probes the portal,
 * setShortcut and removeShortcut change m_wanted, and scheduleBind starts a bind from the event
 * loop. The bind closes the old session and asks for a new one; requestAnswered takes the
 * Response, sessionCreated sends the names, and shortcutsBound sorts out the answer. m_step tells
 * which request is under way, so that two do not overlap, and m_changed remembers a change made
 * meanwhile. Names that fail leave m_wanted through refuse, which tells the listeners.
 */
#include "Platform/Linux/GlobalShortcuts/XdgPortalGlobalShortcuts.h"

#include "Platform/Linux/GlobalShortcuts/PortalShortcut.h"
#include "Platform/Keyboard/KeySymbols.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QTimer>

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace Platform {

namespace {

const QString desktopPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString desktopPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString portalRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString portalSession = QStringLiteral("org.freedesktop.portal.Session");

// A portal started on demand may take a while to answer its first call.
constexpr int portalProbeTimeoutMs = 10000;

// Request responses (org.freedesktop.portal.Request::Response).
constexpr uint responseSuccess = 0;
constexpr uint responseCancelled = 1;

// A dictionary or a path as the portal sent it: Qt hands over some types as they are, others still
// marshalled.
QVariantMap portalMap(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const auto argument = value.value<QDBusArgument>();
        // The cast expects exactly this signature; anything else counts as an empty map, and
        // callers then find their keys absent.
        if (argument.currentSignature() != QStringLiteral("a{sv}"))
            return {};
        return qdbus_cast<QVariantMap>(argument);
    }
    return value.toMap();
}

QString portalObjectPath(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (value.metaType() == QMetaType::fromType<QString>())
        return value.toString(); // the session handle comes as a string
    return {};
}

} // namespace

QString XdgPortalGlobalShortcuts::triggerFor(QKeyCombination combination)
{
    const std::optional<uint32_t> keysym = KeySymbols::forQtKey(combination.key());
    char name[64];
    // xkb_keysym_get_name gives -1 for an invalid keysym. The empty result makes setShortcut turn
    // the key down.
    if (!keysym || xkb_keysym_get_name(*keysym, name, sizeof name) <= 0)
        return {};
    QStringList parts;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    // The modifiers go out in this fixed order whatever order they were given in: Meta+Shift with
    // a key named F5 gives "SHIFT+LOGO+F5".
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    parts << QString::fromLatin1(name);
    return parts.join(u'+');
}

XdgPortalGlobalShortcuts::XdgPortalGlobalShortcuts(QDBusConnection bus, QHash<QString, QString> descriptions,
                                                   QObject* parent)
    : GlobalShortcuts(parent)
    , m_bus(std::move(bus))
    , m_descriptions(std::move(descriptions))
{
    // Must come before the first bind, which puts a list of these types into a D-Bus message.
    PortalShortcut::registerTypes();
    if (!m_bus.isConnected()) {
        // No probe reply will come, so probing ends here; the reason set next makes setShortcut
        // answer false.
        m_probing = false;
        m_unavailable =
            QStringLiteral("there is no D-Bus session bus to reach the desktop's shortcut portal");
        return;
    }
    // Connected once for the object's life, not per session; shortcutActivated compares the
    // session handle instead.
    m_bus.connect(desktopPortal, desktopPortalPath, portalShortcuts, QStringLiteral("Activated"), this,
                  SLOT(shortcutActivated(QDBusMessage)));
    QDBusMessage get = QDBusMessage::createMethodCall(desktopPortal, desktopPortalPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    // Only whether this read fails matters: an error means there is no usable portal, and the
    // version itself is not looked at.
    get << portalShortcuts << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get, portalProbeTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        probed(call->reply());
    });
}

XdgPortalGlobalShortcuts::~XdgPortalGlobalShortcuts()
{
    // The bus connection can outlive this object, so the portal would not learn from a disconnect
    // that the session is over.
    closeSession();
}

void XdgPortalGlobalShortcuts::probed(const QDBusMessage& reply)
{
    m_probing = false;
    if (reply.type() == QDBusMessage::ErrorMessage) {
        m_unavailable =
            QStringLiteral("the desktop offers no GlobalShortcuts portal (%1)").arg(reply.errorName());
        // m_unavailable is already set, so a listener that reacts to `unbound` by setting the
        // shortcut again gets false.
        refuse(m_wanted.keys(), m_unavailable);
        return;
    }
    // Names set during the probe were only stored, as scheduleBind returns early then; their bind
    // starts here.
    if (!m_wanted.isEmpty())
        scheduleBind();
}

bool XdgPortalGlobalShortcuts::setShortcut(const QString& name, const QKeySequence& sequence)
{
    if (sequence.isEmpty()) {
        removeShortcut(name);
        return true;
    }
    if (!m_unavailable.isEmpty() || triggerFor(sequence[0]).isEmpty())
        return false;
    // Only the first combination of a sequence is kept: "Ctrl+K, Ctrl+C" is stored, compared and
    // bound as Ctrl+K.
    const QKeySequence first(sequence[0]);
    for (auto it = m_wanted.cbegin(); it != m_wanted.cend(); ++it) {
        if (it.key() != name && it.value() == first)
            return false;
    }
    // An unknown name gives an empty sequence, which never equals `first`. Setting the same
    // combination again costs no new session.
    if (m_wanted.value(name) == first)
        return true;
    m_wanted.insert(name, first);
    scheduleBind();
    return true;
}

void XdgPortalGlobalShortcuts::removeShortcut(const QString& name)
{
    if (m_wanted.remove(name))
        scheduleBind();
}

QKeySequence XdgPortalGlobalShortcuts::shortcut(const QString& name) const
{
    return m_wanted.value(name);
}

// The names set in one go (the program's start sets them one by one) are bound in one session.
void XdgPortalGlobalShortcuts::scheduleBind()
{
    // Nothing is lost by returning: probed() calls again after the probe, and a bind already
    // scheduled reads the set when it runs.
    if (m_probing || !m_unavailable.isEmpty() || m_bindScheduled)
        return;
    // The running request is left to finish; its answer or its error looks at m_changed and
    // schedules the next bind.
    if (m_step != Step::none) {
        m_changed = true;
        return;
    }
    m_bindScheduled = true;
    // Fires once control is back in the event loop, so three setShortcut calls in a row lead to
    // one bind.
    QTimer::singleShot(0, this, [this] {
        m_bindScheduled = false;
        bind();
    });
}

void XdgPortalGlobalShortcuts::bind()
{
    if (m_step != Step::none) {
        m_changed = true;
        return;
    }
    m_changed = false;
    // Comes before the empty check, so that removing the last shortcut also ends its session at
    // the portal.
    closeSession();
    if (m_wanted.isEmpty())
        return;
    request(Step::createSession, QStringLiteral("CreateSession"), {},
            {{QStringLiteral("session_handle_token"), nextToken()}});
}

void XdgPortalGlobalShortcuts::closeSession()
{
    if (m_session.isEmpty())
        return;
    // Stops listening first, so that our own Close is not taken for the desktop ending the
    // session.
    m_bus.disconnect(desktopPortal, m_session, portalSession, QStringLiteral("Closed"), this,
                     SLOT(sessionClosed(QDBusMessage)));
    m_bus.send(
        QDBusMessage::createMethodCall(desktopPortal, m_session, portalSession, QStringLiteral("Close")));
    m_session.clear();
    m_bound.clear();
}

void XdgPortalGlobalShortcuts::request(Step step, const QString& method, const QVariantList& arguments,
                                       QVariantMap options)
{
    // Separate from the session token, which bind() drew before this call: if that one ended in 1,
    // this one ends in 2.
    const QString token = nextToken();
    options.insert(QStringLiteral("handle_token"), token);
    // The portal's documented request path: our unique name without the colon, dots made underscores.
    const QString sender = m_bus.baseService().mid(1).replace(u'.', u'_');
    // With the unique name ":1.42" the path ends in /request/1_42/ and the token.
    waitOn(QStringLiteral("%1/request/%2/%3").arg(desktopPortalPath, sender, token));
    QDBusMessage call =
        QDBusMessage::createMethodCall(desktopPortal, desktopPortalPath, portalShortcuts, method);
    call.setArguments(QVariantList(arguments) << options);
    m_step = step;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, step](QDBusPendingCallWatcher* pending) {
                pending->deleteLater();
                const QDBusMessage reply = pending->reply();
                // The Response may have come first and moved the chain on. Without this check, a
                // late CreateSession reply could replace the path that the bind request now waits
                // on.
                if (m_step != step)
                    return;
                if (reply.type() == QDBusMessage::ErrorMessage) {
                    waitOn({});
                    m_step = Step::none;
                    // A failed bind concerns the names sent with it, so one added since stays
                    // wanted for the next bind; a failed CreateSession concerns the whole set.
                    refuse(step == Step::bindShortcuts ? m_binding : m_wanted.keys(),
                           QStringLiteral("the shortcut portal refused the call (%1: %2)")
                               .arg(reply.errorName(), reply.errorMessage()));
                    m_binding.clear();
                    if (m_changed)
                        scheduleBind();
                    return;
                }
                // A portal older than handle_token makes a request path of its own.
                const QString handle = portalObjectPath(reply.arguments().value(0));
                if (!handle.isEmpty() && handle != m_requestPath)
                    waitOn(handle);
            });
}

void XdgPortalGlobalShortcuts::waitOn(const QString& requestPath)
{
    // At most one request path is listened to at a time; an empty path just stops the listening.
    if (!m_requestPath.isEmpty())
        m_bus.disconnect(desktopPortal, m_requestPath, portalRequest, QStringLiteral("Response"), this,
                         SLOT(requestAnswered(QDBusMessage)));
    m_requestPath = requestPath;
    // Listening before the call is made: the answer may come before the call's own reply.
    if (!m_requestPath.isEmpty())
        m_bus.connect(desktopPortal, m_requestPath, portalRequest, QStringLiteral("Response"), this,
                      SLOT(requestAnswered(QDBusMessage)));
}

void XdgPortalGlobalShortcuts::requestAnswered(const QDBusMessage& message)
{
    if (message.path() != m_requestPath || m_step == Step::none)
        return;
    waitOn({});
    // Reset before the handlers run, because sessionCreated starts the next request and sets the
    // step anew.
    const Step step = std::exchange(m_step, Step::none);
    const QVariantList arguments = message.arguments();
    bool ok = false;
    // A missing or non-numeric code leaves `ok` false and counts as a refusal, not as the success
    // that 0 would mean.
    const uint response = arguments.value(0).toUInt(&ok);
    const QVariantMap results = portalMap(arguments.value(1));
    if (!ok || response != responseSuccess) {
        const QString reason = ok && response == responseCancelled
                                   ? QStringLiteral("the user declined it in the desktop's dialog")
                                   : QStringLiteral("the shortcut portal refused it");
        refuse(step == Step::bindShortcuts ? m_binding : m_wanted.keys(), reason);
        m_binding.clear();
    } else if (step == Step::createSession) {
        sessionCreated(results);
    } else {
        shortcutsBound(results);
    }
    // After a successful CreateSession the step is already bindShortcuts, so a pending change
    // waits for that answer too.
    if (m_step == Step::none && m_changed)
        scheduleBind();
}

void XdgPortalGlobalShortcuts::sessionCreated(const QVariantMap& results)
{
    m_session = portalObjectPath(results.value(QStringLiteral("session_handle")));
    if (m_session.isEmpty()) {
        refuse(m_wanted.keys(), QStringLiteral("the shortcut portal made no session"));
        return;
    }
    m_bus.connect(desktopPortal, m_session, portalSession, QStringLiteral("Closed"), this,
                  SLOT(sessionClosed(QDBusMessage)));
    m_changed = false; // the bind takes the set as it is now
    m_binding = m_wanted.keys();
    // Hash order varies between runs; sorting gives the portal the names in a steady order.
    std::sort(m_binding.begin(), m_binding.end());
    PortalShortcutList shortcuts;
    for (const QString& name : std::as_const(m_binding)) {
        shortcuts.append({name,
                          {{QStringLiteral("description"), m_descriptions.value(name, name)},
                           {QStringLiteral("preferred_trigger"), triggerFor(m_wanted.value(name)[0])}}});
    }
    // The arguments are the session, the shortcuts and the parent window's identifier; request()
    // appends the options as the last one.
    request(Step::bindShortcuts, QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString()}, {});
}

void XdgPortalGlobalShortcuts::shortcutsBound(const QVariantMap& results)
{
    const QStringList binding = std::exchange(m_binding, {});
    const QVariant list = results.value(QStringLiteral("shortcuts"));
    // Without the list the success stands for every name asked for.
    QSet<QString> bound(binding.cbegin(), binding.cend());
    if (list.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const auto argument = list.value<QDBusArgument>();
        if (argument.currentSignature() == QStringLiteral("a(sa{sv})")) {
            // A list that did come is taken at its word, so an empty one means that nothing was
            // bound.
            bound.clear();
            for (const PortalShortcut& shortcut : qdbus_cast<PortalShortcutList>(argument))
                bound.insert(shortcut.id);
        }
    }
    QStringList left;
    // If a, b and c were asked for, only a came back and c was removed meanwhile, then a is bound,
    // b is refused and c passes without a signal.
    for (const QString& name : binding) {
        if (bound.contains(name))
            m_bound.insert(name);
        else if (m_wanted.contains(name))
            left << name;
    }
    refuse(left, QStringLiteral("the desktop left it unbound"));
}

void XdgPortalGlobalShortcuts::shortcutActivated(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (m_session.isEmpty() || portalObjectPath(arguments.value(0)) != m_session)
        return;
    const QString name = arguments.value(1).toString();
    // A removed name leaves m_wanted at once but stays in m_bound until the session is replaced;
    // checking both keeps it silent in between.
    if (m_bound.contains(name) && m_wanted.contains(name))
        emit activated(name);
}

void XdgPortalGlobalShortcuts::sessionClosed(const QDBusMessage& message)
{
    // A signal for a session that has already been replaced must not clear the current one.
    if (message.path() != m_session)
        return;
    m_bus.disconnect(desktopPortal, m_session, portalSession, QStringLiteral("Closed"), this,
                     SLOT(sessionClosed(QDBusMessage)));
    // Copied because the state is cleared before refuse() emits: a listener that sets a shortcut
    // again then starts from no session, and the next bind has none to close.
    const QStringList names(m_bound.cbegin(), m_bound.cend());
    m_session.clear();
    m_bound.clear();
    refuse(names, QStringLiteral("the desktop ended the shortcut session"));
}

void XdgPortalGlobalShortcuts::refuse(const QStringList& names, const QString& reason)
{
    // In name order, so that the log reads the same each time (the wanted set is a hash).
    QStringList ordered = names;
    std::sort(ordered.begin(), ordered.end());
    for (const QString& name : std::as_const(ordered)) {
        // Removed before the signal, so a listener may set the same name again. A name no longer
        // wanted gives no signal, and the loop runs over a copy that such changes do not touch.
        if (m_wanted.remove(name))
            emit unbound(name, reason);
    }
}

// Tokens name request and session objects under our unique name, so they differ across all instances.
QString XdgPortalGlobalShortcuts::nextToken()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("pellorin%1").arg(++counter);
}

} // namespace Platform
