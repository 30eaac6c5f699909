#include "Panel/PanelCardResources.h"

#include "Support/IconProvider.h"
#include "Support/ThumbnailCache.h"

namespace Pellorin {

PanelCardResources::PanelCardResources(IconProvider& icons, ThumbnailCache& thumbnails, QObject* parent)
    : QObject(parent)
    , m_icons(icons)
    , m_thumbnails(thumbnails)
{
    connect(&m_thumbnails, &ThumbnailCache::imageLoaded, this, &PanelCardResources::thumbnailArrived);
    connect(&m_thumbnails, &ThumbnailCache::imageFailed, this,
            [this](const QString& hash) { m_failed.insert(hash); });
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
    if (!m_failed.contains(hash))
        m_thumbnails.request(hash);
    return std::nullopt;
}

QDateTime PanelCardResources::now()
{
    return QDateTime::currentDateTimeUtc();
}

} // namespace Pellorin
