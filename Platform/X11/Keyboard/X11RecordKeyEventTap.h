#pragma once

#include "Platform/Keyboard/KeyEventTap.h"

#include <QString>

#include <memory>

namespace Platform {

// The listen-only tap through the RECORD extension. Recorded data arrives on a connection that blocks
// while it waits, so it is read on a thread of its own; a second connection sets the recording up
// and stops it. Modifiers are tracked from the recorded presses and releases themselves, since
// recorded device events carry no reliable modifier state. When the server drops the recording the
// tap stops and reports disabled().
class X11RecordKeyEventTap : public KeyEventTap {
    Q_OBJECT

public:
    // displayName empty: $DISPLAY.
    explicit X11RecordKeyEventTap(QString displayName = {}, QObject* parent = nullptr);
    ~X11RecordKeyEventTap() override;

    bool start() override;
    void stop() override;
    bool isRunning() const override;

private:
    struct Recording;

    void deliver(quint64 generation, const KeyPress& press);
    void recordingBroke(quint64 generation);

    QString m_displayName;
    std::unique_ptr<Recording> m_recording;
    quint64 m_generation = 0;
};

} // namespace Platform
