#pragma once

#include <QMetaObject>

#include <atomic>

namespace Platform {

// A signal posted to its object's thread at most once at a time: many calls in a burst, from any thread,
// become one queued emission, and whoever listens reads the state as it is then. Live as a member of the
// object that emits: the posted call is dropped with that object.
class CoalescedSignal {
public:
    template <typename Object, typename Declarer>
    void post(Object* object, void (Declarer::*signal)())
    {
        if (m_pending.exchange(true))
            return;
        QMetaObject::invokeMethod(
            object,
            [this, object, signal] {
                m_pending = false;
                (object->*signal)();
            },
            Qt::QueuedConnection);
    }

private:
    std::atomic<bool> m_pending{false};
};

} // namespace Platform
