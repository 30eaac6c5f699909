#pragma once

#include "PellorinCore/ClipItem.h"
#include "PellorinCore/PasteAdvanceGate.h"
#include "PellorinCore/PasteQueue.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace Platform {
class KeyEventTap;
class KeyboardEventAccess;
class Pasteboard;
} // namespace Platform

namespace Pellorin {

class KeyboardLayout;

class PasteKeyListener;
class StackPanel;

// Collects the clips the user copies, one after another, and pastes them in that order with plain
// Ctrl+V presses: the head of the queue stays on the clipboard, and each Ctrl+V the user presses
// anywhere drops it once the target has fetched it and puts the next item up. It stops by itself when
// the last item has been pasted. Seeing the presses needs the input-monitoring access; without it the
// stack only advances when the user removes the head. GUI thread only.
class PasteStack : public QObject {
    Q_OBJECT
public:
    struct Timing {
        // After a Ctrl+V, how long the head stays on the clipboard at least.
        std::chrono::milliseconds advanceDelay{150};
        // An X11 target fetches after the key press; a target that never fetches holds the stack this long.
        std::chrono::milliseconds fetchTimeout{1000};
        // A fetch seen this long before the press was noticed still belongs to it: the press and the
        // target's request reach us on different connections, in either order.
        std::chrono::milliseconds fetchLead{100};
        // Our own synthetic Ctrl+V is seen by the listener too: presses are ignored while its paste is
        // under way, and at least this long after it.
        std::chrono::milliseconds ignoreOwnPaste{800};
        // A paste of ours whose end is never announced frees the presses after this long all the same.
        std::chrono::milliseconds ownPasteHoldLimit{3000};
        // From a write to "Paste Next"'s synthetic Ctrl+V.
        std::chrono::milliseconds pasteNextKeystroke{60};
        std::chrono::milliseconds permissionCheckInterval{2000};
    };

    // Everything the stack touches outside itself, so that tests can stand in for the system.
    struct Environment {
        // The stored item, absent when none has the identifier; throws the store's errors.
        std::function<std::optional<ClipItem>(const QUuid& id)> loadItem;
        // The paste service's write: calls `done` on the GUI thread with whether the clipboard was written.
        std::function<void(const QList<ClipItem>& items, bool plainText, bool markUsed, bool onlyIfUpToDate,
                           std::function<void(bool written)> done)>
            writeToPasteboard;
        std::shared_ptr<Platform::KeyEventTap> keyTap;
        std::shared_ptr<Platform::KeyboardEventAccess> keyAccess;
        // Where the key code of the user's Ctrl+V comes from; outlives the stack.
        KeyboardLayout* keyboardLayout = nullptr;
        // The clipboard the head is written to: it tells when another application fetches our data.
        // Without it an advance waits the minimum delay only.
        Platform::Pasteboard* pasteboard = nullptr;
        std::function<bool()> isInputMonitoringGranted;
        // Asks the system for input monitoring; the answer is not used.
        std::function<void()> requestInputMonitoring;
        // Asks again or opens the settings page, whichever fits.
        std::function<void()> requestOrOpenInputMonitoringSettings;
        std::function<bool()> isPostEventsGranted;
        std::function<void()> sendPaste;
        // A toast with a text and a symbol name (the owner applies the screen-sharing setting).
        std::function<void(const QString& text, const QString& symbol)> toast;
        std::function<void(const QString& operation, const std::exception& error)> report;
        std::function<bool()> hideDuringScreenSharing;
        // Calls `then` on the GUI thread once `duration` has passed on a monotonic clock.
        std::function<void(std::chrono::milliseconds duration, std::function<void()> then)> wait;
        // Calls `then` on the GUI thread once the pasteboard's fetch count has passed `since` and the
        // fetches have stopped for a moment, or once `limit` has passed (PasteboardFetchWait by default).
        std::function<void(qint64 since, std::chrono::milliseconds limit, std::function<void()> then)>
            waitForFetch;
        // The stack's clock, monotonic by default, so that a step of the wall clock neither skips nor
        // stretches the window after our own paste. Its moments are dates only because the gate compares
        // dates.
        std::function<QDateTime()> now;
        // Builds the panel when the stack first shows it; absent: the stack has no panel.
        std::function<std::unique_ptr<StackPanel>(PasteStack& stack)> makePanel;
    };

