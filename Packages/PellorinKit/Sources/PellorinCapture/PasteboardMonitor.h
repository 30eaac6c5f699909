#pragma once

#include "PellorinCapture/CountedLogLine.h"
#include "PellorinCore/CapturedClip.h"

#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QTimer;

namespace Platform {
class Pasteboard;
class PasteboardHistory;
class Workspace;
struct RunningApplication;
} // namespace Platform

namespace Pellorin {

// Notices each change of the clipboard and turns it into at most one captured clip. It polls the change
// count at once whenever the pasteboard reports a change (so rapid copies are not missed) and on a timer:
// where the pasteboard reports every change, the timer is only a rare fallback, so an idle program is not
// woken several times a second. It reads off the GUI thread on one serial read thread, and hands clips back
// on the GUI thread. Polling stops while the screens sleep or the user is switched out. Everything but the
// read runs on the GUI thread.
// Where the pasteboard takes each change's contents as it appears (X11), every change is read in turn,
// so a copy replaced at once is not missed; elsewhere the newest contents are read.
class PasteboardMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr double defaultInterval = 0.3; // seconds
    // The timer's period where the pasteboard reports every change itself.
    static constexpr std::chrono::seconds fallbackInterval{60};

    // Takes the pasteboard's change count now, so the contents present at start are never captured.
    PasteboardMonitor(Platform::Pasteboard& pasteboard, Platform::Workspace& workspace,
                      QObject* parent = nullptr);
    // Waits for a read in flight (reads end by their deadline).
    ~PasteboardMonitor() override;

    // Set by the owner at any time; each takes effect at the next poll. While paused, nothing is taken early.
    std::atomic<bool> isPaused{false};
    // Whether the copies of an application are ignored. Nothing is taken early while it answers true for
    // the application in front: the owner calls sourceRulesChanged() when its answers may have changed. It
    // is asked about the application's identifier, then about its window's class and instance; one true
    // answer ignores the application. Empty: none is. Asked on any thread: a copy made with no window in
    // front is judged by its owner's application on the pasteboard's own thread, before it is read.
    using SourceFilter = std::function<bool(const std::optional<QString>& bundleID)>;
    void setSourceFilter(SourceFilter shouldIgnore);

    // Starts (or restarts) polling with this period in seconds; installs the sleep and session observers
    // once.
    void start(double interval = defaultInterval);
    // Stops the timer; nothing else changes.
    void stop();
    // Marks the current contents as seen (after the program's own write).
    void skipCurrentContent();
    // No read in flight and no change since the last one seen.
    bool isUpToDate() const;
    // One polling step.
    void poll();
    // The answers of the source filter may have changed: what is in front is judged again now.
    void sourceRulesChanged();
    // Whether a copy made now, its contents owned by that window (0: not known), may be taken early (it is
    // judged again at the poll either way). Any thread.
    bool mayTakeEarly(quint64 ownerWindow) const;

