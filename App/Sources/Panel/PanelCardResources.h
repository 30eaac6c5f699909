#pragma once

#include "Panel/CardResources.h"

#include <QHash>
#include <QObject>

#include <chrono>

namespace Pellorin {

class IconProvider;
class ThumbnailCache;

// The cards' icons, tints and thumbnails from the application's icon provider and thumbnail cache. A
// thumbnail that is not in memory is asked for once and painted when it arrives; one that failed is
// not asked for again on every frame, but again after a pause that doubles with each failure (a payload
// still being written is found later), and at once after forgetFailures() (each time the panel opens).
class PanelCardResources : public QObject, public CardResources {
    Q_OBJECT
public:
    // Ages step by the minute: now() is the start of the current minute.
    static constexpr qint64 ageStepMilliseconds = 60 * 1000;

    PanelCardResources(IconProvider& icons, ThumbnailCache& thumbnails, QObject* parent = nullptr);

    std::optional<QIcon> appIcon(const std::optional<QString>& bundleID) override;
    QColor tint(const std::optional<QString>& bundleID, ClipKind kind) override;
    QIcon fileIcon(const QString& name) override;
    std::optional<QImage> thumbnail(const QString& hash) override;
    QDateTime now() override;

    static constexpr std::chrono::milliseconds firstRetryDelay{2000};
    static constexpr std::chrono::milliseconds longestRetryDelay{5 * 60 * 1000};

    void forgetFailures() { m_failures.clear(); }

signals:
    void thumbnailArrived(const QString& hash);
    // A failed thumbnail may be asked for again: the cards that show it should be painted anew.
    void thumbnailRetryDue(const QString& hash);

private:
    void failed(const QString& hash);

    struct Failure {
        int count = 0;
        bool waiting = true; // until its pause is over
        quint64 generation = 0;
    };

    IconProvider& m_icons;
    ThumbnailCache& m_thumbnails;
    QHash<QString, Failure> m_failures;
    quint64 m_generation = 0;
};

} // namespace Pellorin
