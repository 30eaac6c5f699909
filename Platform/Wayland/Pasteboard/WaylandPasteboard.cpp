#include "Platform/Wayland/Pasteboard/WaylandPasteboard.h"

#include "Platform/Linux/Pasteboard/ChangeContents.h"
#include "Platform/Wayland/Pasteboard/WaylandReadSession.h"
#include "Platform/Linux/Pasteboard/SelectionMimeData.h"
#include "Platform/Linux/Pasteboard/PasteboardTypeTable.h"
#include "Platform/SystemLog/SystemLog.h"
#include "Platform/Wayland/WaylandConnection.h"

#include <QMetaObject>

#include <algorithm>
#include <unistd.h>

namespace Platform {

namespace {

namespace Types = PasteboardTypeTable; // Wayland offers the same MIME names that X11 targets carry

void logLine(const QString& message)
{
    SystemLog::writeToInstalled(QStringLiteral("app.pellorin.mac"), QStringLiteral("capture"),
                                LogLevel::Default, message);
}

// The MIME types a write offers: the targets of the first item's types, as on X11.
QList<QByteArray> offeredMimeTypes(const QList<PasteboardItemPtr>& items)
{
    QList<QByteArray> result;
    if (items.isEmpty())
        return result;
    const auto add = [&](const QByteArray& mimeType) {
        if (!result.contains(mimeType))
            result.append(mimeType);
    };
    for (const QString& type : items.first()->types()) {
        for (const QByteArray& target : Types::writeTargets(type))
            add(target);
        // Programs that take links read them from the URI list too.
        if (type == Types::url)
            add("text/uri-list");
    }
    return result;
}

// A descriptor closed when the last holder lets it go, unless someone took it.
struct OwnedFd {
    int fd;
    explicit OwnedFd(int descriptor)
        : fd(descriptor)
    {
    }
    ~OwnedFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int take() { return std::exchange(fd, -1); }
};

} // namespace

WaylandPasteboard::WaylandPasteboard(std::shared_ptr<WaylandConnection> connection, QObject* parent)
    : WaylandPasteboard(std::move(connection), Limits{}, parent)
{
}

WaylandPasteboard::WaylandPasteboard(std::shared_ptr<WaylandConnection> connection, Limits limits,
                                     QObject* parent)
    : Pasteboard(parent)
    , m_connection(std::move(connection))
    , m_limits(limits)
    , m_protocol(m_connection ? m_connection->dataControl() : WaylandConnection::DataControl::none)
{
    if (!m_connection || !m_connection->isConnected() || !m_protocol.isValid() || !m_connection->seat())
        return;
    m_earlyReader = std::make_unique<WaylandEarlyReader>(
        WaylandEarlyReader::Limits{m_limits.silence, m_limits.grace, m_limits.maxFlavorBytes,
                                   m_limits.maxReadBytes},
        [this] { return m_changeCount.load(); });
    static const WaylandDataControl::DeviceListener listener{
        &WaylandPasteboard::dataOffer, &WaylandPasteboard::selection, &WaylandPasteboard::finished,
        &WaylandPasteboard::primarySelection};
    m_connection->run([this] {
        m_device = m_protocol.getDevice(m_connection->dataControlManager(), m_connection->seat());
        WaylandDataControl::addDeviceListener(m_device, &listener, this);
    });
    m_activeListener = m_connection->addActiveListener(
        [this] { m_frontSignal.post(this, &WaylandPasteboard::frontChanged); });
    // What the clipboard holds now arrives as the first change; it was there before us and is not new.
    m_connection->settle(std::chrono::milliseconds(1000));
}

WaylandPasteboard::~WaylandPasteboard()
{
    if (m_connection) {
        m_connection->removeActiveListener(m_activeListener);
        m_connection->run([this] {
            for (auto it = m_offers.begin(); it != m_offers.end(); ++it)
                WaylandDataControl::destroyOffer(it.key());
            m_offers.clear();
            for (Source* source : std::as_const(m_sources)) {
                WaylandDataControl::destroySource(source->proxy);
                delete source;
            }
            m_sources.clear();
            if (m_device)
                WaylandDataControl::destroyDevice(m_device);
            m_device = nullptr;
            m_connection->flush();
        });
    }
    m_earlyReader.reset();
}

bool WaylandPasteboard::isConnected() const
{
    return m_device && m_connection->isConnected();
}

// Event thread -----------------------------------------------------------------------------------------

void WaylandPasteboard::dataOffer(void* data, wl_proxy*, wl_proxy* offer)
{
    auto* self = static_cast<WaylandPasteboard*>(data);
    static const WaylandDataControl::OfferListener listener{&WaylandPasteboard::offerMimeType};
    self->m_offers.insert(offer, {});
    WaylandDataControl::addOfferListener(offer, &listener, self);
}

void WaylandPasteboard::offerMimeType(void* data, wl_proxy* offer, const char* mimeType)
{
    auto* self = static_cast<WaylandPasteboard*>(data);
    const auto it = self->m_offers.find(offer);
    if (it == self->m_offers.end())
        return;
    const QByteArray name(mimeType);
    // Another program decides these; what it announces beyond the bounds is left out, and counted for the
    // read's log line.
    ++it->count;
    if (it->mimeTypes.size() >= maxMimeTypes || name.size() > maxMimeTypeLength ||
        it->mimeTypes.contains(name))
        return;
    it->mimeTypes.append(name);
}

void WaylandPasteboard::selection(void* data, wl_proxy*, wl_proxy* offer)
{
    static_cast<WaylandPasteboard*>(data)->selectionChanged(offer);
}

void WaylandPasteboard::primarySelection(void* data, wl_proxy*, wl_proxy* offer)
{
    // The primary selection is not the clipboard; its offers are of no use here.
    auto* self = static_cast<WaylandPasteboard*>(data);
    if (offer && self->m_offers.remove(offer))
        WaylandDataControl::destroyOffer(offer);
}

void WaylandPasteboard::finished(void* data, wl_proxy* device)
{
    auto* self = static_cast<WaylandPasteboard*>(data);
    logLine(QStringLiteral("The compositor ended clipboard access; no further copies are seen"));
    WaylandDataControl::destroyDevice(device);
    self->m_device = nullptr;
}

void WaylandPasteboard::selectionChanged(wl_proxy* offer)
{
    Announced announced;
    if (offer)
        announced = m_offers.take(offer);
    const qint64 change = m_changeCount.load() + 1;
    auto record =
        std::make_shared<WaylandSelection>(m_connection, offer, std::move(announced.mimeTypes), change,
                                           m_connection->activeChangeCount(), announced.count);
    // Asked for before the change is counted: a reader that sees the count finds the types being taken and
    // waits for them. Counted first, a quick reader found nothing taken yet and asked the source again; a
    // source that serves one request at a time then had that second request queued behind the first, and
    // the read gave the type up while the source was still busy with the first.
    std::optional<QList<std::pair<QByteArray, int>>> pipes = takeEarly(record);
    {
        std::lock_guard lock(m_mutex);
        m_current = record;
        m_frontAt.emplace_back(change, record->frontChanges());
        if (m_frontAt.size() > 256)
            m_frontAt.pop_front();
        // Programs announce an empty selection before their offer, and an exiting one leaves none.
        if (!offer) {
            m_emptyChanges.push_back(change);
            if (m_emptyChanges.size() > 256)
                m_emptyChanges.pop_front();
        }
        if (pipes) {
            m_held.push_back(record);
            trim();
        }
        // Counted under the lock, so whoever saw the count finds its selection.
        m_changeCount = change;
    }
    if (m_earlyReader) {
        // What this change replaced, if still being taken, is looked at now.
        m_earlyReader->noteNewChange();
        if (pipes)
            m_earlyReader->take(record, std::move(*pipes));
    }
    m_changed.notify_all();
    // Many changes in a burst become one queued signal; whoever listens reads the count.
    m_changeSignal.post(this, &WaylandPasteboard::changeCountChanged);
}

std::optional<QList<std::pair<QByteArray, int>>>
WaylandPasteboard::takeEarly(const WaylandSelectionPtr& selection)
{
    if (!selection->hasOffer() || !m_earlyReader)
        return std::nullopt;
    const QList<Types::ReadSource> sources = Types::readSources(selection->mimeTypes());
    QList<QByteArray> wanted;
    {
        std::lock_guard lock(m_policyMutex);
        // Nothing at all is asked of a copy that carries a refused type (a secret, our own write), or
        // that the policy does not want (an ignored program in front, capture paused).
        if (!m_policy.isWanted || !m_policy.typesToRead)
            return std::nullopt;
        for (const auto& source : sources)
            if (m_refused.contains(source.type))
                return std::nullopt;
        // No owner is told here: with nothing in front only the rule for unknown applications decides.
        if (!m_policy.isWanted(0))
            return std::nullopt;
        QStringList types;
        for (const auto& source : sources)
            types.append(source.type);
        // In the reader's order: past a read's budget the last ones are left out.
        for (const QString& type : m_policy.typesToRead(types)) {
            const auto source = std::find_if(sources.begin(), sources.end(),
                                             [&](const auto& candidate) { return candidate.type == type; });
            if (source != sources.end() && wanted.size() < maxTypesAtOnce)
                wanted.append(source->target);
        }
    }
    if (wanted.isEmpty())
        return std::nullopt;
    // Asked for in the very handler of the change: the source may be replaced, and gone, any moment.
    // Every type is asked for at once; the early reader reads them all as they come, in whatever order the
    // source serves them.
    QList<std::pair<QByteArray, int>> pipes;
    for (const QByteArray& mimeType : std::as_const(wanted)) {
        const int fd = selection->request(mimeType);
        if (fd >= 0)
            pipes.append({mimeType, fd});
    }
    QList<QByteArray> taking;
    for (const auto& pipe : std::as_const(pipes))
        taking.append(pipe.first);
    selection->beginTaking(taking);
    return pipes;
}

void WaylandPasteboard::sourceSend(void* data, wl_proxy*, const char* mimeType, int32_t fd)
{
    auto* source = static_cast<Source*>(data);
    auto owned = std::make_shared<OwnedFd>(fd);
    std::weak_ptr<Written> written = source->written;
    const QByteArray type(mimeType);
    WaylandPasteboard* owner = source->owner;
    QMetaObject::invokeMethod(
        owner, [owner, written, type, owned] { owner->serve(written, type, owned->take()); },
        Qt::QueuedConnection);
}

void WaylandPasteboard::sourceCancelled(void* data, wl_proxy* proxy)
{
    auto* source = static_cast<Source*>(data);
    WaylandPasteboard* owner = source->owner;
    owner->m_sources.remove(proxy);
    WaylandDataControl::destroySource(proxy);
    // The providers are told on the GUI thread, where they were asked.
    std::shared_ptr<Written> written = std::move(source->written);
    const bool primary = source->primary;
    delete source;
    if (primary)
        return;
    QMetaObject::invokeMethod(
        owner, [written] { written->data.reset(); }, Qt::QueuedConnection);
}

// GUI thread -------------------------------------------------------------------------------------------

void WaylandPasteboard::serve(const std::weak_ptr<Written>& written, const QByteArray& mimeType, int fd)
{
    if (fd < 0)
        return;
    QByteArray bytes;
    if (const std::shared_ptr<Written> contents = written.lock(); contents && contents->data)
        bytes = contents->data->data(QString::fromUtf8(mimeType)); // notes the served request
    // The other program reads at its own pace; the GUI thread does not wait for it.
    std::thread([fd, bytes = std::move(bytes)] {
        WaylandPipe::writeAll(fd, bytes, WaylandPipe::Clock::now() + serveWait);
    }).detach();
}

bool WaylandPasteboard::waitForChange(qint64 before, std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, wait, [&] { return m_changeCount.load() != before; });
}

