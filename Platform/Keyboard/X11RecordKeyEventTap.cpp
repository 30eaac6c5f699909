#include "Platform/Keyboard/X11RecordKeyEventTap.h"

#include "Platform/X11/X11Connection.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <xcb/record.h>
#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace Platform {

namespace {

// How long stop() lets the server end the recording politely before cutting the data connection.
constexpr auto endOfDataTimeout = std::chrono::milliseconds(1000);

// Categories of recorded data (the RECORD protocol's numbering).
constexpr uint8_t categoryFromServer = 0;
constexpr uint8_t categoryStartOfData = 4;
constexpr uint8_t categoryEndOfData = 5;

// Size of one recorded core event.
constexpr size_t eventSize = 32;

// The modifier each key sets, by the rows of the core modifier mapping
// (Shift, Lock, Control, Mod1 = Alt, Mod2, Mod3, Mod4 = Super, Mod5).
std::array<KeyModifiers, 256> readModifierKeys(xcb_connection_t* c)
{
    std::array<KeyModifiers, 256> modifiers{};
    XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!mapping)
        return modifiers;
    const std::array<KeyModifiers, 8> rows{
        KeyModifier::Shift, {}, KeyModifier::Control, KeyModifier::Alt, {}, {}, KeyModifier::Super, {}};
    const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(mapping.get());
    for (int row = 0; row < 8; ++row) {
        for (int i = 0; i < mapping->keycodes_per_modifier; ++i) {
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
    xcb_record_context_t context = 0;
    std::array<KeyModifiers, 256> modifierKeys{};
    std::bitset<256> keysDown; // touched by the reading thread only once it runs
    std::thread reader;
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    std::atomic<bool> stopping = false;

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
    if (!hasExtension(control, &xcb_record_id) || !hasExtension(recording->data.get(), &xcb_record_id))
        return false;

    recording->context = xcb_generate_id(control);
    xcb_record_range_t range{};
    range.device_events.first = XCB_KEY_PRESS;
    range.device_events.last = XCB_KEY_RELEASE;
    const xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
    xcb_generic_error_t* error = xcb_request_check(
        control, xcb_record_create_context_checked(control, recording->context, 0, 1, 1, &clients, &range));
    if (error) {
        std::free(error);
        return false;
    }
    recording->modifierKeys = readModifierKeys(control);
    recording->keysDown = readKeysDown(control);

    // The recording runs once the server says its data starts; a stop() before that point would have
    // nothing to end and leave the reader waiting.
    xcb_connection_t* data = recording->data.get();
    const auto cookie = xcb_record_enable_context(data, recording->context);
    XcbReply<xcb_record_enable_context_reply_t> first(xcb_record_enable_context_reply(data, cookie, nullptr));
    if (!first || first->category != categoryStartOfData) {
        xcb_record_free_context(control, recording->context);
        xcb_flush(control);
        return false;
    }

    const quint64 generation = ++m_generation;
    Recording* r = recording.get();
    r->reader = std::thread([this, r, generation, data, cookie] {
        for (;;) {
            XcbReply<xcb_record_enable_context_reply_t> reply(
                xcb_record_enable_context_reply(data, cookie, nullptr));
            if (!reply) {
                if (!r->stopping)
                    QMetaObject::invokeMethod(
                        this, [this, generation] { recordingBroke(generation); }, Qt::QueuedConnection);
                break;
            }
            if (reply->category == categoryEndOfData)
                break;
            if (reply->category != categoryFromServer)
                continue;
            const uint8_t* bytes = xcb_record_enable_context_data(reply.get());
            const int length = xcb_record_enable_context_data_length(reply.get());
            for (int offset = 0; offset + int(eventSize) <= length; offset += int(eventSize)) {
                const uint8_t type = bytes[offset] & 0x7F;
                const uint8_t key = bytes[offset + 1];
                if (type == XCB_KEY_RELEASE) {
                    r->keysDown[key] = false;
                } else if (type == XCB_KEY_PRESS) {
                    const KeyPress press{key, bool(r->keysDown[key]), r->heldModifiers()};
                    r->keysDown[key] = true;
                    QMetaObject::invokeMethod(
                        this, [this, generation, press] { deliver(generation, press); },
                        Qt::QueuedConnection);
                }
            }
        }
        std::lock_guard lock(r->mutex);
        r->finished = true;
        r->ended.notify_all();
    });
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
    r->stopping = true;
    xcb_connection_t* control = r->control.get();
    xcb_record_disable_context(control, r->context);
    xcb_flush(control);
    {
        std::unique_lock lock(r->mutex);
        if (!r->ended.wait_for(lock, endOfDataTimeout, [&] { return r->finished; })) {
            // The server never ended the recording: cut the data connection so the reader wakes up.
            ::shutdown(xcb_get_file_descriptor(r->data.get()), SHUT_RDWR);
        }
    }
    r->reader.join();
    xcb_record_free_context(control, r->context);
    xcb_flush(control);
}

void X11RecordKeyEventTap::deliver(quint64 generation, const KeyPress& press)
{
    if (generation == m_generation && m_recording)
        emit keyPressed(press);
}

void X11RecordKeyEventTap::recordingBroke(quint64 generation)
{
    if (generation != m_generation || !m_recording)
        return;
    std::unique_ptr<Recording> r = std::move(m_recording);
    ++m_generation;
    r->controlNotifier.reset();
    r->stopping = true;
    // Wakes the reader if it is still waiting on a connection to a server that is gone.
    ::shutdown(xcb_get_file_descriptor(r->data.get()), SHUT_RDWR);
    r->reader.join();
    emit disabled();
}

} // namespace Platform
