#pragma once

#include "Platform/Linux/Pasteboard/CoalescedSignal.h"
#include "Platform/Pasteboard/Pasteboard.h"
#include "Platform/Pasteboard/PasteboardHistory.h"
#include "Platform/X11/Pasteboard/X11ClipboardConnection.h"

#include <QPointer>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

class QMimeData;

namespace Platform {

class X11EarlyReader;

// The X11 CLIPBOARD selection as a pasteboard. The change count counts selection-owner changes seen on
// our own X connection; reading asks the owner over that connection (never on the GUI thread); writing
// hands Qt's clipboard a lazily answering QMimeData.
class X11Pasteboard : public Pasteboard, public PasteboardHistory {
    Q_OBJECT
public:
    // The limits of a read. An owner that answers late but answers is waited for: a read is given up when
    // nothing of a transfer has come for `silence`, or once a later copy came and `grace` has passed since.
    // A target with more than maxFlavorBytes is left out, and so is one that would take the read past
    // maxReadBytes in all (the formats a copy too large keeps are read first).
    struct Limits {
        std::chrono::milliseconds silence{3000};
        std::chrono::milliseconds grace{500};
        qint64 maxFlavorBytes = 31'457'280; // the largest flavor the history keeps
        qint64 maxReadBytes = 64LL * 1024 * 1024;
        X11ClipboardConnection::Patience patience() const { return {silence, grace}; }
    };
    // How long a write waits for its own owner change to be counted.
    static constexpr std::chrono::milliseconds ownChangeWait{200};
    // How long a write lets Qt handle owner changes it has not seen yet.
    static constexpr std::chrono::milliseconds qtCatchUpWait{200};
    // How long settledFrontChangeCount() waits for our own connection to catch up with the server.
    static constexpr std::chrono::milliseconds settleWait{1000};

    explicit X11Pasteboard(const QString& displayName = {}, QObject* parent = nullptr);
    X11Pasteboard(const QString& displayName, Limits limits, QObject* parent = nullptr);
    ~X11Pasteboard() override;

    bool isConnected() const;
    const Limits& limits() const { return m_limits; }

    qint64 changeCount() const override;
    // Owner changes arrive as XFixes events on our own connection, each one reported.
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
    quint64 ownerWindowOfChange(qint64 change) const override;
    bool isEmptyOrOwnChange(qint64 change) const override;

    // How many changes' contents taken early are held, waiting to be read.
    qsizetype heldChangeCount();

private:
    void ownerChanged(const X11ClipboardConnection::OwnerChange& change);
    void activeWindowChanged();
    // Qt claims the selection with the time of the last X event it handled, and the server ignores a claim
    // older than the last owner change; so before a claim Qt handles the changes it has not seen yet.
    void letQtCatchUp();
    bool claim(const QList<PasteboardItemPtr>& items, std::chrono::milliseconds wait);

    Limits m_limits;
    // Before the connection: its dispatcher thread may report a change while the connection is being made.
    std::mutex m_earlyMutex; // the dispatcher's use of m_early against its end
    std::unique_ptr<X11EarlyReader> m_early;
    CoalescedSignal m_changeSignal; // many changes in a burst, one queued signal
    CoalescedSignal m_frontSignal;
    std::unique_ptr<X11ClipboardConnection> m_connection;
    // The resources of Qt's connection, which owns the clipboard for our own writes.
    uint32_t m_ownBase = 0;
    uint32_t m_ownMask = 0;
    qint64 m_countSeenByQt = 0; // GUI thread
    // The items of our latest write and the change it made (GUI thread).
    QList<PasteboardItemPtr> m_written;
    qint64 m_writtenChange = 0;
    mutable std::mutex m_refusedMutex;
    QSet<QString> m_refusedTypes;
};

} // namespace Platform
