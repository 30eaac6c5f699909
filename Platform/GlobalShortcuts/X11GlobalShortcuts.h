#pragma once

#include "Platform/GlobalShortcuts/GlobalShortcuts.h"
#include "Platform/X11/X11Connection.h"

#include <QHash>
#include <QList>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace Platform {

// Global shortcuts as passive key grabs on the root window of our own X connection. Each combination is
// grabbed four times, with and without Caps Lock and Num Lock, so that those locks never disable it.
class X11GlobalShortcuts : public GlobalShortcuts {
    Q_OBJECT
public:
    // Connects to the named display (empty: $DISPLAY). Without an X server nothing can be bound.
    explicit X11GlobalShortcuts(const QString& displayName = {}, QObject* parent = nullptr);
    ~X11GlobalShortcuts() override;

    bool isConnected() const { return m_connection.isConnected(); }

    bool setShortcut(const QString& name, const QKeySequence& sequence) override;
    void removeShortcut(const QString& name) override;
    QKeySequence shortcut(const QString& name) const override;
    QString unavailableReason() const override;

    // X keysym and core modifier mask of a key combination; none for keys we cannot name.
    struct KeyChord {
        uint32_t keysym = 0;
        uint16_t modifiers = 0;
        bool operator==(const KeyChord&) const = default;
    };
    static std::optional<KeyChord> chordFor(QKeyCombination combination);

private:
    struct Binding {
        QKeySequence sequence;
        KeyChord chord;
        QList<uint8_t> keycodes; // grabbed
    };

    bool grab(Binding& binding);
    void ungrab(const Binding& binding);
    void regrabAll();
    void readEvents();
    void handle(xcb_generic_event_t* event);
    uint16_t lockMask() const;

    X11Connection m_connection;
    xcb_key_symbols_t* m_symbols = nullptr;
    uint16_t m_numLockMask = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QHash<QString, Binding> m_bindings;
    std::optional<uint8_t> m_heldKeycode; // a fired combination whose key is still down
    // The last release of a fired combination's key: a press at the same time is the server's repeat.
    struct KeyRelease {
        uint8_t keycode = 0;
        xcb_timestamp_t time = 0;
    };
    std::optional<KeyRelease> m_lastRelease;
};

} // namespace Platform
