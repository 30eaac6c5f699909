#include "PellorinPaste/KeyboardLayout.h"

#include "Platform/Keyboard/KeyboardLayoutSource.h"

#include <optional>

namespace Pellorin {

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

std::optional<Platform::KeyCode> lookup(Platform::KeyboardLayoutSource* source, const QString& character)
{
    if (!source)
        return std::nullopt;
    // The first layout with a key for the character wins, and within it the lowest key code. Only
    // keys that show exactly one code unit count, compared in lower case.
    for (const Platform::KeyLayout& layout : source->candidateLayouts()) {
        for (const auto& [key, text] : layout.keyTexts) {
            if (text.size() == 1 && text.toLower() == character)
                return key;
        }
    }
    return std::nullopt;
}

} // namespace

KeyboardLayout::KeyboardLayout(std::shared_ptr<Platform::KeyboardLayoutSource> source)
    : m_source(std::move(source))
{
    if (m_source) {
        m_observer = QObject::connect(m_source.get(), &Platform::KeyboardLayoutSource::layoutChanged,
                                      [this] { m_cache.clear(); });
    }
}

KeyboardLayout::~KeyboardLayout()
{
    QObject::disconnect(m_observer);
}

Platform::KeyCode KeyboardLayout::keyCode(const QString& character)
{
    if (const auto cached = m_cache.constFind(character); cached != m_cache.constEnd())
        return *cached;
    const Platform::KeyCode key =
        lookup(m_source.get(), character).value_or(qwertyFallback().value(character, fallbackKeyCode));
    m_cache.insert(character, key);
    return key;
}

} // namespace Pellorin