    static QString loadItemOperation();

    PasteStack(Environment environment, Timing timing, QObject* parent = nullptr);
    explicit PasteStack(Environment environment, QObject* parent = nullptr);
    ~PasteStack() override;

    bool isActive() const { return m_isActive; }
    bool canAdvanceAutomatically() const { return m_canAdvanceAutomatically; }
    const PasteQueue<ClipItem>& queue() const { return m_queue; }
    const Timing& timing() const { return m_timing; }
    // The panel, once the stack has shown it.
    StackPanel* panel() const { return m_window.get(); }
    // Whether the permission re-check runs.
    bool isCheckingPermission() const { return m_permissionCheck != nullptr; }
    bool isListening() const;

    void start();
    void stop();
    // Starts when inactive, stops when active: the shortcut and the tray menu.
    void toggle();
    // Appends the stored item (moving a queued copy of it to the end). Does not look at isActive.
    void add(const QUuid& itemID);
    void remove(const QUuid& itemID);
    void moveToFront(const QUuid& itemID);
    // Empties the queue; the stack stays active and the clipboard keeps its contents.
    void clear();
    // Pastes the head with a synthetic Ctrl+V and advances.
    void pasteNext();
    // Tries the Ctrl+V listener again, or asks for the access.
    void retryKeyMonitor();
    // Puts the head back on the clipboard, unless the clipboard changed since the capture last looked.
    // `done` (optional) runs when the write is over.
    void syncPasteboard(std::function<void()> done = {});
    // Presses of Ctrl+V are ignored until then (a moment of the stack's clock).
    void ignorePastes(const QDateTime& until);

    // Who sends a synthetic Ctrl+V of ours: the stack's "Paste Next", or a paste from the history panel.
    enum class OwnPaste { pasteNext = 1, historyPaste = 2 };
    // Our own Ctrl+V is about to go out: the user's presses are ignored until its paste is over (the
    // target has fetched, or the fetch timeout passed, and the head is back), and at least
    // ignoreOwnPaste after the keystroke. Without a release the presses count again after
    // ownPasteHoldLimit.
    void holdForOwnPaste(OwnPaste paste);
    void releaseOwnPaste(OwnPaste paste);

signals:
    void queueChanged();
    void isActiveChanged(bool active);
    void canAdvanceAutomaticallyChanged(bool canAdvance);

private:
    void setActive(bool active);
    void setCanAdvanceAutomatically(bool canAdvance);
    void installKeyMonitor();
    void recheckPermission();
    void didPressPaste();
    // Advances once the fetch count has passed `since` and the fetches have gone quiet (or the pull
    // timeout passed), then `done`.
    void advanceAfterFetch(qint64 since, std::function<void()> done);
    void advance(std::function<void()> done);
    void writeHead(bool markUsed, bool onlyIfUpToDate, std::function<void(bool written)> done);
    void updatePanelFrame();
    qint64 fetchCount() const;
    // The fetch count a press's paste must pass: a fetch served just before the press was noticed
    // already belongs to it.
    qint64 fetchesBeforePress() const;

    Environment m_environment;
    Timing m_timing;
    std::unique_ptr<StackPanel> m_window;
    std::unique_ptr<PasteKeyListener> m_pasteListener;
    PasteAdvanceGate m_gate;
    QTimer* m_permissionCheck = nullptr;
    PasteQueue<ClipItem> m_queue;
    bool m_isActive = false;
    bool m_canAdvanceAutomatically = false;
    // Counts starts, so that a wait begun before a stop does nothing to the next run.
    quint64 m_run = 0;
    // The pasteboard's fetch count when the head was last written: only later fetches can be of this head.
    qint64 m_fetchesAtHeadWrite = 0;
    // Our own pastes under way (OwnPaste flags), and when the latest one's keystroke went out.
    int m_ownPastes = 0;
    QDateTime m_ownKeystrokeAt;
};

} // namespace Pellorin
