#include "Platform/X11/GlobalShortcuts/X11GlobalShortcuts.h"

#include "Platform/Keyboard/KeySymbols.h"

#include <QStringList>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace Platform {

namespace {

constexpr uint32_t keysymNumLock = 0xff7f;

} // namespace

std::optional<X11GlobalShortcuts::KeyChord> X11GlobalShortcuts::chordFor(QKeyCombination combination)
{
    const std::optional<uint32_t> keysym = KeySymbols::forQtKey(combination.key());
    if (!keysym)
        return std::nullopt;
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    uint16_t mask = 0;
    if (mods & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (mods & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (mods & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (mods & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return KeyChord{*keysym, mask};
}

X11GlobalShortcuts::X11GlobalShortcuts(const QString& displayName, QObject* parent)
    : GlobalShortcuts(parent)
    , m_connection(displayName)
{
    if (!m_connection.isConnected())
        return;
    xcb_connection_t* c = m_connection.get();
    m_symbols = xcb_key_symbols_alloc(c);
    m_numLockMask = lockMask();
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11GlobalShortcuts::readEvents);
}

X11GlobalShortcuts::~X11GlobalShortcuts()
{
    if (!m_connection.isConnected())
        return;
    for (const Binding& binding : std::as_const(m_bindings))
        ungrab(binding.grabs);
    xcb_flush(m_connection.get());
    m_notifier.reset();
    xcb_key_symbols_free(m_symbols);
}

// Num Lock sits on whichever modifier the keymap puts it (mod2 nearly always).
uint16_t X11GlobalShortcuts::lockMask() const
{
    xcb_connection_t* c = m_connection.get();
    uint16_t mask = 0;
    xcb_keycode_t* numLockCodes = xcb_key_symbols_get_keycode(m_symbols, keysymNumLock);
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    if (reply && numLockCodes) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
            for (int i = 0; i < perModifier && !mask; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                for (const xcb_keycode_t* n = numLockCodes; code && *n != XCB_NO_SYMBOL; ++n) {
                    if (*n == code) {
                        mask = static_cast<uint16_t>(1u << modifier);
                        break;
                    }
                }
            }
        }
    }
    std::free(reply);
    std::free(numLockCodes);
    return mask ? mask : static_cast<uint16_t>(XCB_MOD_MASK_2);
}

bool X11GlobalShortcuts::grab(Binding& binding)
{
    xcb_connection_t* c = m_connection.get();
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, binding.chord.keysym);
    if (!codes)
        return false;
    const uint16_t variants[] = {0, XCB_MOD_MASK_LOCK, m_numLockMask,
                                 static_cast<uint16_t>(XCB_MOD_MASK_LOCK | m_numLockMask)};
    QList<uint8_t> keycodes;
    QList<Grab> wanted;
    for (const xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code) {
        if (keycodes.contains(*code))
            continue;
        keycodes.append(*code);
        for (uint16_t variant : variants) {
            const Grab grab{*code, static_cast<uint16_t>(binding.chord.modifiers | variant)};
            if (!wanted.contains(grab))
                wanted.append(grab);
        }
    }
    std::free(codes);
    QList<xcb_void_cookie_t> cookies;
    for (const Grab& grab : std::as_const(wanted))
        cookies.append(xcb_grab_key_checked(c, 1, m_connection.root(), grab.modifiers, grab.keycode,
                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool ok = !wanted.isEmpty();
    for (const xcb_void_cookie_t& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            ok = false; // BadAccess: another client grabbed it first
            std::free(error);
        }
    }
    QList<Grab> released;
    for (const Grab& grab : std::as_const(ok ? binding.grabs : wanted)) {
        if (!(ok ? wanted : binding.grabs).contains(grab))
            released.append(grab);
    }
    ungrab(released);
    if (ok) {
        binding.keycodes = keycodes;
        binding.grabs = wanted;
    }
    return ok;
}

void X11GlobalShortcuts::ungrab(const QList<Grab>& grabs)
{
    // Only our own grabs are let go: one the server refused us leaves the other client's in place.
    for (const Grab& grab : grabs)
        xcb_ungrab_key(m_connection.get(), grab.keycode, m_connection.root(), grab.modifiers);
}

bool X11GlobalShortcuts::setShortcut(const QString& name, const QKeySequence& sequence)
{
    if (sequence.isEmpty()) {
        removeShortcut(name);
        return true;
    }
    if (!m_connection.isConnected())
        return false;
    const std::optional<KeyChord> chord = chordFor(sequence[0]);
    if (!chord)
        return false;
    const auto existing = m_bindings.find(name);
    if (existing != m_bindings.end() && existing->chord == *chord) {
        existing->sequence = QKeySequence(sequence[0]);
        return true; // already ours: grabbing it again would only open a gap
    }
    // Two names on one combination would both fire; the X server would let us, so we refuse it here.
    for (auto it = m_bindings.cbegin(); it != m_bindings.cend(); ++it) {
        if (it.key() != name && it->chord == *chord)
            return false;
    }
    // The new combination is taken before the old one is let go, so that a refusal leaves the name
    // working as it was.
    Binding binding{QKeySequence(sequence[0]), *chord, {}, {}};
    if (!grab(binding)) {
        xcb_flush(m_connection.get());
        return false;
    }
    if (existing != m_bindings.end())
        removeShortcut(name);
    xcb_flush(m_connection.get());
    m_bindings.insert(name, binding);
    return true;
}

void X11GlobalShortcuts::removeShortcut(const QString& name)
{
    const auto it = m_bindings.find(name);
    if (it == m_bindings.end())
        return;
    ungrab(it->grabs);
    m_bindings.erase(it);
    // A round trip, so that the combination is free for other programs once this returns.
    std::free(
        xcb_get_input_focus_reply(m_connection.get(), xcb_get_input_focus(m_connection.get()), nullptr));
}

QKeySequence X11GlobalShortcuts::shortcut(const QString& name) const
{
    return m_bindings.value(name).sequence;
}

QString X11GlobalShortcuts::unavailableReason() const
{
    // A Wayland session without Xwayland: no program there can grab keys for itself.
    if (!m_connection.isConnected())
        return QStringLiteral("there is no X server to take key combinations from");
    return {};
}

// After a keymap change the keys (and the Num Lock modifier) may have moved. The server tells of changes
// that move nothing of ours too (a device with another map taking over does), so nothing is let go before
// its place under the new map is taken: a press in between would reach the window in front, and another
// program could take the combination for good.
void X11GlobalShortcuts::regrabAll()
{
    m_numLockMask = lockMask();
    QStringList lost;
    for (auto it = m_bindings.begin(); it != m_bindings.end();) {
        if (grab(*it)) {
            ++it;
            continue;
        }
        // Another program holds the combination's new key: the name is unbound rather than held by half.
        ungrab(it->grabs);
        lost.append(it.key());
        it = m_bindings.erase(it);
    }
    xcb_flush(m_connection.get());
    for (const QString& name : std::as_const(lost))
        emit unbound(name,
                     QStringLiteral("another program holds the combination since the keyboard map changed"));
}

void X11GlobalShortcuts::readEvents()
{
    xcb_connection_t* c = m_connection.get();
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        handle(event);
        std::free(event);
    }
    if (xcb_connection_has_error(c))
        m_notifier->setEnabled(false);
}

