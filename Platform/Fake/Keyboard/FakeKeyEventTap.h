#pragma once

#include "Platform/Keyboard/KeyEventTap.h"

namespace Platform {

// A tap driven by the test: press() delivers a key press, disable() switches the tap off as the
// system would. startSucceeds decides whether start() works.
class FakeKeyEventTap : public KeyEventTap {
    Q_OBJECT

public:
    using KeyEventTap::KeyEventTap;

    bool start() override
    {
        ++startCalls;
        if (!m_running && startSucceeds) {
            m_running = true;
            ++installs;
        }
        return m_running;
    }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }

    // Delivered only while running, as a real tap would.
    void press(KeyPress keyPress)
    {
        if (m_running)
            emit keyPressed(keyPress);
    }
    void disable()
    {
        m_running = false;
        emit disabled();
    }

    bool startSucceeds = true;
    int startCalls = 0;
    int installs = 0;

private:
    bool m_running = false;
};

} // namespace Platform
