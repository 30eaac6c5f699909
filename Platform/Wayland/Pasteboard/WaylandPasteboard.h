#pragma once

#include "Platform/Linux/Pasteboard/CoalescedSignal.h"
#include "Platform/Pasteboard/Pasteboard.h"
#include "Platform/Pasteboard/PasteboardHistory.h"
#include "Platform/Wayland/Pasteboard/WaylandEarlyReader.h"
#include "Platform/Wayland/Pasteboard/WaylandSelection.h"
#include "Platform/Wayland/WaylandDataControl.h"

#include <QHash>
#include <QMimeData>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace Platform {

class WaylandConnection;

// The Wayland clipboard as a pasteboard, through the compositor's data-control protocol: each selection
// event is one change, its offer is read through pipes (never on the GUI thread), and a write offers our
// own source, whose every data request is a served request. Offers vanish as soon as the clipboard moves
// on, so each change is taken the moment it arrives while the early-read policy wants it.
class WaylandPasteboard : public Pasteboard, public PasteboardHistory {
    Q_OBJECT
public:
    // The limits of a read, the same as on X11: a source that sends nothing for `silence` has stopped, a
    // replaced one gets `grace` to begin answering; a type over maxFlavorBytes is left out, and so are the
    // types that would take a read past maxReadBytes in all (the text, read first, stays).
    struct Limits {
        std::chrono::milliseconds silence{3000};
        std::chrono::milliseconds grace{500};
        qint64 maxFlavorBytes = 31'457'280;
        qint64 maxReadBytes = 64LL * 1024 * 1024;
    };
    // How long a write waits for its own change to be counted.
    static constexpr std::chrono::milliseconds ownChangeWait{200};
    // How long another program gets to take the bytes of one request of our own contents.
    static constexpr std::chrono::milliseconds serveWait{5000};
    // Bounds on what one offer may announce.
    static constexpr qsizetype maxMimeTypes = 256;
    static constexpr qsizetype maxMimeTypeLength = 1024;
    // Changes kept for reading, and types taken at once per change.
    static constexpr qsizetype maxHeldChanges = 64;
    static constexpr qint64 maxHeldBytes = 256LL * 1024 * 1024;
    static constexpr qsizetype maxTypesAtOnce = 32;

    WaylandPasteboard(std::shared_ptr<WaylandConnection> connection, QObject* parent = nullptr);
    WaylandPasteboard(std::shared_ptr<WaylandConnection> connection, Limits limits,
                      QObject* parent = nullptr);
    ~WaylandPasteboard() override;

    // Whether the compositor gave us a data-control device for its seat.
    bool isConnected() const;

    qint64 changeCount() const override { return m_changeCount.load(); }
    // Every change, ours included, comes as the compositor's selection event, and each one signals.
    bool reportsEveryChange() const override { return isConnected(); }
    std::optional<QList<PasteboardItemPtr>> pasteboardItems() override;
    void clearContents() override;
    bool writeObjects(const QList<PasteboardItemPtr>& items) override;
    bool offerWrittenAsPrimary() override;
    int accessBehavior() const override { return 2; }
    void setRefusedTypes(const QSet<QString>& types) override;
    PasteboardHistory* history() override { return this; }
    void setEarlyReadPolicy(EarlyReadPolicy policy) override;
    qint64 oldestReadableChange(qint64 seen) override;
    std::unique_ptr<Pasteboard> contentsOfChange(qint64 change) override;
    void discardContentsUpTo(qint64 change) override;
    qint64 frontChangeCount() const override;
    std::optional<qint64> frontChangeCountAt(qint64 change) const override;
    std::optional<qint64> settledFrontChangeCount() override;
    bool isEmptyOrOwnChange(qint64 change) const override;

private:
    // What one write offers; the data lives on the GUI thread and is dropped there.
    struct Written {
        std::unique_ptr<QMimeData> data;
    };
    struct Source {
        WaylandPasteboard* owner;
        wl_proxy* proxy;
        std::shared_ptr<Written> written;
        // Offers a clipboard write as the primary selection: its end leaves the clipboard's data alone.
        bool primary = false;
    };
    // An offer announced and not yet made a selection: its types, and how many it announced in all.
    struct Announced {
        QList<QByteArray> mimeTypes;
        qsizetype count = 0;
    };

    static void dataOffer(void* data, wl_proxy* device, wl_proxy* offer);
    static void selection(void* data, wl_proxy* device, wl_proxy* offer);
    static void finished(void* data, wl_proxy* device);
    static void primarySelection(void* data, wl_proxy* device, wl_proxy* offer);
    static void offerMimeType(void* data, wl_proxy* offer, const char* mimeType);
    static void sourceSend(void* data, wl_proxy* source, const char* mimeType, int32_t fd);
    static void sourceCancelled(void* data, wl_proxy* source);

    void selectionChanged(wl_proxy* offer);
    // Asks the source for the types the policy wants taken of the change and marks them as being taken;
    // the pipes (type, read end) for the early reader, or absent when nothing is taken.
    std::optional<QList<std::pair<QByteArray, int>>> takeEarly(const WaylandSelectionPtr& selection);
    void serve(const std::weak_ptr<Written>& written, const QByteArray& mimeType, int fd);
    bool waitForChange(qint64 before, std::chrono::milliseconds wait);
    WaylandSelectionPtr selectionOf(qint64 change) const;
    std::shared_ptr<class WaylandReadSession> session(WaylandSelectionPtr selection);
    QSet<QString> refusedTypes() const;
    void trim(); // under m_mutex

    std::shared_ptr<WaylandConnection> m_connection;
    Limits m_limits;
    WaylandDataControl m_protocol;
    wl_proxy* m_device = nullptr;
    int m_activeListener = -1;

    // Event thread only.
    QHash<wl_proxy*, Announced> m_offers;
    QHash<wl_proxy*, Source*> m_sources;
    // Our latest clipboard write, its types and the change it made (GUI thread).
    std::weak_ptr<Written> m_written;
    QList<QByteArray> m_writtenTypes;
    qint64 m_writtenChange = -1;

    std::atomic<qint64> m_changeCount{0};
    CoalescedSignal m_changeSignal; // many changes in a burst, one queued signal
    CoalescedSignal m_frontSignal;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    WaylandSelectionPtr m_current;
    std::deque<WaylandSelectionPtr> m_held;          // taken early, not yet read
    std::deque<std::pair<qint64, qint64>> m_frontAt; // change -> switches of windows counted then
    std::deque<qint64> m_emptyChanges;               // the latest changes that offered nothing

    std::mutex m_policyMutex;
    EarlyReadPolicy m_policy;
    QSet<QString> m_refused;

    std::unique_ptr<WaylandEarlyReader> m_earlyReader;
};

} // namespace Platform