bool WaylandPasteboard::writeObjects(const QList<PasteboardItemPtr>& items)
{
    if (!isConnected())
        return false;
    auto written = std::make_shared<Written>();
    written->data = std::make_unique<SelectionMimeData>(this, items);
    const QList<QByteArray> mimeTypes = offeredMimeTypes(items);
    static const WaylandDataControl::SourceListener listener{&WaylandPasteboard::sourceSend,
                                                             &WaylandPasteboard::sourceCancelled};
    const qint64 before = changeCount();
    bool sent = false;
    m_connection->run([&] {
        if (!m_device)
            return;
        wl_proxy* proxy = m_protocol.createSource(m_connection->dataControlManager());
        auto* source = new Source{this, proxy, written};
        WaylandDataControl::addSourceListener(proxy, &listener, source);
        for (const QByteArray& mimeType : mimeTypes)
            WaylandDataControl::offer(proxy, mimeType.constData());
        WaylandDataControl::setSelection(m_device, proxy);
        m_sources.insert(proxy, source);
        m_connection->flush();
        sent = true;
    });
    if (!sent) {
        written->data.reset();
        return false;
    }
    if (!waitForChange(before, ownChangeWait))
        return false;
    m_written = written;
    m_writtenTypes = mimeTypes;
    m_writtenChange = changeCount();
    return true;
}

