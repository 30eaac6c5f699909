/*
 * Keeps clipboard items in memory and lets a test watch and disturb their reading. Changes of
 * contents go through replaceItems(), which swaps the list, attaches the new items, finishes the
 * old providers and ends in moved(). Readers get views from pasteboardItems(), whose data is
 * fetched from the held items only when asked for. m_mutex guards the items, the read counts and
 * the hook, while hooks and providers are called outside it.
 */
#include "Platform/Pasteboard/FakePasteboard.h"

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
        // The hook runs before the fetch, so a test can replace the contents in between; m_source
        // keeps the old item alive for the read that follows.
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
    // Items can outlive the pasteboard through their shared pointers, so they are detached from it
    // here.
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
        // The callback holds a plain this, so a view must not be read for its data after the
        // pasteboard is gone.
        auto provider = std::make_shared<ReadThrough>(source, [this](const QString& type) {
            std::function<void(const QString&)> hook;
            {
                std::lock_guard lock(m_mutex);
                ++m_readCounts[type];
                // Copied so that it can run unlocked: a hook may call copy() or readCount(), which
                // take the same mutex.
                hook = m_onRead;
            }
            if (hook)
                hook(type);
        });
        const QStringList types = source->types();
        // An item without types still gets a view, which keeps the result in step with the held
        // list.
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
    replaceItems({});
}

bool FakePasteboard::writeObjects(const QList<PasteboardItemPtr>& items)
{
    // Refused writes are counted too, but leave the contents and the change count as they were.
    ++m_writes;
    if (!m_acceptsWrites)
        return false;
    replaceItems(items);
    return true;
}

void FakePasteboard::copy(const QList<PasteboardItemPtr>& items)
{
    // Neither counted as a write nor subject to m_acceptsWrites.
    replaceItems(items);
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
    // The count moves and the signal follows although the contents stay the same.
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
    finishProviders(previous);
    // Comes last, so whoever sees the new count finds the new items in place.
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

void FakePasteboard::moved()
{
    ++m_changeCount;
    // Delivered like the real one: queued onto the pasteboard's own thread.
    QMetaObject::invokeMethod(this, &Pasteboard::changeCountChanged, Qt::QueuedConnection);
}

} // namespace Platform
