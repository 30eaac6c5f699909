/*
 * Turns each group of the core keyboard's XKB keymap into a KeyLayout and signals when an earlier
 * reading may be out of date. The constructor selects the events and puts a notifier on the
 * connection's socket. From then on readEvents() discards the cached keymap when the map changes
 * and emits layoutChanged(), and the next candidateLayouts() call compiles a new one on demand.
 * Once m_connection is null, because setup failed or the server went away, candidateLayouts()
 * returns an empty list.
 */
#include "Platform/X11/Keyboard/X11KeyboardLayoutSource.h"

#include "Platform/Keyboard/KeyLayoutReader.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#define explicit explicit_ // xkb.h names a struct member "explicit"
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

namespace Platform {

namespace {

struct StateDeleter {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
using XkbState = std::unique_ptr<xkb_state, StateDeleter>;

} // namespace

X11KeyboardLayoutSource::X11KeyboardLayoutSource(const QString& displayName, QObject* parent)
    : KeyboardLayoutSource(parent)
    , m_connection(connectToDisplay(displayName))
    , m_context(xkb_context_new(XKB_CONTEXT_NO_FLAGS))
{
    if (!m_connection || !m_context)
        return;
    uint16_t major = 0;
    uint16_t minor = 0;
    if (!xkb_x11_setup_xkb_extension(m_connection.get(), XKB_X11_MIN_MAJOR_XKB_VERSION,
                                     XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                     &major, &minor, &m_xkbEventBase, nullptr)) {
        m_connection.reset();
        return;
    }
    m_deviceId = xkb_x11_get_core_keyboard_device_id(m_connection.get());
    if (m_deviceId < 0) {
        m_connection.reset();
        return;
    }

    // Keymap replacements and group switches only: the modifier changes of every key press would
    // wake us for nothing.
    const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                            XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                              XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                              XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                              XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    const uint16_t groupParts = XCB_XKB_STATE_PART_GROUP_STATE | XCB_XKB_STATE_PART_GROUP_BASE |
                                XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = groupParts;
    details.stateDetails = groupParts;
    // The two zeros are the clear and selectAll masks. Left empty, they let details narrow the
    // new-keyboard and state events, while the mapParts pair narrows the map event.
    xcb_xkb_select_events_aux(m_connection.get(), uint16_t(m_deviceId), events, 0, 0, mapParts, mapParts,
                              &details);
    // No reply is awaited here, so without the flush the selection could sit in xcb's output
    // buffer and no event would arrive.
    xcb_flush(m_connection.get());

    m_notifier =
        new QSocketNotifier(xcb_get_file_descriptor(m_connection.get()), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11KeyboardLayoutSource::readEvents);
}

X11KeyboardLayoutSource::~X11KeyboardLayoutSource()
{
    dropKeymap();
    if (m_context)
        xkb_context_unref(m_context);
}

void X11KeyboardLayoutSource::readEvents()
{
    if (!m_connection)
        return;
    bool changed = false;
    // One wake-up can stand for several events, so the queue is emptied and at most one
    // layoutChanged() follows for the whole batch.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection.get())) {
        // The mask strips the bit that marks events sent by another client. All XKB events share
        // this one event code.
        if ((event->response_type & 0x7F) == m_xkbEventBase) {
            // The XKB event kind sits in the second byte of every XKB event.
            const uint8_t kind = reinterpret_cast<const uint8_t*>(event)[1];
            if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY)
                dropKeymap();
            // A group switch counts as a change but keeps the keymap, since only the choice of
            // active group differs.
            changed = changed || kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY ||
                      kind == XCB_XKB_STATE_NOTIFY;
        }
        std::free(event);
    }
    // xcb_poll_for_event() returns null for an empty queue and for a broken connection alike; this
    // tells them apart.
    if (xcb_connection_has_error(m_connection.get())) {
        // The server went away: nothing more will come, and the layouts can no longer be read.
        m_notifier->setEnabled(false);
        dropKeymap();
        m_connection.reset();
        changed = true;
    }
    if (changed)
        emit layoutChanged();
}

xkb_keymap* X11KeyboardLayoutSource::keymap()
{
    // A failed compile leaves m_keymap null, so the next call tries again.
    if (!m_keymap && m_connection)
        m_keymap = xkb_x11_keymap_new_from_device(m_context, m_connection.get(), m_deviceId,
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS);
    return m_keymap;
}

void X11KeyboardLayoutSource::dropKeymap()
{
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    m_keymap = nullptr;
}

std::vector<KeyLayout> X11KeyboardLayoutSource::candidateLayouts()
{
    xkb_keymap* map = keymap();
    if (!map)
        return {};
    // Group 0 leads if the state cannot be read.
    xkb_layout_index_t active = 0;
    if (XkbState state{xkb_x11_state_new_from_device(map, m_connection.get(), m_deviceId)})
        active = xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE);
    const xkb_layout_index_t count = xkb_keymap_num_layouts(map);
    std::vector<KeyLayout> layouts;
    // With three groups and group 1 active the order is 1, 0, 2. An active index outside the
    // keymap is skipped, and the groups then come in plain order.
    if (active < count)
        layouts.push_back(KeyLayoutReader::read(map, active));
    for (xkb_layout_index_t group = 0; group < count; ++group) {
        if (group != active)
            layouts.push_back(KeyLayoutReader::read(map, group));
    }
    return layouts;
}

} // namespace Platform
