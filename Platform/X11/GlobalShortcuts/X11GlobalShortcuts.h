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
    // One passive grab: a keycode with an exact modifier mask.
    struct Grab {
        uint8_t keycode = 0;
        uint16_t modifiers = 0;
        bool operator==(const Grab&) const = default;
    };
    struct Binding {
        QKeySequence sequence;
        KeyChord chord;
        QList<uint8_t> keycodes; // of the chord's keysym under the map the grabs were made with
        QList<Grab> grabs;       // held
    };

    // Grabs the chord under the current map and lock mask, then lets go of what the binding held before and
    // no longer needs; a grab it holds already is made again, which the server allows without a gap. On a
    // refusal nothing the binding held before is let go, and nothing new is kept.
    bool grab(Binding& binding);
    void ungrab(const QList<Grab>& grabs);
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
