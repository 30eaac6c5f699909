#pragma once

#include "Platform/Keyboard/KeyCode.h"

#include <QFlags>
#include <QObject>

namespace Platform {

enum class KeyModifier { Shift = 0x1, Control = 0x2, Alt = 0x4, Super = 0x8 };
Q_DECLARE_FLAGS(KeyModifiers, KeyModifier)
Q_DECLARE_OPERATORS_FOR_FLAGS(KeyModifiers)

// One key press the user made anywhere on the desktop.
struct KeyPress {
    KeyCode keyCode = 0;
    // The key was already down: the keyboard repeats it.
    bool isRepeat = false;
    // The modifier keys that were down when it was pressed.
    KeyModifiers modifiers;

    bool operator==(const KeyPress&) const = default;
};

// A listen-only view of the user's key presses system-wide: it sees them, it can't change or swallow
// them. Created, started, stopped and destroyed on the GUI thread; its signals arrive there.
class KeyEventTap : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Answers whether the tap runs afterwards (true also when it was already running).
    virtual bool start() = 0;
    // Harmless when not running.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

signals:
    void keyPressed(const Platform::KeyPress& press);
    // The system switched the tap off (its connection is gone); it is no longer running.
    void disabled();
};

} // namespace Platform

Q_DECLARE_METATYPE(Platform::KeyPress)
