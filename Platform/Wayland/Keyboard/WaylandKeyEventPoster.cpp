/*
 * Types keys through a virtual keyboard that the compositor adds to the seat, using the user's own
 * keymap. postKey() only queues an event together with the modifiers in force after it, and
 * flush() sends the queue in one go. An xkb state follows our own presses to supply those
 * modifiers, so events must be posted in the order they are to be typed. Requests to the
 * compositor are made inside the connection's run().
 */
#include "Platform/Wayland/Keyboard/WaylandKeyEventPoster.h"

#include "Platform/SystemLog/SystemLog.h"
#include "Platform/Wayland/WaylandConnection.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <QElapsedTimer>

#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr uint32_t keyReleased = 0; // wl_keyboard.key_state
constexpr uint32_t keyPressed = 1;

uint32_t timestamp()
{
    // Started on the first call, so times count from there in milliseconds. The cast wraps after
    // about 49.7 days, which does no harm, as Wayland event times have no fixed base.
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return static_cast<uint32_t>(clock.elapsed());
}

void logLine(const QString& message)
{
    SystemLog::writeToInstalled(QStringLiteral("app.pellorin.mac"), QStringLiteral("paste"),
                                LogLevel::Default, message);
}

} // namespace

// The keymap is read through m_connection because the parameter has already been moved from. This
// depends on m_connection being declared before m_keymap.
WaylandKeyEventPoster::WaylandKeyEventPoster(std::shared_ptr<WaylandConnection> connection)
    : m_connection(std::move(connection))
    , m_keymap(m_connection ? m_connection->keyboardKeymap() : QByteArray())
{
    // Made at once: the seat gains a keyboard, and each window learns of it (and of its keymap) long before
    // the first paste. A keyboard made just before its keys would type into windows not yet listening.
    ensureKeyboard();
}

WaylandKeyEventPoster::~WaylandKeyEventPoster()
{
    if (m_keyboard && m_connection)
        m_connection->run([this] {
            zwp_virtual_keyboard_v1_destroy(m_keyboard);
            m_connection->flush();
        });
    if (m_state)
        xkb_state_unref(m_state);
}

bool WaylandKeyEventPoster::isAvailable() const
{
    // The null check comes first, as the rest goes through the pointer. The manager and the seat
    // are what a keyboard is created from, and the keymap is what it must be given before its
    // first key.
    return m_connection && m_connection->isConnected() && m_connection->virtualKeyboardManager() &&
           m_connection->seat() && m_keymap.isValid();
}

std::optional<KeyCode> WaylandKeyEventPoster::controlKeyCode()
{
    if (!isAvailable())
        return std::nullopt;
    return m_keymap.keyFor(XKB_KEY_Control_L);
}

std::optional<KeyCode> WaylandKeyEventPoster::shiftKeyCode()
{
    if (!isAvailable())
        return std::nullopt;
    return m_keymap.keyFor(XKB_KEY_Shift_L);
}

std::optional<KeyCode> WaylandKeyEventPoster::insertKeyCode()
{
    if (!isAvailable())
        return std::nullopt;
    return m_keymap.keyFor(XKB_KEY_Insert);
}

KeyCode WaylandKeyEventPoster::pasteKeyCode() const
{
    // Does not ask whether the keyboard is available. Zero stands for no such key, and postKey()
    // refuses it like other codes below 8.
    return m_keymap.keyFor(XKB_KEY_v).value_or(0);
}

bool WaylandKeyEventPoster::ensureKeyboard()
{
    // Called from the constructor and again for each key, so a keyboard that could not be made at
    // first is tried again later.
    if (m_keyboard)
        return true;
    if (!isAvailable())
        return false;
    const QByteArray text = m_keymap.text();
    const int fd = ::memfd_create("pellorin-keymap", MFD_CLOEXEC);
    // A short write counts as failure too, since the compositor would otherwise be told a size
    // that the file does not have.
    if (fd < 0 || ::write(fd, text.constData(), text.size()) != text.size()) {
        if (fd >= 0)
            ::close(fd);
        logLine(QStringLiteral("Paste keystroke not sent: the keymap could not be handed to the compositor"));
        return false;
    }
    m_connection->run([&] {
        m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
            m_connection->virtualKeyboardManager(), m_connection->seat());
        // Has to precede the first key: the protocol treats a key without a keymap as an error.
        // The size goes along because a descriptor does not tell where the text ends.
        zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       static_cast<uint32_t>(text.size()));
        m_connection->flush();
    });
    ::close(fd);
    m_state = xkb_state_new(m_keymap.keymap());
    return m_keyboard != nullptr;
}

bool WaylandKeyEventPoster::postKey(KeyCode keyCode, bool press)
{
    // XKB codes lie 8 above the kernel's key codes that Wayland sends. Left Control is usually 37
    // here and goes out as 29; a code below 8 would wrap around in the subtraction.
    if (keyCode < 8 || !ensureKeyboard())
        return false;
    // Updated before the modifiers are read, so each event carries the state it leaves behind. For
    // Ctrl+V, Control's press already has Control down, both events of v keep it, and Control's
    // release clears it.
    xkb_state_update_key(m_state, keyCode, press ? XKB_KEY_DOWN : XKB_KEY_UP);
    m_queued.push_back({.key = uint32_t(keyCode - 8),
                        .state = press ? keyPressed : keyReleased,
                        .depressed = xkb_state_serialize_mods(m_state, XKB_STATE_MODS_DEPRESSED),
                        .latched = xkb_state_serialize_mods(m_state, XKB_STATE_MODS_LATCHED),
                        .locked = xkb_state_serialize_mods(m_state, XKB_STATE_MODS_LOCKED),
                        .group = xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE)});
    // Queued, not sent: a failure to send shows up only in flush().
    return true;
}

void WaylandKeyEventPoster::flush()
{
    if (!m_connection || m_queued.empty())
        return;
    // A keystroke goes out in one piece: sent key by key, on a busy machine Control's release reached the
    // application after it had begun to paste. Unsent, it is dropped whole, never leaving a modifier held.
    const std::vector<QueuedKey> keys = std::exchange(m_queued, {});
    const bool sent = m_connection->run([&] {
        for (const QueuedKey& key : keys) {
            zwp_virtual_keyboard_v1_key(m_keyboard, timestamp(), key.key, key.state);
            // Sent after each key, since the compositor takes the modifiers from this request.
            // That way v arrives with Control already in force.
            zwp_virtual_keyboard_v1_modifiers(m_keyboard, key.depressed, key.latched, key.locked, key.group);
        }
        m_connection->flush();
    });
    if (!sent) {
        // Our view of the keys went with them.
        xkb_state_unref(m_state);
        // The dropped events had already changed the state. A fresh one has no key down, so the
        // next keystroke does not start with a Control that the compositor never saw.
        m_state = xkb_state_new(m_keymap.keymap());
        logLine(QStringLiteral("Paste keystroke not sent: the compositor connection did not answer"));
        return;
    }
    m_connection->settle(std::chrono::milliseconds(1000));
}

} // namespace Platform