bool WaylandPasteboard::offerWrittenAsPrimary()
{
    const std::shared_ptr<Written> written = m_written.lock();
    if (!isConnected() || !written || !written->data || changeCount() != m_writtenChange)
        return false;
    static const WaylandDataControl::SourceListener listener{&WaylandPasteboard::sourceSend,
                                                             &WaylandPasteboard::sourceCancelled};
    bool sent = false;
    m_connection->run([&] {
        if (!m_device)
            return;
        wl_proxy* proxy = m_protocol.createSource(m_connection->dataControlManager());
        auto* source = new Source{this, proxy, written, true};
        WaylandDataControl::addSourceListener(proxy, &listener, source);
        for (const QByteArray& mimeType : std::as_const(m_writtenTypes))
            WaylandDataControl::offer(proxy, mimeType.constData());
        if (!m_protocol.setPrimarySelection(m_device, proxy)) {
            delete source;
            WaylandDataControl::destroySource(proxy);
            return;
        }
        m_sources.insert(proxy, source);
        m_connection->flush();
        sent = true;
    });
    // The compositor has the offer once it has answered what came before it.
    return sent && m_connection->settle(ownChangeWait);
}

void WaylandPasteboard::clearContents()
{
    if (!isConnected())
        return;
    const qint64 before = changeCount();
    bool sent = false;
    m_connection->run([&] {
        if (!m_device)
            return;
        WaylandDataControl::setSelection(m_device, nullptr);
        m_connection->flush();
        sent = true;
    });
    if (sent)
        waitForChange(before, ownChangeWait);
}

