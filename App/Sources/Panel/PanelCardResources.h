#pragma once

#include "Panel/CardResources.h"

#include <QObject>
#include <QSet>

namespace Pellorin {

class IconProvider;
class ThumbnailCache;

// The cards' icons, tints and thumbnails from the application's icon provider and thumbnail cache. A
// thumbnail that is not in memory is asked for once and painted when it arrives; one that failed is
// not asked for again on every frame, only after forgetFailures() (each time the panel opens).
class PanelCardResources : public QObject, public CardResources {
    Q_OBJECT
public:
    PanelCardResources(IconProvider& icons, ThumbnailCache& thumbnails, QObject* parent = nullptr);

    std::optional<QIcon> appIcon(const std::optional<QString>& bundleID) override;
    QColor tint(const std::optional<QString>& bundleID, ClipKind kind) override;
    QIcon fileIcon(const QString& name) override;
    std::optional<QImage> thumbnail(const QString& hash) override;
    QDateTime now() override;

    void forgetFailures() { m_failed.clear(); }

signals:
    void thumbnailArrived(const QString& hash);

private:
    IconProvider& m_icons;
    ThumbnailCache& m_thumbnails;
    QSet<QString> m_failed;
};

} // namespace Pellorin
