/*
 * Answers the cards' requests for icons, tints, thumbnails and the time while they paint. Icon and
 * tint calls go straight to the provider, but a thumbnail comes from memory or is requested, and
 * the caller gets nothing for now. The cache's signals then either clear the hash's failure record
 * or start a pause, during which thumbnail() makes no request.
 */
#include "Panel/PanelCardResources.h"

#include "Support/IconProvider.h"
#include "Support/ThumbnailCache.h"

#include <QTimer>

#include <algorithm>

namespace Pellorin {

PanelCardResources::PanelCardResources(IconProvider& icons, ThumbnailCache& thumbnails, QObject* parent)
    : QObject(parent)
    , m_icons(icons)
    , m_thumbnails(thumbnails)
{
    connect(&m_thumbnails, &ThumbnailCache::imageLoaded, this, [this](const QString& hash) {
        // Dropping the record also resets the count, so a later failure starts again at the
        // shortest pause.
        m_failures.remove(hash);
        emit thumbnailArrived(hash);
    });
    connect(&m_thumbnails, &ThumbnailCache::imageFailed, this, &PanelCardResources::failed);
}

void PanelCardResources::failed(const QString& hash)
{
    Failure& failure = m_failures[hash];
    ++failure.count;
    failure.waiting = true;
    // The counter belongs to the object and survives forgetFailures(), so a timer started before
    // the clearing cannot match a newer record.
    failure.generation = ++m_generation;
    // The first failure waits 2 s, the second 4 s, the eighth 256 s; the ninth would be 512 s and
    // is cut to 300 s. Capping the shift at 16 keeps the product from overflowing.
    const std::chrono::milliseconds doubled =
        firstRetryDelay * (qint64(1) << std::min(failure.count - 1, 16));
    const std::chrono::milliseconds delay = std::min(doubled, std::chrono::milliseconds(longestRetryDelay));
    QTimer::singleShot(delay, this, [this, hash, generation = failure.generation] {
        const auto found = m_failures.find(hash);
        // Forgotten or failed again meanwhile: that later failure has its own pause.
        if (found == m_failures.end() || found->generation != generation)
            return;
        // The record stays, so its count lengthens the next pause.
        found->waiting = false;
        emit thumbnailRetryDue(hash);
    });
}

std::optional<QIcon> PanelCardResources::appIcon(const std::optional<QString>& bundleID)
{
    return m_icons.appIcon(bundleID);
}

QColor PanelCardResources::tint(const std::optional<QString>& bundleID, ClipKind kind)
{
    return m_icons.tint(bundleID, kind);
}

QIcon PanelCardResources::fileIcon(const QString& name)
{
    return m_icons.fileIcon(name);
}

std::optional<QImage> PanelCardResources::thumbnail(const QString& hash)
{
    if (std::optional<QImage> image = m_thumbnails.cached(hash))
        return image;
    const auto found = m_failures.constFind(hash);
    if (found == m_failures.cend() || !found->waiting)
        m_thumbnails.request(hash);
    return std::nullopt;
}

QDateTime PanelCardResources::now()
{
    // Every card measures its age to the same whole minute, so a card painted a little later than its
    // neighbour never shows an older age for a newer item.
    const qint64 msecs = QDateTime::currentMSecsSinceEpoch();
    // For example, 125000 ms becomes 120000.
    return QDateTime::fromMSecsSinceEpoch(msecs - msecs % ageStepMilliseconds, Qt::UTC);
}

} // namespace Pellorin
