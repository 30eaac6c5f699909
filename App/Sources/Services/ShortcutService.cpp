/*
 * Passes key combinations from the settings to a desktop backend that the service owns, and relays
 * the backend's signals. start() binds two names, and each later settings change runs the same
 * bind(), which reads the combination afresh. setShortcut() and removeShortcut() go straight to
 * the backend and leave the settings untouched. A refusal reaches the log by two routes: bind()
 * sees an immediate one, and the unbound signal carries a later one to logNotBound().
 */
#include "Services/ShortcutService.h"

#include "Platform/GlobalShortcuts/GlobalShortcuts.h"
#include "Support/AppSettings.h"
#include "Support/AppShortcuts.h"
#include "VelmorDiagnostics/Log.h"

#include <stdexcept>

namespace Pellorin {

using Velmor::Log;

ShortcutService::ShortcutService(std::unique_ptr<Platform::GlobalShortcuts> shortcuts, AppSettings& settings,
                                 QObject* parent)
    : QObject(parent)
    , m_shortcuts(std::move(shortcuts))
    , m_settings(settings)
{
    // The other methods dereference this pointer unchecked, so a null one has to stop
    // construction.
    if (!m_shortcuts)
        throw std::invalid_argument("ShortcutService needs the desktop's global shortcuts");
    connect(m_shortcuts.get(), &Platform::GlobalShortcuts::activated, this, &ShortcutService::activated);
    connect(m_shortcuts.get(), &Platform::GlobalShortcuts::unbound, this, &ShortcutService::unbound);
}

ShortcutService::~ShortcutService() = default;

void ShortcutService::start()
{
    // Connected before the first bind, so an unbound signal raised while binding is logged too.
    // Call start() once: a second call would double these connections.
    connect(this, &ShortcutService::unbound, this, &ShortcutService::logNotBound);
    bind(AppShortcuts::togglePanel);
    bind(AppShortcuts::togglePasteStack);
    connect(&m_settings, &AppSettings::shortcutChanged, this, &ShortcutService::bind);
}

bool ShortcutService::setShortcut(const QString& name, const QKeySequence& sequence)
{
    return m_shortcuts->setShortcut(name, sequence);
}

void ShortcutService::removeShortcut(const QString& name)
{
    m_shortcuts->removeShortcut(name);
}

QKeySequence ShortcutService::shortcut(const QString& name) const
{
    return m_shortcuts->shortcut(name);
}

QString ShortcutService::unavailableReason() const
{
    return m_shortcuts->unavailableReason();
}

void ShortcutService::bind(const QString& name)
{
    const QKeySequence sequence = m_settings.shortcut(name, AppShortcuts::defaultSequence(name));
    if (m_shortcuts->setShortcut(name, sequence))
        return;
    // An empty reason means the desktop can bind shortcuts in general, so only this combination
    // was refused.
    const QString reason = m_shortcuts->unavailableReason();
    if (!reason.isEmpty()) {
        logNotBound(name, reason);
        return;
    }
    // Another program holds the combination (or this keyboard has no key for it): the rest still works.
    Log::warn(QStringLiteral("Global shortcut %1 (%2) could not be registered; another program may hold it")
                  .arg(name, sequence.toString(QKeySequence::PortableText)));
}

void ShortcutService::logNotBound(const QString& name, const QString& reason)
{
    // Looked up again because the signal brings only name and reason; this is the combination
    // wanted, not one in force.
    const QKeySequence sequence = m_settings.shortcut(name, AppShortcuts::defaultSequence(name));
    // The panel has a command the desktop can bind instead; the paste stack has none.
    const QString instead =
        name == AppShortcuts::togglePanel
            ? QStringLiteral("; bind it in the desktop to run `pellorin pellorin://toggle` "
                             "(README, Wayland sessions)")
            : QString();
    // One arg() call fills all four places in a single pass, so a "%1" inside the reason stays as
    // text.
    Log::warn(QStringLiteral("Global shortcut %1 (%2) is not bound: %3%4")
                  .arg(name, sequence.toString(QKeySequence::PortableText), reason, instead));
}

} // namespace Pellorin
