#include "Platform/Keyboard/KeySymbols.h"

#include <QtCore/qnamespace.h>

namespace Platform::KeySymbols {

// Qt names printable Latin-1 keys by their upper-case code point; X names them by the lower-case one.
// The other keys we accept are the usual function and navigation keys.
std::optional<uint32_t> forQtKey(int key)
{
    if (key >= 0x20 && key <= 0xff) {
        if (key >= 'A' && key <= 'Z')
            return static_cast<uint32_t>(key - 'A' + 'a');
        if (key >= 0xc0 && key <= 0xde && key != 0xd7)
            return static_cast<uint32_t>(key + 0x20);
        return static_cast<uint32_t>(key);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return 0xffbeu + static_cast<uint32_t>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape:
        return 0xff1b;
    case Qt::Key_Tab:
        return 0xff09;
    case Qt::Key_Backspace:
        return 0xff08;
    case Qt::Key_Return:
        return 0xff0d;
    case Qt::Key_Enter:
        return 0xff8d;
    case Qt::Key_Insert:
        return 0xff63;
    case Qt::Key_Delete:
        return 0xffff;
    case Qt::Key_Pause:
        return 0xff13;
    case Qt::Key_Print:
        return 0xff61;
    case Qt::Key_Home:
        return 0xff50;
    case Qt::Key_End:
        return 0xff57;
    case Qt::Key_Left:
        return 0xff51;
    case Qt::Key_Up:
        return 0xff52;
    case Qt::Key_Right:
        return 0xff53;
    case Qt::Key_Down:
        return 0xff54;
    case Qt::Key_PageUp:
        return 0xff55;
    case Qt::Key_PageDown:
        return 0xff56;
    default:
        return std::nullopt;
    }
}

} // namespace Platform::KeySymbols