void X11GlobalShortcuts::handle(xcb_generic_event_t* event)
{
    switch (event->response_type & ~0x80) {
    case XCB_KEY_PRESS: {
        const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
        // The grab holds the keyboard until the key is released; a repeat of a held key is not a new press.
        // The server repeats a held key as a release and a press with one timestamp (unless a client asked
        // for repeats without releases): a combination held past the repeat delay would otherwise fire over
        // and over, and show and hide the panel many times a second.
        if (m_heldKeycode == press->detail)
            return;
        if (m_lastRelease && m_lastRelease->keycode == press->detail && m_lastRelease->time == press->time) {
            m_heldKeycode = press->detail;
            return;
        }
        const uint16_t ignored = XCB_MOD_MASK_LOCK | m_numLockMask;
        const uint16_t state = press->state & ~ignored & 0xff;
        for (auto it = m_bindings.cbegin(); it != m_bindings.cend(); ++it) {
            if (it->chord.modifiers == state && it->keycodes.contains(press->detail)) {
                m_heldKeycode = press->detail;
                emit activated(it.key());
                return;
            }
        }
        return;
    }
    case XCB_KEY_RELEASE: {
        const auto* release = reinterpret_cast<xcb_key_release_event_t*>(event);
        if (m_heldKeycode == release->detail) {
            m_heldKeycode.reset();
            m_lastRelease = KeyRelease{release->detail, release->time};
        }
        return;
    }
    case XCB_MAPPING_NOTIFY: {
        auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        xcb_refresh_keyboard_mapping(m_symbols, mapping);
        if (mapping->request != XCB_MAPPING_POINTER)
            regrabAll();
        return;
    }
    default:
        return;
    }
}

} // namespace Platform
