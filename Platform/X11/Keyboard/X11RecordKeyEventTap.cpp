/*
 * Turns key events recorded by the X server into keyPressed() signals. start() opens two
 * connections, takes a snapshot of the modifier mapping and of the keys already down, and gives
 * the recording two callbacks that only update the key state and queue calls back to the tap's
 * thread. Each recording carries a generation number; stop() and recordingBroke() raise it, so
 * calls still queued from an ended recording are ignored. m_recording is set exactly while the tap
 * counts as running.
 */
#include "Platform/X11/Keyboard/X11RecordKeyEventTap.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventRecording.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <array>
#include <bitset>
#include <cstdlib>

namespace Platform {

namespace {

// The modifier each key sets, by the rows of the core modifier mapping
// (Shift, Lock, Control, Mod1 = Alt, Mod2, Mod3, Mod4 = Super, Mod5).
std::array<KeyModifiers, 256> readModifierKeys(xcb_connection_t* c)
{
    std::array<KeyModifiers, 256> modifiers{};
    XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!mapping)
        return modifiers;
    // Rows left empty add no modifier, so a held Lock key does not show up in a press.
    const std::array<KeyModifiers, 8> rows{
        KeyModifier::Shift, {}, KeyModifier::Control, KeyModifier::Alt, {}, {}, KeyModifier::Super, {}};
    const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(mapping.get());
    for (int row = 0; row < 8; ++row) {
        for (int i = 0; i < mapping->keycodes_per_modifier; ++i) {
            // The reply is one flat table: with 4 keycodes per modifier, Control (row 2) takes
            // entries 8 to 11. A zero marks an unused slot, and a key listed in several rows
            // collects the modifiers of all of them.
            if (const xcb_keycode_t key = keys[row * mapping->keycodes_per_modifier + i])
                modifiers[key] |= rows[size_t(row)];
        }
    }
    return modifiers;
}

std::bitset<256> readKeysDown(xcb_connection_t* c)
{
    std::bitset<256> down;
    XcbReply<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    if (!keymap)
        return down;
    for (size_t key = 0; key < 256; ++key)
        down[key] = keymap->keys[key / 8] & (1 << (key % 8));
    return down;
}

} // namespace

struct X11RecordKeyEventTap::Recording {
    XcbConnection control;
    XcbConnection data;
    std::unique_ptr<QSocketNotifier> controlNotifier;
    std::array<KeyModifiers, 256> modifierKeys{};
    std::bitset<256> keysDown; // touched by the reading thread only once it runs
    // Declared after the connections it reads from, so that it ends before they close.
    std::unique_ptr<X11EventRecording> events;

    // Worked out from all keys down rather than kept as a running value, so releasing one Shift
    // while the other is held leaves Shift set.
    KeyModifiers heldModifiers() const
    {
        KeyModifiers held;
        for (size_t key = 0; key < keysDown.size(); ++key) {
            if (keysDown[key])
                held |= modifierKeys[key];
        }
        return held;
    }
};

X11RecordKeyEventTap::X11RecordKeyEventTap(QString displayName, QObject* parent)
    : KeyEventTap(parent)
    , m_displayName(std::move(displayName))
{
}

X11RecordKeyEventTap::~X11RecordKeyEventTap()
{
    stop();
}

bool X11RecordKeyEventTap::isRunning() const
{
    return m_recording != nullptr;
}

bool X11RecordKeyEventTap::start()
{
    if (m_recording)
        return true;
    auto recording = std::make_unique<Recording>();
    recording->control = connectToDisplay(m_displayName);
    recording->data = connectToDisplay(m_displayName);
    xcb_connection_t* control = recording->control.get();
    recording->events =
        X11EventRecording::create(control, recording->data.get(), XCB_KEY_PRESS, XCB_KEY_RELEASE);
    if (!recording->events)
        return false;
    recording->modifierKeys = readModifierKeys(control);
    // Must happen before run(), after which keysDown belongs to the reading thread. It lets a
    // modifier already held at the start count for the first press.
    recording->keysDown = readKeysDown(control);

    const quint64 generation = ++m_generation;
    // Stays valid when the unique_ptr is moved into m_recording, because the object itself does
    // not move.
    Recording* r = recording.get();
    const bool running = r->events->run(
        [this, r, generation](const uint8_t* event) {
            const uint8_t type = event[0] & 0x7F;
            const uint8_t key = event[1];
            if (type == XCB_KEY_RELEASE) {
                r->keysDown[key] = false;
            } else if (type == XCB_KEY_PRESS) {
                // Built before the key is marked down: the second value is true only for a
                // repeated press, and a first press of Shift does not yet report Shift itself.
                const KeyPress press{key, bool(r->keysDown[key]), r->heldModifiers()};
                r->keysDown[key] = true;
                QMetaObject::invokeMethod(
                    this, [this, generation, press] { deliver(generation, press); }, Qt::QueuedConnection);
            }
        },
        [this, generation] {
            QMetaObject::invokeMethod(
                this, [this, generation] { recordingBroke(generation); }, Qt::QueuedConnection);
        });
    if (!running)
        return false;
    // The control connection hears of a vanished server too, whatever the reader is waiting for.
    r->controlNotifier =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(control), QSocketNotifier::Read);
    connect(r->controlNotifier.get(), &QSocketNotifier::activated, this, [this, r, generation] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(r->control.get()))
            std::free(event);
        if (xcb_connection_has_error(r->control.get()))
            recordingBroke(generation);
    });
    m_recording = std::move(recording);
    return true;
}

void X11RecordKeyEventTap::stop()
{
    if (!m_recording)
        return;
    std::unique_ptr<Recording> r = std::move(m_recording);
    ++m_generation; // what the reader queued before this point is no longer delivered
    r->controlNotifier.reset();
    r->events->stop();
}

void X11RecordKeyEventTap::deliver(quint64 generation, const KeyPress& press)
{
    // If start() gave generation 1, stop() made it 2 and a new start() 3, a press still queued
    // with 1 is dropped here.
    if (generation == m_generation && m_recording)
        emit keyPressed(press);
}

void X11RecordKeyEventTap::recordingBroke(quint64 generation)
{
    // The reader and the control notifier can both report the same loss; the second report finds a
    // newer generation, so disabled() is emitted once.
    if (generation != m_generation || !m_recording)
        return;
    std::unique_ptr<Recording> r = std::move(m_recording);
    ++m_generation;
    r->controlNotifier.reset();
    r->events->abandon();
    // Comes last, when m_recording is already empty, so a slot may call start() again.
    emit disabled();
}

} // namespace Platform
