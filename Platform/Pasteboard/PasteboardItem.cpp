/*
 * Keeps a list of type entries behind one mutex, where an entry can hold bytes, a provider, or
 * both. Writers append entries or fill existing ones in place, so the order of first offering
 * stays. A read returns stored bytes, or drops the lock, lets the provider write back through
 * setData() and looks again. The private find() takes no lock itself, so its callers hold m_mutex
 * for the call and for as long as they use the pointer.
 */
#include "Platform/Pasteboard/PasteboardItem.h"

#include "Platform/Pasteboard/PasteboardItemDataProvider.h"

namespace Platform {

// The pointer leads into m_entries and can dangle after an append.
PasteboardItem::Entry* PasteboardItem::find(const QString& type)
{
    for (Entry& entry : m_entries) {
        if (entry.type == type)
            return &entry;
    }
    return nullptr;
}

const PasteboardItem::Entry* PasteboardItem::find(const QString& type) const
{
    for (const Entry& entry : m_entries) {
        if (entry.type == type)
            return &entry;
    }
    return nullptr;
}

QStringList PasteboardItem::types() const
{
    std::lock_guard lock(m_mutex);
    QStringList result;
    result.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        result.append(entry.type);
    return result;
}

bool PasteboardItem::hasType(const QString& type) const
{
    std::lock_guard lock(m_mutex);
    return find(type) != nullptr;
}

std::optional<QByteArray> PasteboardItem::data(const QString& type)
{
    // This copy keeps the provider alive once the lock is released.
    std::shared_ptr<PasteboardItemDataProvider> provider;
    Pasteboard* pasteboard = nullptr;
    {
        std::lock_guard lock(m_mutex);
        const Entry* entry = find(type);
        if (!entry)
            return std::nullopt;
        // An empty byte array still counts as data here, because the optional is set; the provider
        // is not asked again for it.
        if (entry->data || !entry->provider || !m_pasteboard)
            return entry->data;
        provider = entry->provider;
        pasteboard = m_pasteboard;
    }
    // The provider sets the data through setData(), so it runs without the lock.
    provider->provideData(*pasteboard, *this, type);
    std::lock_guard lock(m_mutex);
    // Looked up afresh, since the provider may have appended entries and moved the list. If it set
    // nothing, the result is absent and the next request asks it again.
    const Entry* entry = find(type);
    return entry ? entry->data : std::nullopt;
}

void PasteboardItem::setData(const QByteArray& data, const QString& type)
{
    std::lock_guard lock(m_mutex);
    if (Entry* entry = find(type)) {
        // The entry keeps its provider, so dataProviders() still lists it.
        entry->data = data;
        return;
    }
    m_entries.append(Entry{type, data, nullptr});
}

void PasteboardItem::setString(const QString& string, const QString& type)
{
    setData(string.toUtf8(), type);
}

bool PasteboardItem::setDataProvider(std::shared_ptr<PasteboardItemDataProvider> provider,
                                     const QStringList& types)
{
    if (!provider || types.isEmpty())
        return false;
    std::lock_guard lock(m_mutex);
    // Checks all types before appending one, so a failure leaves the item unchanged. The count
    // catches repeats within the list: for a, b, a it is 2 at the first a.
    for (const QString& type : types) {
        if (find(type) || types.count(type) > 1)
            return false;
    }
    for (const QString& type : types)
        m_entries.append(Entry{type, std::nullopt, provider});
    return true;
}

std::shared_ptr<PasteboardItemDataProvider> PasteboardItem::dataProvider(const QString& type) const
{
    std::lock_guard lock(m_mutex);
    const Entry* entry = find(type);
    return entry ? entry->provider : nullptr;
}

QList<std::shared_ptr<PasteboardItemDataProvider>> PasteboardItem::dataProviders() const
{
    std::lock_guard lock(m_mutex);
    QList<std::shared_ptr<PasteboardItemDataProvider>> result;
    for (const Entry& entry : m_entries) {
        // A provider registered for three types sits in three entries but is listed once; shared
        // pointers compare by address.
        if (entry.provider && !result.contains(entry.provider))
            result.append(entry.provider);
    }
    return result;
}

void PasteboardItem::attach(Pasteboard* pasteboard)
{
    std::lock_guard lock(m_mutex);
    m_pasteboard = pasteboard;
}

Pasteboard* PasteboardItem::pasteboard() const
{
    std::lock_guard lock(m_mutex);
    return m_pasteboard;
}

} // namespace Platform
