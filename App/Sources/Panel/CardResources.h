#pragma once

#include "PellorinCore/ClipKind.h"

#include <QColor>
#include <QDateTime>
#include <QIcon>
#include <QImage>
#include <QString>

#include <optional>

namespace Pellorin {

// What painting a card needs from outside the item: icons, tints, thumbnails and the time the ages are
// measured to. Every answer must come from memory: cards are painted on every frame of a scroll.
class CardResources {
public:
    virtual ~CardResources() = default;
    virtual std::optional<QIcon> appIcon(const std::optional<QString>& bundleID) = 0;
    virtual QColor tint(const std::optional<QString>& bundleID, ClipKind kind) = 0;
    virtual QIcon fileIcon(const QString& name) = 0;
    // The decoded thumbnail when it is at hand; otherwise nothing, and it may be on its way.
    virtual std::optional<QImage> thumbnail(const QString& hash) = 0;
    virtual QDateTime now() = 0;
};

} // namespace Pellorin
