#pragma once

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <chrono>
#include <functional>

class QWidget;

namespace Platform {
class AppPresence;
}

namespace Velmor {

// When the application shows itself as a regular application and when it goes back to the tray only.
// While a tracked window is open or a hold is taken the policy is regular; when the last one goes, the
// policy returns to accessory and the window that was active before ours comes back.
// The application keeps one for its whole life. GUI thread only. Tracking keeps no window alive.
class AppWindows : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds policySettleTime{100};
    static constexpr std::chrono::milliseconds activationSettleTime{150};
    static constexpr std::chrono::milliseconds forcedActivationSettleTime{100};

    // `presence` must outlive this object.
    explicit AppWindows(Platform::AppPresence& presence, QObject* parent = nullptr);
    ~AppWindows() override;

    Platform::AppPresence& presence() { return m_presence; }

    void show(QWidget* window);
    void track(QWidget* window);
    void untrack(QWidget* window);
    void hold();
    void release();
    bool hasOpenWindows() const;
    bool isIdle() const;
    int holdCount() const;
    void returnToMenuBarIfIdle();
    // Brings the application, and the window if one is given and still open, to the front; `done` runs on
    // the GUI thread when the steps are over (not when this object is gone first).
    void activate(QWidget* window, std::function<void()> done = {});
    // True while an activation is between its steps.
    bool isActivating() const;
    bool hidesAppWhenLastCloses() const;
    void setHidesAppWhenLastCloses(bool hides);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Identity = quintptr;
    struct Observation {
        QPointer<QWidget> window;
        QMetaObject::Connection destroyed;
    };

    void closed(Identity identity);
    void backToMenuBar();
    void after(std::chrono::milliseconds delay, std::function<void()> step);
    void finishActivation(const QPointer<QWidget>& window, const std::function<void()>& done);

    Platform::AppPresence& m_presence;
    QSet<Identity> m_tracked;
    int m_holds = 0;
    QHash<Identity, Observation> m_observers;
    bool m_hidesAppWhenLastCloses = true;
    int m_activations = 0;
};

} // namespace Velmor
