#include "PellorinPaste/KeyboardLayout.h"

#include "Platform/Keyboard/KeyboardLayoutSource.h"

#include <QHash>
#include <QMetaObject>

#include <optional>

namespace Pellorin::KeyboardLayout {

namespace {

// Key codes of a US keyboard (evdev numbering) for the characters the program asks for.
const QHash<QString, Platform::KeyCode>& qwertyFallback()
{
    static const QHash<QString, Platform::KeyCode> table{
        {QStringLiteral("v"), 55},
        {QStringLiteral("c"), 54},
        {QStringLiteral("a"), 38},
    };
    return table;
}
// A character outside the table gets the key of "v".
constexpr Platform::KeyCode fallbackKeyCode = 55;

struct State {
    QHash<QString, Platform::KeyCode> cache;
    std::shared_ptr<Platform::KeyboardLayoutSource> source;
    std::optional<QMetaObject::Connection> observer;
};

State& state()
{
    static State s;
    return s;
}

void installObserverIfNeeded()
{
    State& s = state();
    if (s.observer || !s.source)
        return;
    s.observer = QObject::connect(s.source.get(), &Platform::KeyboardLayoutSource::layoutChanged,
                                  [] { state().cache.clear(); });
}

std::optional<Platform::KeyCode> lookup(const QString& character)
{
    State& s = state();
    if (!s.source)
        return std::nullopt;
    // The first layout with a key for the character wins, and within it the lowest key code. Only
    // keys that show exactly one code unit count, compared in lower case.
    for (const Platform::KeyLayout& layout : s.source->candidateLayouts()) {
        for (const auto& [key, text] : layout.keyTexts) {
            if (text.size() == 1 && text.toLower() == character)
                return key;
        }
    }
    return std::nullopt;
}

} // namespace

Platform::KeyCode keyCode(const QString& character)
{
    installObserverIfNeeded();
    State& s = state();
    if (const auto cached = s.cache.constFind(character); cached != s.cache.constEnd())
        return *cached;
    const Platform::KeyCode key =
        lookup(character).value_or(qwertyFallback().value(character, fallbackKeyCode));
    s.cache.insert(character, key);
    return key;
}

void setLayoutSource(std::shared_ptr<Platform::KeyboardLayoutSource> source)
{
    State& s = state();
    if (s.observer)
        QObject::disconnect(*s.observer);
    s.observer.reset();
    s.cache.clear();
    s.source = std::move(source);
}

} // namespace Pellorin::KeyboardLayout
