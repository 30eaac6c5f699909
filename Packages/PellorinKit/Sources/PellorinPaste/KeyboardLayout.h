#pragma once

#include "Platform/Keyboard/KeyCode.h"

#include <QHash>
#include <QMetaObject>
#include <QString>

#include <memory>

namespace Platform {
class KeyboardLayoutSource;
}

namespace Pellorin {

// Which key produces a character on the user's current keyboard layout while Control is held. The
// synthetic paste, the recognition of the user's own Ctrl+V and the panel's Ctrl+C and Ctrl+A take
// their key codes from here. Answers are cached per character until the user switches layout; when
// no layout gives an answer, the US keyboard's key codes do. The application keeps one. GUI thread only.
class KeyboardLayout {
public:
    // The layouts to search; without a source every answer comes from the fallback table.
    explicit KeyboardLayout(std::shared_ptr<Platform::KeyboardLayoutSource> source);
    ~KeyboardLayout();
    KeyboardLayout(const KeyboardLayout&) = delete;
    KeyboardLayout& operator=(const KeyboardLayout&) = delete;

    // Always answers. Callers pass lower-case letters: an upper-case one never matches a key.
    Platform::KeyCode keyCode(const QString& character);

private:
    std::shared_ptr<Platform::KeyboardLayoutSource> m_source;
    QHash<QString, Platform::KeyCode> m_cache;
    QMetaObject::Connection m_observer;
};

} // namespace Pellorin