    qint64 lastChangeCount() const { return m_lastChangeCount; }
    bool isReading() const { return m_isReading; }
    bool isSuspended() const { return m_isSuspended; }
    bool isPolling() const { return m_timer != nullptr; }
    double interval() const { return m_interval; }
    // The period the timer actually runs at; zero while not polling.
    std::chrono::milliseconds pollingPeriod() const;
    qsizetype observerCount() const { return m_observers.size(); }
    QThread& readQueue() { return m_readQueue; }

signals:
    // A change was read and is a clip to consider, in the order of the changes. GUI thread.
    void captured(const CapturedClip& clip);

private:
    void startTimer();
    void stopTimer();
    void observeSleepAndSessions();
    void suspend();
    void resume();
    // `gone`: the change could not be read at all, its contents replaced before the read began.
    void handBack(const std::optional<CapturedClip>& clip, qint64 change, bool gone);
    // The changes after `seen` and before `next` that someone made by copying (not an emptied clipboard,
    // not our own write): those passed over are lost copies.
    qint64 userChangesBetween(qint64 seen, qint64 next) const;
    void pollAgainIfBehind();
    // The pasteboard's history where it keeps one; without, no switch of windows is ever counted and
    // nothing is kept of earlier changes.
    qint64 frontChangeCount() const;
    void discardContentsUpTo(qint64 change);
    struct Source {
        std::optional<QString> bundleID;
        std::optional<QString> name;
        QStringList windowNames; // the window's class and instance: rules may name the application so
        bool noWindow = false;   // no window was in front: the clipboard's owner tells the application
    };
    Source frontSource();
    // The source an application stands for; absent names when it is this program.
    static Source sourceOf(const Platform::RunningApplication& application);
    // A change made with no window in front: the application of the window that owns the clipboard.
    Source ownerSource(qint64 change);
    // Whether the source filter answers true for any name the source goes by. Any thread.
    bool isIgnored(const Source& source) const;
    // The source the owner window's application stands for: none when it names none. Any thread.
    Source sourceOfWindow(quint64 window) const;
    // The source of the application that owns the window; absent when no application is known for it.
    // Remembered for a moment: a script copying in a loop owns the clipboard with one window again and
    // again, and finding its application takes several round trips to the display each time, on the
    // thread that must ask the owner for its data within milliseconds. Any thread.
    std::optional<Source> applicationSourceOfWindow(quint64 window) const;
    // Asks which application is in front and, when the answer surely belongs to the pasteboard's current
    // front change count, remembers it as the source of the copies made under that count.
    std::optional<Source> noteFront();
    // The application that was in front when the change was made; absent when that is not surely known.
    std::optional<Source> sourceOfChange(qint64 change);
    // Judges the application in front and keeps the answer for the early reads.
    void judgeFront();

    Platform::Pasteboard& m_pasteboard;
    Platform::PasteboardHistory* const m_history; // null where the pasteboard keeps none
    Platform::Workspace& m_workspace;
    mutable std::mutex m_filterLock;
    SourceFilter m_shouldIgnoreSource; // under m_filterLock
    qint64 m_lastChangeCount = 0;
    // Changes passed over unread, changes not read since the application in front is not known, copies
    // whose application could not be known: each counted in a line at most once per lostLogInterval.
    static constexpr std::chrono::milliseconds lostLogInterval{1000};
    CountedLogLine m_lostLine;
    CountedLogLine m_unjudgedLine;
    CountedLogLine m_unknownLine;
    std::unique_ptr<QTimer> m_timer;
    std::atomic<bool> m_isPolling{false}; // m_timer exists; read by the pasteboard's early reads
    // The last judgement of the application in front, for the early reads on the pasteboard's threads:
    // the pasteboard's front change count it was made at, times four, plus a FrontVerdict. A front change
    // counted since then makes it void: in doubt, nothing is taken early.
    enum FrontVerdict : qint64 { refused = 0, allowed = 1, ownerDecides = 2 };
    std::atomic<qint64> m_frontJudgement{0};
    // The application in front under each of the latest front change counts, oldest first. A copy is
    // judged by the one in front when it was made, not when it is polled: a switch of windows between the
    // two must not let a copy made in an ignored application through, nor lose one made elsewhere.
    struct Front {
        qint64 frontChanges = 0;
        Source source;
    };
    QList<Front> m_fronts;
    static constexpr qsizetype maxFronts = 64;
    struct KnownOwner {
        quint64 window = 0;
        std::optional<Source> source;
        std::chrono::steady_clock::time_point at;
    };
    mutable std::mutex m_ownersLock;
    mutable QList<KnownOwner> m_knownOwners; // under m_ownersLock, newest last
    static constexpr qsizetype maxKnownOwners = 8;
    // Long enough for a burst of copies, short enough that a window id handed to another program, or a
    // window that names its program late, is looked at again soon.
    static constexpr std::chrono::seconds knownOwnerLife{2};
    double m_interval = defaultInterval;
    bool m_isReading = false;
    bool m_isSuspended = false;
    QList<QMetaObject::Connection> m_observers;
    QThread m_readQueue;
    QObject* m_readContext = nullptr; // lives on m_readQueue
};

} // namespace Pellorin
