#include "VelmorSystem/AppWindows.h"

#include "Platform/AppPresence/AppPresence.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

namespace Velmor::AppWindows {

namespace {
using Platform::ActivationPolicy;
using Platform::AppPresence;
using Identity = quintptr;

void closed(Identity identity);

// Sees a tracked window's close; whether the close went through is known only after the window handled
// it, so the check runs once the event is done.
class CloseWatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            QPointer<QWidget> window = qobject_cast<QWidget*>(watched);
            const auto identity = reinterpret_cast<Identity>(watched);
            QTimer::singleShot(0, this, [window, identity] {
                if (!window || !window->isVisible())
                    closed(identity);
            });
        }
        return false;
    }
};

struct Observation {
    QPointer<QWidget> window;
    QMetaObject::Connection destroyed;
};

struct State {
    QSet<Identity> tracked;
    int holds = 0;
    QHash<Identity, Observation> observers;
    bool hidesAppWhenLastCloses = true;
    int activations = 0;
    CloseWatcher* watcher = nullptr;
};

State& state()
{
    static State value;
    return value;
}

CloseWatcher* watcher()
{
    State& s = state();
    if (!s.watcher) {
        s.watcher = new CloseWatcher;
        if (QCoreApplication::instance())
            s.watcher->setParent(QCoreApplication::instance());
    }
    return s.watcher;
}

Identity identityOf(QWidget* window)
{
    return reinterpret_cast<Identity>(window);
}

void backToMenuBar()
{
    AppPresence& presence = AppPresence::shared();
    presence.setActivationPolicy(ActivationPolicy::accessory);
    if (state().hidesAppWhenLastCloses)
        presence.hide();
}

void closed(Identity identity)
{
    State& s = state();
    const auto observer = s.observers.find(identity);
    if (observer != s.observers.end()) {
        QObject::disconnect(observer->destroyed);
        if (observer->window)
            observer->window->removeEventFilter(watcher());
        s.observers.erase(observer);
    }
    if (!s.tracked.remove(identity))
        return;
    if (s.tracked.isEmpty() && s.holds == 0)
        backToMenuBar();
}

void after(std::chrono::milliseconds delay, std::function<void()> step)
{
    QTimer::singleShot(delay, Qt::PreciseTimer, watcher(), std::move(step));
}

void finishActivation(const QPointer<QWidget>& window, const std::function<void()>& done)
{
    --state().activations;
    if (window)
        AppPresence::shared().makeKeyAndOrderFront(window);
    if (done)
        done();
}
} // namespace

void show(QWidget* window)
{
    track(window);
    AppPresence& presence = AppPresence::shared();
    presence.setActivationPolicy(ActivationPolicy::regular);
    presence.makeKeyAndOrderFront(window);
    activate(window);
}

void track(QWidget* window)
{
    if (!window)
        return;
    State& s = state();
    const Identity identity = identityOf(window);
    if (s.tracked.contains(identity))
        return;
    s.tracked.insert(identity);
    window->installEventFilter(watcher());
    Observation observation;
    observation.window = window;
    observation.destroyed =
        QObject::connect(window, &QObject::destroyed, watcher(), [identity] { closed(identity); });
    s.observers.insert(identity, observation);
}

void untrack(QWidget* window)
{
    closed(identityOf(window));
}

void hold()
{
    ++state().holds;
    AppPresence::shared().setActivationPolicy(ActivationPolicy::regular);
}

void release()
{
    State& s = state();
    if (s.holds == 0)
        return;
    --s.holds;
    if (s.holds == 0 && s.tracked.isEmpty())
        backToMenuBar();
}

bool hasOpenWindows()
{
    return !state().tracked.isEmpty();
}

bool isIdle()
{
    return state().holds == 0 && state().tracked.isEmpty();
}

int holdCount()
{
    return state().holds;
}

void returnToMenuBarIfIdle()
{
    if (isIdle())
        AppPresence::shared().setActivationPolicy(ActivationPolicy::accessory);
}

void activate(QWidget* window, std::function<void()> done)
{
    QPointer<QWidget> weak(window);
    ++state().activations;
    auto activation = [weak, done] {
        AppPresence::shared().activate();
        after(activationSettleTime, [weak, done] {
            AppPresence& presence = AppPresence::shared();
            if (presence.isActive()) {
                finishActivation(weak, done);
                return;
            }
            presence.forceActivate();
            after(forcedActivationSettleTime, [weak, done] { finishActivation(weak, done); });
        });
    };
    AppPresence& presence = AppPresence::shared();
    if (presence.activationPolicy() != ActivationPolicy::regular) {
        presence.setActivationPolicy(ActivationPolicy::regular);
        after(policySettleTime, activation);
        return;
    }
    activation();
}

bool isActivating()
{
    return state().activations > 0;
}

bool hidesAppWhenLastCloses()
{
    return state().hidesAppWhenLastCloses;
}

void setHidesAppWhenLastCloses(bool hides)
{
    state().hidesAppWhenLastCloses = hides;
}

} // namespace Velmor::AppWindows
