#include "Platform/Wayland/Pasteboard/WaylandReadSession.h"

#include "Platform/Pasteboard/PasteboardItemDataProvider.h"
#include "Platform/Linux/Pasteboard/SelectionItems.h"
#include "Platform/Linux/Pasteboard/PasteboardTypeTable.h"
#include "Platform/SystemLog/LogFileWriter.h"

#include <QHash>
#include <QString>

#include <algorithm>

namespace Platform {

namespace {

namespace Types = PasteboardTypeTable; // Wayland offers the same MIME names that X11 targets carry

// Serves one item's types from the change's source, on the reading thread.
class SourceData : public PasteboardItemDataProvider {
public:
    SourceData(std::shared_ptr<WaylandReadSession> session, QHash<QString, QByteArray> mimeTypes)
        : m_session(std::move(session))
        , m_mimeTypes(std::move(mimeTypes))
    {
    }

    void provideData(Pasteboard&, PasteboardItem& item, const QString& type) override
    {
        const QByteArray mimeType = m_mimeTypes.value(type);
        std::optional<QByteArray> bytes = m_session->fetch(mimeType);
        if (!bytes)
            return;
        if (mimeType == "text/x-moz-url")
            bytes = Types::firstLineOfMozUrl(*bytes);
        item.setData(*bytes, type);
    }
    void finishedWithDataProvider(Pasteboard&) override {}

private:
    std::shared_ptr<WaylandReadSession> m_session;
    QHash<QString, QByteArray> m_mimeTypes;
};

} // namespace

WaylandReadSession::WaylandReadSession(WaylandSelectionPtr selection, std::function<qint64()> liveChangeCount,
                                       std::chrono::milliseconds silence, qint64 maxBytes,
                                       qint64 maxTotalBytes)
    : m_selection(std::move(selection))
    , m_live(std::move(liveChangeCount))
    , m_silence(silence)
    , m_bound(WaylandPipe::Clock::now() + std::chrono::seconds(30))
    , m_maxBytes(maxBytes)
    , m_maxTotalBytes(maxTotalBytes)
    , m_leftOut(maxTotalBytes)
{
}

void WaylandReadSession::log(const QString& line)
{
    // Every line here tells of a copy not read, or read in part: the log file has them too.
    LogFileWriter::write(QStringLiteral("app.pellorin.mac"), QStringLiteral("capture"), LogLevel::Default,
                         line);
}

void WaylandReadSession::logOnce(const QString& line)
{
    if (!std::exchange(m_logged, true))
        log(line);
}

std::optional<QByteArray> WaylandReadSession::fetch(const QByteArray& mimeType)
{
    if (m_over || mimeType.isEmpty() || !m_selection->mimeTypes().contains(mimeType))
        return std::nullopt;
    const qint64 limit = std::min(m_maxBytes, m_maxTotalBytes - m_totalBytes);
    if (limit <= 0) {
        m_leftOut.add(mimeType);
        return std::nullopt;
    }
    WaylandPipe::Transfer transfer;
    // A type taken early ends by the early reader's own limits, which began before this read: a source that
    // serves one request at a time may be busy with another type for longer than one type's wait.
    if (std::optional<WaylandPipe::Transfer> taken = m_selection->taken(mimeType, m_bound)) {
        transfer = std::move(*taken);
        if (transfer.status == WaylandPipe::Status::ok && transfer.data.size() > limit)
            transfer = {WaylandPipe::Status::tooLarge, {}};
    } else {
        // Not taken early. A source that serves one request at a time may still be busy with the types that
        // were: asked now, this one would queue behind them and be given up as silent before it began.
        if (!m_selection->waitForTaking(m_bound)) {
            m_over = true;
            logOnce(QStringLiteral("Clipboard read abandoned: the source did not answer for \"%1\" in time")
                        .arg(QString::fromUtf8(mimeType)));
            return std::nullopt;
        }
        if (m_live() != m_selection->changeCount()) {
            // Replaced before it was asked for: its source has been told to stop serving.
            m_over = true;
            m_sawOwnerChange = true;
            return std::nullopt;
        }
        const int fd = m_selection->request(mimeType);
        if (fd < 0)
            return std::nullopt;
        // Asked alone, so it is this type the source is busy with: it is waited for while its bytes come.
        transfer = WaylandPipe::readAll(fd, m_bound, limit, m_silence);
    }
    // A source replaced before it answered may have its pipe closed unwritten (the compositor does so for a
    // source that is gone): that is no empty content, whether it was taken early or asked for now.
    if (transfer.status == WaylandPipe::Status::ok && transfer.data.isEmpty() &&
        m_live() != m_selection->changeCount()) {
        m_over = true;
        m_sawOwnerChange = true;
        return std::nullopt;
    }
    const QString name = QString::fromUtf8(mimeType);
    switch (transfer.status) {
    case WaylandPipe::Status::ok:
        m_totalBytes += transfer.data.size();
        return transfer.data;
    case WaylandPipe::Status::leftOut:
        m_leftOut.add(mimeType);
        return std::nullopt;
    case WaylandPipe::Status::tooLarge:
        if (limit < m_maxBytes) {
            // Within the limit of one flavor, but past what is left of the read's budget.
            m_leftOut.add(mimeType);
            return std::nullopt;
        }
        logOnce(QStringLiteral("Clipboard data for \"%1\" is larger than %2 bytes; not read")
                    .arg(name)
                    .arg(limit));
        return std::nullopt;
    case WaylandPipe::Status::timedOut:
        m_over = true;
        if (transfer.received == 0)
            logOnce(QStringLiteral("Clipboard read abandoned: the source did not answer for \"%1\" in time")
                        .arg(name));
        else
            logOnce(QStringLiteral("Clipboard read abandoned: the source sent %1 bytes of \"%2\" and then "
                                   "did not finish in time")
                        .arg(transfer.received)
                        .arg(name));
        return std::nullopt;
    case WaylandPipe::Status::replaced:
        // Replaced before its source answered: the change is lost, and counted so by whoever reads it.
        m_over = true;
        m_sawOwnerChange = true;
        return std::nullopt;
    case WaylandPipe::Status::failed:
        logOnce(QStringLiteral("Clipboard read failed for \"%1\": the source's pipe broke").arg(name));
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QList<PasteboardItemPtr>> WaylandReadSession::items(Pasteboard& pasteboard,
                                                                  const QSet<QString>& refusedTypes)
{
    if (!m_selection->hasOffer())
        return std::nullopt;
    if (m_selection->announcedTypes() > m_selection->mimeTypes().size())
        log(QStringLiteral("Clipboard offers %1 types; only the first %2 are looked at")
                .arg(m_selection->announcedTypes())
                .arg(m_selection->mimeTypes().size()));
    const QList<Types::ReadSource> sources = Types::readSources(m_selection->mimeTypes());
    return SelectionItems::fromSources(
        pasteboard, sources, refusedTypes, [this](const QByteArray& mimeType) { return fetch(mimeType); },
        [this](QHash<QString, QByteArray> mimeTypes) {
            return std::make_shared<SourceData>(shared_from_this(), std::move(mimeTypes));
        });
}

} // namespace Platform
