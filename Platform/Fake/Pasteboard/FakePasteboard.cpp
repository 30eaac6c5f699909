/*
 * Holds pasteboard items in memory and ties side records to a rising change count: the front count
 * at each change, the owners of copies, and copies kept for later reading. Clears, accepted writes
 * and copy() all go through replaceItems(), which swaps the items, finishes the old providers and
 * has moved() raise the count. Readers get views that pull bytes from the held items on demand.
 * One mutex guards the containers, while the read hook and the providers run outside it.
 */
#include "Platform/Fake/Pasteboard/FakePasteboard.h"

namespace Platform {

namespace {

// What a reader gets: a view of a held item that counts each read and lets a test act in the middle of
// a read. The held item's own providers still run, as they would for another application.
class ReadThrough : public PasteboardItemDataProvider {
public:
    ReadThrough(PasteboardItemPtr source, std::function<void(const QString&)> onRead)
        : m_source(std::move(source))
        , m_onRead(std::move(onRead))
    {
    }

    void provideData(Pasteboard&, PasteboardItem& item, const QString& type) override
    {
        // Runs before the bytes are fetched, so a test can replace the pasteboard between the
        // request and the answer. The shared pointer keeps the source item alive meanwhile.
        if (m_onRead)
            m_onRead(type);
        if (const std::optional<QByteArray> bytes = m_source->data(type))
            item.setData(*bytes, type);
    }
    void finishedWithDataProvider(Pasteboard&) override {}

private:
    PasteboardItemPtr m_source;
    std::function<void(const QString&)> m_onRead;
};

} // namespace

FakePasteboard::~FakePasteboard()
{
    // Items are shared and may outlive the pasteboard, so they are detached from it here.
    finishProviders(m_items);
}

std::optional<QList<PasteboardItemPtr>> FakePasteboard::pasteboardItems()
{
    if (m_itemsAbsent)
        return std::nullopt;
    QList<PasteboardItemPtr> held;
    {
        std::lock_guard lock(m_mutex);
        held = m_items;
    }
    QList<PasteboardItemPtr> result;
    for (const PasteboardItemPtr& source : held) {
        auto view = std::make_shared<PasteboardItem>();
        auto provider = std::make_shared<ReadThrough>(source, [this](const QString& type) {
            std::function<void(const QString&)> hook;
            {
                std::lock_guard lock(m_mutex);
                // Counted before the hook runs, and even when the source turns out to have no data
                // for the type.
                ++m_readCounts[type];
                hook = m_onRead;
            }
            // Called from a copy with the mutex released, because a hook that calls copy() or
            // readCount() would otherwise lock it twice and hang.
            if (hook)
                hook(type);
        });
        const QStringList types = source->types();
        if (!types.isEmpty())
            view->setDataProvider(provider, types);
        view->attach(this);
        result.append(view);
    }
    return result;
}

void FakePasteboard::clearContents()
{
    ++m_clears;
    // An empty replacement still moves the change count, so a clear followed by an accepted write
    // goes from 1 to 3.
    replaceItems({});
}

bool FakePasteboard::writeObjects(const QList<PasteboardItemPtr>& items)
{
    ++m_writes;
    // A refused write is counted in writeCount(), but the items and the change count stay
    // untouched.
    if (!m_acceptsWrites)
        return false;
    replaceItems(items);
    return true;
}

void FakePasteboard::copy(const QList<PasteboardItemPtr>& items)
{
    // Must come first: the owner and the kept entry below are filed under the count this call
    // produces.
    replaceItems(items);
    std::lock_guard lock(m_mutex);
    if (m_nextOwner != 0)
        m_owners.insert(m_changeCount.load(), m_nextOwner.load());
    // isWanted runs with the mutex held, so it must not call back into methods that lock it.
    if (m_keepsEveryChange && m_policy.isWanted && m_policy.isWanted(m_nextOwner))
        m_kept.append({m_changeCount.load(), items});
}

void FakePasteboard::setEarlyReadPolicy(EarlyReadPolicy policy)
{
    std::lock_guard lock(m_mutex);
    m_policy = std::move(policy);
}

bool FakePasteboard::hasEarlyReadPolicy() const
{
    std::lock_guard lock(m_mutex);
    return m_policy.isWanted && m_policy.typesToRead;
}

void FakePasteboard::discardContentsUpTo(qint64 change)
{
    std::lock_guard lock(m_mutex);
    m_kept.removeIf([&](const auto& kept) { return kept.first <= change; });
}

qsizetype FakePasteboard::keptCount() const
{
    std::lock_guard lock(m_mutex);
    return m_kept.size();
}

void FakePasteboard::switchFront(bool notify)
{
    ++m_frontChanges;
    if (notify)
        emit frontChanged();
}

qint64 FakePasteboard::oldestReadableChange(qint64 seen)
{
    std::lock_guard lock(m_mutex);
    // Entries are appended as the count rises, so dropping from the front is enough. With 3, 5 and
    // 6 kept and seen at 3, entry 3 goes and 5 is the answer; with seen at 6 nothing is left and
    // the current count is returned.
    while (!m_kept.isEmpty() && m_kept.first().first <= seen)
        m_kept.removeFirst();
    return m_kept.isEmpty() ? m_changeCount.load() : m_kept.first().first;
}

namespace {

// One kept change: its items, and its own change count for good.
class KeptChange : public Pasteboard {
public:
    KeptChange(qint64 change, QList<PasteboardItemPtr> items)
        : m_change(change)
        , m_items(std::move(items))
    {
    }
    qint64 changeCount() const override { return m_change; }
    // Hands out the copied items themselves, not views, so these reads reach neither the hook nor
    // readCount().
    std::optional<QList<PasteboardItemPtr>> pasteboardItems() override { return m_items; }
    void clearContents() override {}
    bool writeObjects(const QList<PasteboardItemPtr>&) override { return false; }
    int accessBehavior() const override { return 2; }

private:
    qint64 m_change;
    QList<PasteboardItemPtr> m_items;
};

} // namespace

std::unique_ptr<Pasteboard> FakePasteboard::contentsOfChange(qint64 change)
{
    std::lock_guard lock(m_mutex);
    for (const auto& [count, items] : std::as_const(m_kept)) {
        if (count == change)
            return std::make_unique<KeptChange>(change, items);
    }
    // Also the result for a current count that was never kept, which oldestReadableChange() can
    // return.
    return nullptr;
}

PasteboardItemPtr FakePasteboard::makeItem(const QList<std::pair<QString, QByteArray>>& flavors)
{
    auto item = std::make_shared<PasteboardItem>();
    for (const auto& [type, bytes] : flavors)
        item->setData(bytes, type);
    return item;
}

QList<PasteboardItemPtr> FakePasteboard::items() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}

