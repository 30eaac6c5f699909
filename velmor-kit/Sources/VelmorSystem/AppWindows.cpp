/*
 * Switches the application between the regular and the accessory policy by counting reasons to
 * stay visible: the set of tracked windows and the number of holds. Closing, destroying or
 * untracking a window leads to closed(), and the last reason to go leads to backToMenuBar().
 * Bringing a window to the front runs separately, as a chain of timed steps that ends in
 * finishActivation().
 */
#include "VelmorSystem/AppWindows.h"

#include "Platform/AppPresence/AppPresence.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace Velmor {

using Platform::ActivationPolicy;

AppWindows::AppWindows(Platform::AppPresence& presence, QObject* parent)
    : QObject(parent)
    , m_presence(presence)
{
}

AppWindows::~AppWindows()
{
    for (const Observation& observation : std::as_const(m_observers)) {
        QObject::disconnect(observation.destroyed);
        if (observation.window)
            observation.window->removeEventFilter(this);
    }
}

// Sees a tracked window's close; whether the close went through is known only after the window handled
// it, so the check runs once the event is done.
bool AppWindows::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close) {
        QPointer<QWidget> window = qobject_cast<QWidget*>(watched);
        // The window may be deleted before the timer fires, so its address is kept as a mere
        // number to look it up by, and the QPointer tells whether it still exists. A window that
        // refused the close is still visible and stays tracked.
        const auto identity = reinterpret_cast<Identity>(watched);
        QTimer::singleShot(0, this, [this, window, identity] {
            if (!window || !window->isVisible())
                closed(identity);
        });
    }
    return false;
}

void AppWindows::backToMenuBar()
{
    m_presence.setActivationPolicy(ActivationPolicy::accessory);
    if (m_hidesAppWhenLastCloses)
        m_presence.hide();
}

void AppWindows::closed(Identity identity)
{
    // One window can arrive here twice, for example closed first and destroyed later. The first
    // call drops the observer and the identity; a second finds neither and returns before touching
    // the policy.
    const auto observer = m_observers.find(identity);
    if (observer != m_observers.end()) {
        QObject::disconnect(observer->destroyed);
        if (observer->window)
            observer->window->removeEventFilter(this);
        m_observers.erase(observer);
    }
    if (!m_tracked.remove(identity))
        return;
    if (m_tracked.isEmpty() && m_holds == 0)
        backToMenuBar();
}

void AppWindows::after(std::chrono::milliseconds delay, std::function<void()> step)
{
    // With this object as context, a pending step is dropped when the object is destroyed.
    QTimer::singleShot(delay, Qt::PreciseTimer, this, std::move(step));
}

void AppWindows::finishActivation(const QPointer<QWidget>& window, const std::function<void()>& done)
{
    // Lowered before done() runs, so the callback no longer sees this activation counted in
    // isActivating().
    --m_activations;
    if (window)
        m_presence.makeKeyAndOrderFront(window);
    if (done)
        done();
}

void AppWindows::show(QWidget* window)
{
    track(window);
    m_presence.setActivationPolicy(ActivationPolicy::regular);
    m_presence.makeKeyAndOrderFront(window);
    activate(window);
}

void AppWindows::track(QWidget* window)
{
    if (!window)
        return;
    const auto identity = reinterpret_cast<Identity>(window);
    // A window shown repeatedly is entered once, so a single close is enough to remove it.
    if (m_tracked.contains(identity))
        return;
    m_tracked.insert(identity);
    window->installEventFilter(this);
    Observation observation;
    observation.window = window;
    observation.destroyed =
        QObject::connect(window, &QObject::destroyed, this, [this, identity] { closed(identity); });
    m_observers.insert(identity, observation);
}

void AppWindows::untrack(QWidget* window)
{
    // Null does nothing here, as track() never stores it.
    closed(reinterpret_cast<Identity>(window));
}

void AppWindows::hold()
{
    ++m_holds;
    m_presence.setActivationPolicy(ActivationPolicy::regular);
}

void AppWindows::release()
{
    // A surplus release is ignored; a negative count would keep the idle test from ever matching.
    if (m_holds == 0)
        return;
    --m_holds;
    if (m_holds == 0 && m_tracked.isEmpty())
        backToMenuBar();
}

bool AppWindows::hasOpenWindows() const
{
    return !m_tracked.isEmpty();
}

bool AppWindows::isIdle() const
{
    return m_holds == 0 && m_tracked.isEmpty();
}

int AppWindows::holdCount() const
{
    return m_holds;
}

void AppWindows::returnToMenuBarIfIdle()
{
    // Unlike backToMenuBar(), this changes the policy alone and never hides the application.
    if (isIdle())
        m_presence.setActivationPolicy(ActivationPolicy::accessory);
}

void AppWindows::activate(QWidget* window, std::function<void()> done)
{
    QPointer<QWidget> weak(window);
    // A counter rather than a flag, because activations can overlap: with two under way,
    // isActivating() stays true until both have finished.
    ++m_activations;
    auto activation = [this, weak, done] {
        m_presence.activate();
        after(activationSettleTime, [this, weak, done] {
            if (m_presence.isActive()) {
                finishActivation(weak, done);
                return;
            }
            m_presence.forceActivate();
            after(forcedActivationSettleTime, [this, weak, done] { finishActivation(weak, done); });
        });
    };
    // The longest path waits 100 ms for the policy, 150 ms for the activation and 100 ms after
    // forcing it, 350 ms in all; an already regular application that becomes active at once needs
    // only 150 ms.
    if (m_presence.activationPolicy() != ActivationPolicy::regular) {
        m_presence.setActivationPolicy(ActivationPolicy::regular);
        after(policySettleTime, activation);
        return;
    }
    activation();
}

bool AppWindows::isActivating() const
{
    return m_activations > 0;
}

bool AppWindows::hidesAppWhenLastCloses() const
{
    return m_hidesAppWhenLastCloses;
}

void AppWindows::setHidesAppWhenLastCloses(bool hides)
{
    m_hidesAppWhenLastCloses = hides;
}

} // namespace Velmor
