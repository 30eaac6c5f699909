#include "PellorinStack/PasteKeyListener.h"

#include "PellorinPaste/KeyboardLayout.h"
#include "Platform/Keyboard/KeyEventTap.h"
#include "Platform/Keyboard/KeyboardEventAccess.h"

namespace Pellorin {

PasteKeyListener::PasteKeyListener(std::function<void()> onPaste, std::shared_ptr<Platform::KeyEventTap> tap,
                                   std::shared_ptr<Platform::KeyboardEventAccess> access,
                                   KeyboardLayout& layout, QObject* parent)
    : QObject(parent)
    , m_onPaste(std::move(onPaste))
    , m_tap(std::move(tap))
    , m_access(std::move(access))
    , m_layout(layout)
{
}

PasteKeyListener::~PasteKeyListener()
{
    stop();
}

bool PasteKeyListener::start()
{
    if (m_running)
        return true;
    if (!m_tap || !m_tap->start())
        return false;
    connect(m_tap.get(), &Platform::KeyEventTap::keyPressed, this, &PasteKeyListener::keyPressed);
    connect(m_tap.get(), &Platform::KeyEventTap::disabled, this, &PasteKeyListener::tapDisabled);
    m_running = true;
    return true;
}

void PasteKeyListener::stop()
{
    if (!m_running)
        return;
    m_running = false;
    disconnect(m_tap.get(), nullptr, this, nullptr);
    m_tap->stop();
}

void PasteKeyListener::keyPressed(const Platform::KeyPress& press)
{
    // Ctrl+V with or without Shift or Alt is a paste (Ctrl+Shift+V in most terminals), and so is
    // Shift+Insert alone (every terminal's, xterm's only); a repeat of a held key is not a new one, and
    // with Super it is some other command.
    using Platform::KeyModifier;
    if (press.isRepeat || press.modifiers.testFlag(KeyModifier::Super) || !m_onPaste)
        return;
    if (press.modifiers.testFlag(KeyModifier::Control)) {
        if (press.keyCode == m_layout.keyCode(QStringLiteral("v")))
            m_onPaste();
        return;
    }
    if (press.keyCode == insertKeyCode && press.modifiers == KeyModifier::Shift)
        m_onPaste();
}

void PasteKeyListener::tapDisabled()
{
    if (!m_running)
        return;
    // Still permitted: switch the tap on again, silently. A tap that won't come back is as good as a
    // lost permission: the owner must hear of it rather than wait for presses that never arrive.
    if (m_access && m_access->canListenToEvents() && m_tap->start())
        return;
    stop();
    if (m_onPermissionLost)
        m_onPermissionLost();
}

} // namespace Pellorin
