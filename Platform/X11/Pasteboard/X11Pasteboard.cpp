#include "Platform/X11/Pasteboard/X11Pasteboard.h"

#include "Platform/Linux/Pasteboard/ChangeContents.h"
#include "Platform/X11/Pasteboard/X11ClipboardConnection.h"
#include "Platform/X11/Pasteboard/X11EarlyReader.h"
#include "Platform/Linux/Pasteboard/SelectionMimeData.h"
#include "Platform/X11/Pasteboard/X11ReadSession.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace Platform {

X11Pasteboard::X11Pasteboard(const QString& displayName, QObject* parent)
    : X11Pasteboard(displayName, Limits{}, parent)
{
}

X11Pasteboard::X11Pasteboard(const QString& displayName, Limits limits, QObject* parent)
    : Pasteboard(parent)
    , m_limits(limits)
    , m_connection(std::make_unique<X11ClipboardConnection>(
          displayName, [this](const X11ClipboardConnection::OwnerChange& change) { ownerChanged(change); },
          [this](const X11ClipboardConnection::Request& request) {
              std::lock_guard lock(m_earlyMutex);
              if (m_early)
                  m_early->answerArrived(request);
          },
          [this] { activeWindowChanged(); }))
{
    if (m_connection->isConnected()) {
        auto early = std::make_unique<X11EarlyReader>(*m_connection, m_limits.patience(),
                                                      m_limits.maxFlavorBytes, m_limits.maxReadBytes);
        // Our own writes are answered by Qt's connection; they are never taken early.
        if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
            if (xcb_connection_t* qt = x11->connection()) {
                const xcb_setup_t* setup = xcb_get_setup(qt);
                m_ownBase = setup->resource_id_base;
                m_ownMask = setup->resource_id_mask;
                early->setOwnClient(m_ownBase, m_ownMask);
            }
        }
        std::lock_guard lock(m_earlyMutex);
        // Changes whose handler ran before this found no reader to tell.
        early->markHandledUpTo(m_connection->changeCount());
        m_early = std::move(early);
    }
    // Qt reports each owner change it has handled; from then on its claims carry a time the server honours.
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            m_countSeenByQt = changeCount();
    });
    m_countSeenByQt = changeCount();
}

X11Pasteboard::~X11Pasteboard()
{
    // The early reader uses the connection and is told of changes by its dispatcher: it goes first, then
    // the dispatcher stops before the object goes.
    std::unique_ptr<X11EarlyReader> early;
    {
        std::lock_guard lock(m_earlyMutex);
        early = std::move(m_early);
    }
    early.reset();
    m_connection.reset();
}

bool X11Pasteboard::isConnected() const
{
    return m_connection && m_connection->isConnected();
}

void X11Pasteboard::ownerChanged(const X11ClipboardConnection::OwnerChange& change)
{
    {
        std::lock_guard lock(m_earlyMutex);
        if (m_early)
            m_early->ownerChanged(change);
    }
    m_changeSignal.post(this, &X11Pasteboard::changeCountChanged);
}

void X11Pasteboard::activeWindowChanged()
{
    m_frontSignal.post(this, &X11Pasteboard::frontChanged);
}

qint64 X11Pasteboard::frontChangeCount() const
{
    return m_connection ? m_connection->activeWindowChangeCount() : 0;
}

quint64 X11Pasteboard::ownerWindowOfChange(qint64 change) const
{
    return m_connection ? m_connection->ownerAt(change) : 0;
}

bool X11Pasteboard::isEmptyOrOwnChange(qint64 change) const
{
    if (!m_connection)
        return false;
    const std::optional<uint32_t> owner = m_connection->knownOwnerAt(change);
    return owner &&
           (*owner == XCB_NONE || X11ClipboardConnection::isWindowOfClient(*owner, m_ownBase, m_ownMask));
}

std::optional<qint64> X11Pasteboard::frontChangeCountAt(qint64 change) const
{
    if (!m_connection)
        return std::nullopt;
    return m_connection->activeWindowChangeCountAt(change);
}

std::optional<qint64> X11Pasteboard::settledFrontChangeCount()
{
    if (!m_connection)
        return std::nullopt;
    return m_connection->settledActiveWindowChangeCount(settleWait);
}

void X11Pasteboard::discardContentsUpTo(qint64 change)
{
    if (m_early)
        m_early->discardUpTo(change);
}

qsizetype X11Pasteboard::heldChangeCount()
{
    return m_early ? m_early->heldCount() : 0;
}

qint64 X11Pasteboard::changeCount() const
{
    return m_connection ? m_connection->changeCount() : 0;
}

