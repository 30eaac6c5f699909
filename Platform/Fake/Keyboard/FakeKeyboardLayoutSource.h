#pragma once

#include "Platform/Keyboard/KeyboardLayoutSource.h"

namespace Platform {

// Layouts set by the test; counts how often they were read. switchTo() replaces them and tells
// observers, as a layout switch does.
class FakeKeyboardLayoutSource : public KeyboardLayoutSource {
    Q_OBJECT

public:
    using KeyboardLayoutSource::KeyboardLayoutSource;

    std::vector<KeyLayout> candidateLayouts() override
    {
        ++reads;
        return layouts;
    }

    void switchTo(std::vector<KeyLayout> newLayouts)
    {
        layouts = std::move(newLayouts);
        emit layoutChanged();
    }

    std::vector<KeyLayout> layouts;
    int reads = 0;
};

} // namespace Platform
