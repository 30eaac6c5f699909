/*
 * Simulates watching the pointer and the active window, with events raised by the test.
 */
#pragma once

#include "Platform/Screens/DesktopWatch.h"

namespace Platform {

class FakeDesktopWatch : public DesktopWatch {
public:
    bool running = false;
    bool available = true;
    int starts = 0;

    bool start() override
    {
        ++starts;
        // A failed start also ends a watch that was already running.
        running = available;
        return running;
    }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }

    // Emitted whether or not the watch is running.
    void press(QPoint position) { emit pointerPressed(position); }
    void activate() { emit activeWindowChanged(); }
};

} // namespace Platform
