#pragma once

#include "PellorinCore/ClipItem.h"
#include "PellorinStack/PasteAdvanceGate.h"
#include "PellorinStack/PasteQueue.h"
#include "Services/ClipWriter.h"
#include "Services/PasteClock.h"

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
class KeyEventPoster;
class KeyEventTap;
class KeyboardEventAccess;
class Pasteboard;
class PermissionServices;
class Workspace;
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

    // What the stack works through; every one outlives the stack.
    struct Parts {
        // The stored item, absent when none has the identifier; throws the store's errors.
        std::function<std::optional<ClipItem>(const QUuid& id)> loadItem;
        // The paste service's writes.
        ClipWriter& writer;
        // The clipboard the head is written to: it tells when another application fetches our data, and
        // each head is offered as the primary selection too, which a terminal's Shift+Insert pastes.
        Platform::Pasteboard& pasteboard;
        // The user's Ctrl+V, heard through the key tap while input monitoring allows it.
        std::shared_ptr<Platform::KeyEventTap> keyTap;
        std::shared_ptr<Platform::KeyboardEventAccess> keyAccess;
        // Where the key code of the user's Ctrl+V comes from, and that of "Paste Next"'s own.
        KeyboardLayout& keyboardLayout;
        Platform::PermissionServices& permissions;
        // "Paste Next"'s keystroke goes to the application in front: a terminal gets its own.
        Platform::KeyEventPoster& keyEventPoster;
        Platform::Workspace& workspace;
        // Builds the panel when the stack first shows it; empty: the stack has no panel.
        std::function<std::unique_ptr<StackPanel>(PasteStack& stack)> makePanel;
    };

    static QString loadItemOperation();

    // Without a clock, the program's (SystemPasteClock on the parts' pasteboard).
    PasteStack(Parts parts, Timing timing, std::unique_ptr<PasteClock> clock = nullptr,
               QObject* parent = nullptr);
    explicit PasteStack(Parts parts, QObject* parent = nullptr);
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
    // A paste from the history panel sends its keystroke (the paste service's willSimulatePaste): the
    // user's presses do not advance the stack meanwhile.
    void historyPasteWillSend();
    // Its keystroke went out (didSimulatePaste): the head goes back on the clipboard, and the presses count
    // again once it is.
    void historyPasteDidSend();
    // A copy was stored: it joins the queue while the stack runs.
    void copyStored(const QUuid& itemID);

signals:
    // A stored item could not be loaded: to be told to the user.
    void failed(const QString& operation, const std::exception& error);
    // "Paste Next" copied the head but may not post the keystroke: the user pastes it.
    void hintRequested(const QString& text);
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
    // A head is on the clipboard: fetches from now on are of it.
    void headWritten();
    qint64 fetchCount() const;
    // The fetch count a press's paste must pass: a fetch served just before the press was noticed
    // already belongs to it.
    qint64 fetchesBeforePress() const;

    Parts m_parts;
    std::unique_ptr<PasteClock> m_clock;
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
