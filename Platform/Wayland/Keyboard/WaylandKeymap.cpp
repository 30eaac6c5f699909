/*
 * Holds one xkbcommon keymap, built in the constructor and only read afterwards. A keymap that
 * could not be built raises no error: the pointer stays null, isValid() tells so, and text(),
 * layouts() and keyFor() answer with nothing.
 */
#include "Platform/Wayland/Keyboard/WaylandKeymap.h"

#include "Platform/Keyboard/KeyLayoutReader.h"
#include "Platform/SystemLog/SystemLog.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace Platform {

WaylandKeymap::WaylandKeymap(const QByteArray& compositorKeymap)
    : m_context(xkb_context_new(XKB_CONTEXT_NO_FLAGS))
{
    if (!m_context)
        return;
    // An empty text goes straight to the layout names, without a log line; only a text that fails
    // to compile is logged first.
    if (!compositorKeymap.isEmpty()) {
        m_keymap = xkb_keymap_new_from_string(m_context, compositorKeymap.constData(),
                                              XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (m_keymap)
            return;
        SystemLog::writeToInstalled(
            QStringLiteral("app.pellorin.mac"), QStringLiteral("paste"), LogLevel::Default,
            QStringLiteral("The compositor's keymap is not one xkbcommon can read; the "
                           "layout is taken from XKB_DEFAULT_LAYOUT instead"));
    }
    // Empty names: xkbcommon takes the XKB_DEFAULT_* variables, then the system's defaults.
    const xkb_rule_names names{};
    m_keymap = xkb_keymap_new_from_names(m_context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
}

WaylandKeymap::~WaylandKeymap()
{
    // Both calls accept null, so an object whose construction stopped halfway is released the same
    // way.
    xkb_keymap_unref(m_keymap);
    xkb_context_unref(m_context);
}

QByteArray WaylandKeymap::text() const
{
    if (!m_keymap)
        return {};
    char* text = xkb_keymap_get_as_string(m_keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (!text)
        return {};
    QByteArray result(text);
    std::free(text);
    // The size of a QByteArray leaves out its own terminator, so the zero is appended to be
    // counted: a text of 100 characters gives a size of 101.
    result.append('\0');
    return result;
}

std::vector<KeyLayout> WaylandKeymap::layouts() const
{
    std::vector<KeyLayout> layouts;
    if (!m_keymap)
        return layouts;
    for (xkb_layout_index_t group = 0; group < xkb_keymap_num_layouts(m_keymap); ++group)
        layouts.push_back(KeyLayoutReader::read(m_keymap, group));
    return layouts;
}

std::optional<KeyCode> WaylandKeymap::keyFor(uint32_t keysym) const
{
    if (!m_keymap)
        return std::nullopt;
    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(m_keymap), 255);
    for (xkb_keycode_t key = xkb_keymap_min_keycode(m_keymap); key <= last; ++key) {
        const xkb_keysym_t* symbols = nullptr;
        // Layout 0, level 0 is the first layout with no modifier held. On a US layout the keysym
        // for a is found, while A, which needs Shift, is not, nor is a symbol that only a second
        // layout has. The lowest matching key code wins, and codes above 255 are not searched.
        const int count = xkb_keymap_key_get_syms_by_level(m_keymap, key, 0, 0, &symbols);
        if (count > 0 && symbols[0] == keysym)
            return KeyCode(key);
    }
    return std::nullopt;
}

} // namespace Platform
