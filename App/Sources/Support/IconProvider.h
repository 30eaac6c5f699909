#pragma once

#include "PellorinCore/ClipKind.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace Platform {
class Workspace;
}

namespace Pellorin {

// Application icons and card tints by application identifier, and file-type icons by file name. Each
// answer is worked out once and then kept, because every card asks for them while the strip scrolls.
// An application's icon is the one its desktop file names (through the icon theme, or a file), else the
// icon one of its windows shows; an application without either has none, and its clips get their kind's
// tint. GUI thread only.
class IconProvider : public QObject {
    Q_OBJECT
public:
    explicit IconProvider(Platform::Workspace& workspace, QObject* parent = nullptr);

    // Where the desktop names no icon theme that holds file-type icons (any window manager outside
    // GNOME and KDE), Qt looks only in hicolor, which has none: every file would get the same icon.
    // Adwaita is searched before hicolor then. Once, after the application object exists.
    static void installFallbackTheme();

    // The icon of the application with that identifier, or nothing.
    std::optional<QIcon> appIcon(const std::optional<QString>& bundleID);
    // The card tint of a clip of that kind from that application.
    QColor tint(const std::optional<QString>& bundleID, ClipKind kind);
    // The icon of a file name's type; a name without extension gets the folder icon.
    QIcon fileIcon(const QString& name);

    bool isMissing(const QString& bundleID) const { return m_missingApps.contains(bundleID); }

private:
    std::optional<QIcon> lookUp(const QString& bundleID);

    Platform::Workspace& m_workspace;
    QHash<QString, QIcon> m_appIcons;
    QSet<QString> m_missingApps;
    QHash<QString, QColor> m_tints;
    QHash<QString, QIcon> m_fileIcons;
};

} // namespace Pellorin
