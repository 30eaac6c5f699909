#pragma once

#include "Platform/Pasteboard/Pasteboard.h"
#include "Platform/Pasteboard/PasteboardHistory.h"

#include <QHash>

#include <atomic>
#include <functional>
#include <mutex>

namespace Platform {

// An in-memory pasteboard for the logic above it: the change count moves on every clear and every
// write, providers are asked when data is read, and tests play the other applications.
class FakePasteboard : public Pasteboard, public PasteboardHistory {
    Q_OBJECT
public:
    using Pasteboard::Pasteboard;
    ~FakePasteboard() override;

    qint64 changeCount() const override { return m_changeCount.load(); }
    bool reportsEveryChange() const override { return m_reportsChanges.load(); }
    std::optional<QList<PasteboardItemPtr>> pasteboardItems() override;
    void clearContents() override;
    bool writeObjects(const QList<PasteboardItemPtr>& items) override;
    bool offerWrittenAsPrimary() override
    {
        ++m_primaryOffers;
        return m_hasPrimary.load();
    }
    int accessBehavior() const override { return m_accessBehavior.load(); }
    PasteboardHistory* history() override { return m_keepsHistory.load() ? this : nullptr; }
    void setEarlyReadPolicy(EarlyReadPolicy policy) override;
    qint64 oldestReadableChange(qint64 seen) override;
    std::unique_ptr<Pasteboard> contentsOfChange(qint64 change) override;
    void discardContentsUpTo(qint64 change) override;
    qint64 frontChangeCount() const override { return m_frontChanges.load(); }
    std::optional<qint64> frontChangeCountAt(qint64 change) const override;
    quint64 ownerWindowOfChange(qint64 change) const override
    {
        std::lock_guard lock(m_mutex);
        return m_owners.value(change);
    }
    // The owner window the next copy() is made with (0: none told).
    void setOwnerWindow(quint64 window) { m_nextOwner = window; }

    // Test controls.
    // Another application copies: replaces the items and moves the change count.
    void copy(const QList<PasteboardItemPtr>& items);
    // One item with these (type, bytes) pairs in order.
    static PasteboardItemPtr makeItem(const QList<std::pair<QString, QByteArray>>& flavors);
    // The items currently held (what another application would see), without asking providers.
    QList<PasteboardItemPtr> items() const;
    // Moves the change count without touching the items (a change nobody could read in time).
    void bumpChangeCount();
    void setAccessBehavior(int value) { m_accessBehavior = value; }
    // When false, plays a system that tells of no change: changeCountChanged() is never emitted and only
    // asking the count finds a change.
    void setReportsChanges(bool reports) { m_reportsChanges = reports; }
    // When false, writeObjects() answers false and keeps nothing (the system refused the write).
    void setAcceptsWrites(bool accepts) { m_acceptsWrites = accepts; }
    // When set, pasteboardItems() answers absent (a system that offers no item list).
    void setItemsAbsent(bool absent) { m_itemsAbsent = absent; }
    // Called (on the reading thread) each time an item's data is read through pasteboardItems();
    // lets tests change the pasteboard in the middle of a read.
    void setOnRead(std::function<void(const QString& type)> hook);
    // How many data reads went through pasteboardItems() items, per type.
    int readCount(const QString& type) const;
    // Plays a system whose contents vanish once replaced but are taken as they appear: while the early
    // read policy wants it, each copy() is kept and can be read after later ones.
    void setKeepsEveryChange(bool keeps) { m_keepsEveryChange = keeps; }
    // When false, plays a system that tells nothing of earlier changes or of the window in front:
    // history() answers null.
    void setKeepsHistory(bool keeps) { m_keepsHistory = keeps; }
    bool hasEarlyReadPolicy() const;
    // How many changes taken early are held.
    qsizetype keptCount() const;
    // The active window changed: counts it and emits frontChanged() when `notify` (else it stays unseen).
    void switchFront(bool notify = true);
    int clearCount() const { return m_clears.load(); }
    int writeCount() const { return m_writes.load(); }
    // Whether offerWrittenAsPrimary() succeeds, and how often it was asked.
    void setHasPrimary(bool has) { m_hasPrimary = has; }
    int primaryOfferCount() const { return m_primaryOffers.load(); }

private:
    void replaceItems(const QList<PasteboardItemPtr>& items);
    void finishProviders(const QList<PasteboardItemPtr>& items);
    void moved();

    mutable std::mutex m_mutex;
    QList<PasteboardItemPtr> m_items;
    std::function<void(const QString&)> m_onRead;
    QHash<QString, int> m_readCounts;
    std::atomic<qint64> m_changeCount{1};
    std::atomic<int> m_accessBehavior{2};
    std::atomic<bool> m_acceptsWrites{true};
    std::atomic<bool> m_itemsAbsent{false};
    std::atomic<int> m_clears{0};
    std::atomic<int> m_writes{0};
    std::atomic<bool> m_hasPrimary{true};
    std::atomic<int> m_primaryOffers{0};
    std::atomic<bool> m_keepsEveryChange{false};
    std::atomic<bool> m_keepsHistory{true};
    std::atomic<bool> m_reportsChanges{true};
    std::atomic<qint64> m_frontChanges{0};
    EarlyReadPolicy m_policy;
    QList<std::pair<qint64, QList<PasteboardItemPtr>>> m_kept;
    QHash<qint64, qint64> m_frontAt; // change count -> front change count when it was made
    QHash<qint64, quint64> m_owners; // change count -> owner window
    std::atomic<quint64> m_nextOwner{0};
};

} // namespace Platform
