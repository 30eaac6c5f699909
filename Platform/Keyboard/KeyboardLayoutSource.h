#pragma once

#include "Platform/Keyboard/KeyCode.h"

#include <QObject>
#include <QString>

#include <map>
#include <vector>

namespace Platform {

// What the keys of one keyboard layout produce while Control is held: the text each key shows,
// for the keys that show any.
struct KeyLayout {
    QString name;
    std::map<KeyCode, QString> keyTexts;

    bool operator==(const KeyLayout&) const = default;
};

// The user's keyboard layouts, for finding the key that produces a character. Used on the GUI thread.
class KeyboardLayoutSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The layouts to search, best first: the active one, then the others the user has set up.
    // Empty when no layout can be read.
    virtual std::vector<KeyLayout> candidateLayouts() = 0;

signals:
    // The user switched layout, or the keymap was replaced: earlier answers may be stale.
    void layoutChanged();
};

} // namespace Platform