std::optional<QList<PasteboardItemPtr>> X11Pasteboard::pasteboardItems()
{
    if (!isConnected())
        return std::nullopt;
    QSet<QString> refused;
    {
        std::lock_guard lock(m_refusedMutex);
        refused = m_refusedTypes;
    }
    auto session = std::make_shared<X11ReadSession>(*m_connection, m_limits.patience(),
                                                    m_limits.maxFlavorBytes, m_limits.maxReadBytes);
    return session->items(*this, refused);
}

void X11Pasteboard::setRefusedTypes(const QSet<QString>& types)
{
    {
        std::lock_guard lock(m_refusedMutex);
        m_refusedTypes = types;
    }
    if (m_early)
        m_early->setRefusedTypes(types);
}

void X11Pasteboard::setEarlyReadPolicy(EarlyReadPolicy policy)
{
    if (m_early)
        m_early->setPolicy(std::move(policy));
}

qint64 X11Pasteboard::oldestReadableChange(qint64 seen)
{
    const qint64 current = changeCount();
    return m_early ? m_early->oldestReadable(seen, current) : current;
}

std::unique_ptr<Pasteboard> X11Pasteboard::contentsOfChange(qint64 change)
{
    if (!m_early)
        return nullptr;
    std::shared_ptr<const X11Snapshot> snapshot = m_early->snapshot(change);
    QSet<QString> refused;
    {
        std::lock_guard lock(m_refusedMutex);
        refused = m_refusedTypes;
    }
    std::shared_ptr<X11ReadSession> session;
    if (snapshot) {
        session = std::make_shared<X11ReadSession>(*m_connection, std::move(snapshot), m_limits.patience(),
                                                   m_limits.maxFlavorBytes, m_limits.maxReadBytes);
    } else if (change == changeCount()) {
        // Not taken early, but still the current contents: read through the same session, within the same
        // budget.
        session = std::make_shared<X11ReadSession>(*m_connection, m_limits.patience(),
                                                   m_limits.maxFlavorBytes, m_limits.maxReadBytes);
        if (session->changeCount() != change)
            return nullptr;
    } else {
        return nullptr;
    }
    return std::make_unique<ChangeContents>(*this, std::move(session), std::move(refused));
}

void X11Pasteboard::letQtCatchUp()
{
    QElapsedTimer timer;
    timer.start();
    while (changeCount() != m_countSeenByQt && timer.elapsed() < qtCatchUpWait.count())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
}

void X11Pasteboard::clearContents()
{
    const qint64 before = changeCount();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->ownsClipboard()) {
        clipboard->clear(QClipboard::Clipboard);
    } else if (isConnected()) {
        // Qt's own clear would first ask the current owner for its targets, and wait on it.
        m_connection->releaseSelection();
    }
    if (isConnected())
        m_connection->waitForChange(before, ownChangeWait);
}

bool X11Pasteboard::claim(const QList<PasteboardItemPtr>& items, std::chrono::milliseconds wait)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const qint64 before = changeCount();
    clipboard->setMimeData(new SelectionMimeData(this, items), QClipboard::Clipboard);
    // Qt answers "owns" even when the server ignored its claim; only a counted owner change proves it.
    if (!clipboard->ownsClipboard() || !isConnected() || !m_connection->waitForChange(before, wait))
        return false;
    m_countSeenByQt = changeCount();
    m_written = items;
    m_writtenChange = m_countSeenByQt;
    return true;
}

bool X11Pasteboard::offerWrittenAsPrimary()
{
    if (!isConnected() || m_written.isEmpty() || changeCount() != m_writtenChange)
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The same items; the clipboard's copy stays the one that tells their providers when it is done.
    auto* data = new SelectionMimeData(this, m_written);
    data->keepProvidersOnRelease();
    // Qt claims with the time of the last event it handled: the latest selection changes first.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    clipboard->setMimeData(data, QClipboard::Selection);
    return clipboard->ownsSelection();
}

bool X11Pasteboard::writeObjects(const QList<PasteboardItemPtr>& items)
{
    if (!isConnected())
        return false;
    letQtCatchUp();
    if (claim(items, ownChangeWait))
        return true;
    // The claim was ignored (Qt had not handled the latest change in time): once more, after it has.
    if (QGuiApplication::clipboard()->ownsClipboard())
        if (auto* stale = dynamic_cast<SelectionMimeData*>(
                const_cast<QMimeData*>(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard))))
            stale->keepProvidersOnRelease();
    letQtCatchUp();
    return claim(items, ownChangeWait);
}

} // namespace Platform