// Reading (any one thread) -----------------------------------------------------------------------------

QSet<QString> WaylandPasteboard::refusedTypes() const
{
    std::lock_guard lock(const_cast<std::mutex&>(m_policyMutex));
    return m_refused;
}

std::shared_ptr<WaylandReadSession> WaylandPasteboard::session(WaylandSelectionPtr selection)
{
    return std::make_shared<WaylandReadSession>(
        std::move(selection), [this] { return changeCount(); }, m_limits.silence, m_limits.maxFlavorBytes,
        m_limits.maxReadBytes);
}

std::optional<QList<PasteboardItemPtr>> WaylandPasteboard::pasteboardItems()
{
    WaylandSelectionPtr current;
    {
        std::lock_guard lock(m_mutex);
        current = m_current;
    }
    if (!current)
        return std::nullopt;
    return session(std::move(current))->items(*this, refusedTypes());
}

void WaylandPasteboard::setRefusedTypes(const QSet<QString>& types)
{
    std::lock_guard lock(m_policyMutex);
    m_refused = types;
}

void WaylandPasteboard::setEarlyReadPolicy(EarlyReadPolicy policy)
{
    // Returns only once the event thread no longer asks the policy it replaces.
    std::lock_guard lock(m_policyMutex);
    m_policy = std::move(policy);
}

bool WaylandPasteboard::isEmptyOrOwnChange(qint64 change) const
{
    std::lock_guard lock(m_mutex);
    return std::find(m_emptyChanges.begin(), m_emptyChanges.end(), change) != m_emptyChanges.end();
}

WaylandSelectionPtr WaylandPasteboard::selectionOf(qint64 change) const
{
    std::lock_guard lock(m_mutex);
    if (m_current && m_current->changeCount() == change)
        return m_current;
    for (const WaylandSelectionPtr& held : m_held)
        if (held->changeCount() == change)
            return held;
    return nullptr;
}

qint64 WaylandPasteboard::oldestReadableChange(qint64 seen)
{
    std::lock_guard lock(m_mutex);
    while (!m_held.empty() && m_held.front()->changeCount() <= seen)
        m_held.pop_front();
    return m_held.empty() ? changeCount() : m_held.front()->changeCount();
}

std::unique_ptr<Pasteboard> WaylandPasteboard::contentsOfChange(qint64 change)
{
    WaylandSelectionPtr selection = selectionOf(change);
    if (!selection)
        return nullptr;
    return std::make_unique<ChangeContents>(*this, session(std::move(selection)), refusedTypes());
}

void WaylandPasteboard::discardContentsUpTo(qint64 change)
{
    std::lock_guard lock(m_mutex);
    while (!m_held.empty() && m_held.front()->changeCount() <= change)
        m_held.pop_front();
}

void WaylandPasteboard::trim()
{
    // The oldest go first; a reader that still holds one keeps it until it is done.
    qint64 bytes = 0;
    for (const WaylandSelectionPtr& held : m_held)
        bytes += held->takenBytes();
    while (m_held.size() > maxHeldChanges || (bytes > maxHeldBytes && m_held.size() > 1)) {
        bytes -= m_held.front()->takenBytes();
        m_held.pop_front();
    }
}

qint64 WaylandPasteboard::frontChangeCount() const
{
    return m_connection ? m_connection->activeChangeCount() : 0;
}

std::optional<qint64> WaylandPasteboard::frontChangeCountAt(qint64 change) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& [counted, front] : m_frontAt)
        if (counted == change)
            return front;
    return std::nullopt;
}

std::optional<qint64> WaylandPasteboard::settledFrontChangeCount()
{
    if (!m_connection || !m_connection->settle(std::chrono::milliseconds(1000)))
        return std::nullopt;
    return frontChangeCount();
}

} // namespace Platform
