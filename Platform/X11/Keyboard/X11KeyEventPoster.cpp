/*
 * Sends made-up key presses and releases through the XTEST extension, and looks up the keycodes
 * for them in the server's current maps. The connection is opened by the first call that needs it
 * and replaced once broken. Look-ups ask the server each time, so they follow a changed keymap.
 * postKey() only queues an event; a caller ends its sequence with flush() to have it delivered.
 */
#include "Platform/X11/Keyboard/X11KeyEventPoster.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace Platform {

namespace {

// Row of the Shift modifier in the core modifier mapping.
constexpr int shiftRow = 0;
// XK_Insert.
constexpr xcb_keysym_t insertKeysym = 0xff63;
// Row of the Control modifier in the core modifier mapping (Shift, Lock, Control, Mod1..Mod5).
constexpr int controlRow = 2;
// Lock keys toggle on press: leaving them alone keeps Caps Lock and Num Lock as the user set them.
constexpr int lockRow = 1;

} // namespace

X11KeyEventPoster::X11KeyEventPoster(QString displayName)
    : m_displayName(std::move(displayName))
{
}

// A broken connection is dropped before a new one is tried, and XTEST is checked again for each
// new one. Pointers from earlier calls die with the old connection, so each method fetches its
// own.
xcb_connection_t* X11KeyEventPoster::connection()
{
    if (m_connection && xcb_connection_has_error(m_connection.get()))
        m_connection.reset();
    if (!m_connection) {
        m_connection = connectToDisplay(m_displayName);
        m_hasXTest = hasExtension(m_connection.get(), &xcb_test_id);
    }
    return m_connection.get();
}

// An empty result can mean that no modifier is held or that the server could not be asked.
std::vector<KeyCode> X11KeyEventPoster::heldModifierKeys()
{
    xcb_connection_t* c = connection();
    if (!c)
        return {};
    // Both requests are sent before the first wait, which saves a round trip.
    const auto mappingCookie = xcb_get_modifier_mapping(c);
    const auto keymapCookie = xcb_query_keymap(c);
    XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(c, mappingCookie, nullptr));
    XcbReply<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(c, keymapCookie, nullptr));
    if (!mapping || !keymap)
        return {};
    const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perRow = mapping->keycodes_per_modifier;
    std::vector<KeyCode> held;
    for (int row = 0; row < 8; ++row) {
        if (row == lockRow)
            continue;
        for (int i = 0; i < perRow; ++i) {
            const xcb_keycode_t key = keys[row * perRow + i];
            // The keymap has one bit per keycode: 50 is in byte 6, bit 2. Unused slots in the
            // mapping hold 0 and are no key.
            const bool down = key != 0 && (keymap->keys[key / 8] & (1 << (key % 8)));
            // A key may sit in several modifier rows but is listed once.
            if (down && std::find(held.begin(), held.end(), key) == held.end())
                held.push_back(key);
        }
    }
    return held;
}

// The row must be 0 to 7. The rows lie end to end: with 4 keys per modifier, Control (row 2)
// starts at index 8. Empty slots are passed over, and a row with none filled gives no value.
std::optional<KeyCode> X11KeyEventPoster::modifierKeyCode(int row)
{
    xcb_connection_t* c = connection();
    if (!c)
        return std::nullopt;
    XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!mapping)
        return std::nullopt;
    const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(mapping.get());
    for (int i = 0; i < mapping->keycodes_per_modifier; ++i) {
        if (const xcb_keycode_t key = keys[row * mapping->keycodes_per_modifier + i])
            return key;
    }
    return std::nullopt;
}

std::optional<KeyCode> X11KeyEventPoster::controlKeyCode()
{
    return modifierKeyCode(controlRow);
}

std::optional<KeyCode> X11KeyEventPoster::shiftKeyCode()
{
    return modifierKeyCode(shiftRow);
}

std::optional<KeyCode> X11KeyEventPoster::insertKeyCode()
{
    xcb_connection_t* c = connection();
    if (!c)
        return std::nullopt;
    const xcb_setup_t* setup = xcb_get_setup(c);
    // Both ends count: keycodes 8 to 255 make 248, which still fits the request's 8-bit field.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XcbReply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr));
    if (!mapping || mapping->keysyms_per_keycode == 0)
        return std::nullopt;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    // The key whose unshifted symbol is Insert (not the keypad's 0, whose shifted one may be).
    for (int key = 0; key < count && (key + 1) * mapping->keysyms_per_keycode <= length; ++key) {
        // The first symbol of each key is the unshifted one. With 7 symbols per key, key 110 is
        // read at index 770 and stands for keycode 118 if the lowest is 8.
        if (symbols[key * mapping->keysyms_per_keycode] == insertKeysym)
            return KeyCode(setup->min_keycode + key);
    }
    return std::nullopt;
}

bool X11KeyEventPoster::postKey(KeyCode keyCode, bool press)
{
    xcb_connection_t* c = connection();
    // X keycodes run from 8 to 255. The test comes before the narrowing below, which would turn
    // 264 into 8.
    if (!c || !m_hasXTest || keyCode < 8 || keyCode > 255)
        return false;
    // The time is a delay, so XCB_CURRENT_TIME, being 0, means at once. True tells that the event
    // was queued, not that it arrived.
    xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, uint8_t(keyCode), XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    return true;
}

void X11KeyEventPoster::flush()
{
    // Takes the member rather than connection(), since a newly opened connection would have
    // nothing queued to wait for.
    xcb_connection_t* c = m_connection.get();
    if (!c)
        return;
    // A round trip: once it is answered the server has delivered the events before it.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace Platform
