#pragma once

#include "Services/PasteClock.h"

#include <QObject>

namespace Platform {
class Pasteboard;
}

namespace Pellorin {

// The waits of a paste on the program's clocks: precise timers, the pasteboard's fetch count and the
// steady clock. A wait still under way when the clock goes never ends; its owner goes with it.
class SystemPasteClock final : public QObject, public PasteClock {
    Q_OBJECT
public:
    // `pasteboard` outlives the clock.
    explicit SystemPasteClock(Platform::Pasteboard& pasteboard, QObject* parent = nullptr);

    void wait(std::chrono::milliseconds duration, std::function<void()> then) override;
    void waitForFetch(qint64 since, std::chrono::milliseconds limit, std::function<void()> then) override;
    QDateTime now() const override;

private:
    Platform::Pasteboard& m_pasteboard;
};

} // namespace Pellorin
