#include "Platform/Keyboard/KeyLayoutReader.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <memory>

namespace Platform::KeyLayoutReader {

namespace {

struct LayoutStateDeleter {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
using LayoutState = std::unique_ptr<xkb_state, LayoutStateDeleter>;

// The text a key shows; control characters (and keys without a character) show none.
QString shownText(xkb_keysym_t keysym)
{
    const char32_t codePoint = xkb_keysym_to_utf32(keysym);
    if (codePoint < 0x20 || codePoint == 0x7F)
        return {};
    return QString::fromUcs4(&codePoint, 1);
}

} // namespace

KeyLayout read(xkb_keymap* keymap, uint32_t group)
{
    KeyLayout layout;
    if (const char* name = xkb_keymap_layout_get_name(keymap, group))
        layout.name = QString::fromUtf8(name);
    LayoutState state(xkb_state_new(keymap));
    if (!state)
        return layout;
    const xkb_mod_index_t control = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
    const xkb_mod_mask_t controlMask = control == XKB_MOD_INVALID ? 0 : (xkb_mod_mask_t(1) << control);
    xkb_state_update_mask(state.get(), controlMask, 0, 0, 0, 0, group);
    const xkb_keycode_t first = xkb_keymap_min_keycode(keymap);
    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255);
    for (xkb_keycode_t key = first; key <= last; ++key) {
        const QString text = shownText(xkb_state_key_get_one_sym(state.get(), key));
        if (!text.isEmpty())
            layout.keyTexts.emplace(KeyCode(key), text);
    }
    return layout;
}

} // namespace Platform::KeyLayoutReader
