#pragma once

#include "Platform/Accessibility/ReduceMotionSetting.h"

namespace Platform {

// A preference the test switches by hand.
class FakeReduceMotionSetting : public ReduceMotionSetting {
public:
    bool isOn() const override { return m_on; }

    void set(bool on)
    {
        if (on == m_on)
            return;
        m_on = on;
        emit changed(on);
    }

private:
    bool m_on = false;
};

} // namespace Platform