void FakePasteboard::bumpChangeCount()
{
    moved();
}

void FakePasteboard::setOnRead(std::function<void(const QString& type)> hook)
{
    std::lock_guard lock(m_mutex);
    m_onRead = std::move(hook);
}

int FakePasteboard::readCount(const QString& type) const
{
    std::lock_guard lock(m_mutex);
    return m_readCounts.value(type);
}

void FakePasteboard::replaceItems(const QList<PasteboardItemPtr>& items)
{
    QList<PasteboardItemPtr> previous;
    {
        std::lock_guard lock(m_mutex);
        previous = std::exchange(m_items, items);
    }
    for (const PasteboardItemPtr& item : items)
        item->attach(this);
    // Outside the lock, since the providers receive this pasteboard and may call into it.
    finishProviders(previous);
    moved();
}

void FakePasteboard::finishProviders(const QList<PasteboardItemPtr>& items)
{
    for (const PasteboardItemPtr& item : items) {
        for (const auto& provider : item->dataProviders())
            provider->finishedWithDataProvider(*this);
        item->attach(nullptr);
    }
}

std::optional<qint64> FakePasteboard::frontChangeCountAt(qint64 change) const
{
    std::lock_guard lock(m_mutex);
    const auto at = m_frontAt.constFind(change);
    // The starting count of 1 has no entry, as only moved() adds them.
    if (at == m_frontAt.cend())
        return std::nullopt;
    return *at;
}

void FakePasteboard::moved()
{
    {
        std::lock_guard lock(m_mutex);
        // Filed under the coming count before the count moves, so whoever sees the new value finds
        // its entry. At count 1 with two front changes, this stores 2 under key 2.
        m_frontAt.insert(m_changeCount.load() + 1, m_frontChanges.load());
        ++m_changeCount;
    }
    // Delivered like the real one: queued onto the pasteboard's own thread.
    if (m_reportsChanges)
        QMetaObject::invokeMethod(this, &Pasteboard::changeCountChanged, Qt::QueuedConnection);
}

} // namespace Platform
