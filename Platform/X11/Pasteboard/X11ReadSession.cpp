/*
 * Reads the clipboard from one X11 selection owner and turns its targets into pasteboard items.
 * items() fetches the target list, resolves the atoms to names and hands the resulting sources on
 * together with two callbacks, one to fetch data at once and one to make an OwnerData provider for
 * later requests. Both ways lead through fetch(), which answers from the snapshot where it can,
 * applies the size limits and gives no more data once m_over is set. The session must be owned by
 * a shared_ptr before items() is called, and the connection, held by reference, must outlive it.
 */
#include "Platform/X11/Pasteboard/X11ReadSession.h"

#include "Platform/Pasteboard/PasteboardItemDataProvider.h"
#include "Platform/Linux/Pasteboard/SelectionItems.h"
#include "Platform/Linux/Pasteboard/PasteboardTypeTable.h"
#include "Platform/SystemLog/LogFileWriter.h"

#include <QString>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>

namespace Platform {

namespace {

using Status = X11ClipboardConnection::Status;

// Every line here tells of a copy not read, or read in part: the log file has them too.
void logLine(const QString& message)
{
    LogFileWriter::write(QStringLiteral("app.pellorin.mac"), QStringLiteral("capture"), LogLevel::Default,
                         message);
}

// Serves one item's types from the owner, on the reading thread, converting where the target's form
// differs from the type's.
class OwnerData : public PasteboardItemDataProvider {
public:
    OwnerData(std::shared_ptr<X11ReadSession> session, QHash<QString, QByteArray> targets)
        : m_session(std::move(session))
        , m_targets(std::move(targets))
    {
    }

    // A type without a target yields an empty name, which fetch() answers with "no data". In that
    // case, as after a failed transfer, the item is left without data for the type.
    void provideData(Pasteboard&, PasteboardItem& item, const QString& type) override
    {
        const QByteArray target = m_targets.value(type);
        std::optional<QByteArray> bytes = m_session->fetch(target);
        if (!bytes)
            return;
        if (target == "STRING") // ICCCM: STRING is Latin-1; the type is UTF-8
            bytes = QString::fromLatin1(*bytes).toUtf8();
        else if (target == "text/x-moz-url")
            bytes = PasteboardTypeTable::firstLineOfMozUrl(*bytes);
        item.setData(*bytes, type);
    }
    void finishedWithDataProvider(Pasteboard&) override {}

private:
    // Shared ownership keeps the snapshot and the running byte count alive for as long as data can
    // still be requested.
    std::shared_ptr<X11ReadSession> m_session;
    QHash<QString, QByteArray> m_targets;
};

} // namespace

// The change count is taken here, not at the first fetch, so an owner change between the two is
// not mistaken for the owner this read belongs to.
X11ReadSession::X11ReadSession(X11ClipboardConnection& connection, Patience patience, qint64 maxBytes,
                               qint64 maxTotalBytes)
    : m_connection(connection)
    , m_patience(patience)
    , m_maxBytes(maxBytes)
    , m_maxTotalBytes(maxTotalBytes)
    , m_changeCount(connection.changeCount())
    , m_leftOut(maxTotalBytes)
{
}

// The snapshot must not be null. Its change count is read before the pointer is moved away, which
// relies on the header declaring m_changeCount ahead of m_snapshot.
X11ReadSession::X11ReadSession(X11ClipboardConnection& connection,
                               std::shared_ptr<const X11Snapshot> snapshot, Patience patience,
                               qint64 maxBytes, qint64 maxTotalBytes)
    : m_connection(connection)
    , m_patience(patience)
    , m_maxBytes(maxBytes)
    , m_maxTotalBytes(maxTotalBytes)
    , m_changeCount(snapshot->changeCount)
    , m_snapshot(std::move(snapshot))
    , m_leftOut(maxTotalBytes)
{
}

X11ReadSession::~X11ReadSession() = default;

std::optional<QByteArray> X11ReadSession::fetch(const QByteArray& target)
{
    if (m_over || target.isEmpty())
        return std::nullopt;
    const bool isList = target == "TARGETS";
    if (m_snapshot && m_snapshot->overBudget.contains(target)) {
        m_leftOut.add(target);
        return std::nullopt;
    }
    // The smaller of the limit for one target and the rest of the budget applies: with 10 bytes
    // for one target, 25 in total and 20 used, 5 remain. The target list has a limit of its own
    // and is not charged to the budget.
    const qint64 limit = isList ? X11ClipboardConnection::maxTargetListBytes
                                : std::min(m_maxBytes, m_maxTotalBytes - m_totalBytes);
    X11ClipboardConnection::Transfer transfer;
    if (m_snapshot && isList) {
        transfer = m_snapshot->targets;
    } else if (m_snapshot && m_snapshot->data.contains(target)) {
        // Snapshot data is looked up before the limit is tested, so it is served even when the
        // budget is spent; its size is still added to the total below.
        transfer = m_snapshot->data.value(target);
    } else if (limit <= 0) {
        m_leftOut.add(target);
        return std::nullopt;
    } else {
        transfer = m_connection.convert(target, m_patience, limit, m_changeCount,
                                        m_snapshot ? m_snapshot->timestamp : 0);
    }
    const QString name = QString::fromUtf8(target);
    if (transfer.status == Status::ok && isList && transfer.type != "ATOM") {
        // Read as atoms it would name whatever the bytes happen to spell.
        m_over = true;
        // std::exchange returns the old flag while setting it, so the branches that use it write
        // one line between them per session.
        if (!std::exchange(m_logged, true))
            logLine(QStringLiteral("Clipboard read refused: the owner's list of formats has the type \"%1\", "
                                   "not ATOM")
                        .arg(QString::fromUtf8(transfer.type.left(64))));
        return std::nullopt;
    }
    if (transfer.status == Status::ok && !isList)
        m_totalBytes += transfer.data.size();
    // A limit below m_maxBytes means that the remaining budget was the tighter bound. The session
    // stays open, because a smaller target may still fit. When both limits are equal, the target
    // is too large by itself and the switch below handles it.
    if (transfer.status == Status::tooLarge && !isList && limit < m_maxBytes) {
        // Within the limit of one flavor, but past what is left of the read's budget.
        m_leftOut.add(target);
        return std::nullopt;
    }
    switch (transfer.status) {
    case Status::ok:
        return transfer.data;
    case Status::refused:
        // An owner that took the selection again refuses what was asked of its earlier copy: that copy is
        // gone, like one whose owner handed the selection on.
        if (m_connection.changeCount() != m_changeCount) {
            m_over = true;
            m_sawOwnerChange = true;
        }
        // With the change count unmoved, only this target is refused and others can still be asked
        // for.
        return std::nullopt;
    case Status::ownerChanged:
        // The content this read began with is gone; what is there now is read by the next one.
        m_over = true;
        m_sawOwnerChange = true;
        return std::nullopt;
    case Status::timedOut:
        // Ending the session here spares the remaining targets from each waiting for the same
        // silent owner.
        m_over = true;
        if (!std::exchange(m_logged, true))
            logLine(QStringLiteral("Clipboard read abandoned: the owner did not answer for \"%1\" in time")
                        .arg(name));
        return std::nullopt;
    // m_over stays false: the size of one target says nothing about the others.
    case Status::tooLarge:
        if (!std::exchange(m_logged, true))
            logLine(QStringLiteral("Clipboard data for \"%1\" is larger than %2 bytes; not read")
                        .arg(name)
                        .arg(limit));
        return std::nullopt;
    case Status::disconnected:
        m_over = true;
        if (!std::exchange(m_logged, true))
            logLine(QStringLiteral("Clipboard read failed: the X connection is gone"));
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QList<PasteboardItemPtr>> X11ReadSession::items(Pasteboard& pasteboard,
                                                              const QSet<QString>& refusedTypes)
{
    const std::optional<QByteArray> targetData = fetch("TARGETS");
    // An absent result means that the list could not be read, which differs from an owner that
    // offers nothing usable.
    if (!targetData)
        return std::nullopt;
    QList<uint32_t> atoms = X11ClipboardConnection::atomList(*targetData);
    if (atoms.size() > X11ClipboardConnection::maxTargets) {
        // This line leaves m_logged alone, so a later failure of the same read is still logged.
        logLine(QStringLiteral("Clipboard offers %1 targets; only the first %2 are looked at")
                    .arg(atoms.size())
                    .arg(X11ClipboardConnection::maxTargets));
        atoms.resize(X11ClipboardConnection::maxTargets);
    }
    const QList<QByteArray> offered = m_connection.atomNames(atoms);
    const QList<PasteboardTypeTable::ReadSource> sources = PasteboardTypeTable::readSources(offered);
    // The fetch callback borrows this object, while the provider gets a shared reference because
    // it can outlive the call.
    return SelectionItems::fromSources(
        pasteboard, sources, refusedTypes, [this](const QByteArray& target) { return fetch(target); },
        [this](QHash<QString, QByteArray> targets) {
            return std::make_shared<OwnerData>(shared_from_this(), std::move(targets));
        });
}

} // namespace Platform
