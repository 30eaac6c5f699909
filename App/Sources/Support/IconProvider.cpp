/*
 * Finds icons for applications and file names, and a tint for each application, and remembers what
 * it found. appIcon() asks lookUp() once per application and keeps hits and misses apart; tint()
 * builds on appIcon() and keeps the colour it measures. Hits stay for the life of the object,
 * while misses are forgotten when an application launches. fileIcon() has a cache of its own,
 * keyed by suffix. The work goes through QPixmap, so it belongs on the GUI thread.
 */
#include "Support/IconProvider.h"

#include "Platform/Workspace/Workspace.h"
#include "Support/ClipKindStyle.h"
#include "Support/DominantColor.h"
#include "Support/Symbols.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QPixmap>

namespace Pellorin {

namespace {
// Rendered for the tint; a small size keeps the measure quick and the dominant colour looks at 24 px.
constexpr int tintRenderSide = 48;
// Icon files named by a desktop file are outside data: one larger than this is not read.
constexpr qint64 maxIconFileBytes = 4 * 1024 * 1024;

QIcon themeOrFile(const QString& name)
{
    if (name.isEmpty())
        return {};
    if (QFileInfo(name).isAbsolute()) {
        const QFileInfo info(name);
        // The size is checked before the icon is made, because QIcon and its pixmaps load the
        // file.
        if (!info.isFile() || info.size() > maxIconFileBytes)
            return {};
        QIcon icon(name);
        // A QIcon made from a file is not null merely because the file cannot be decoded. It is
        // dropped when it offers no sizes and also renders nothing; the second test keeps a
        // scalable picture that lists no sizes.
        return icon.availableSizes().isEmpty() && icon.pixmap(32).isNull() ? QIcon() : icon;
    }
    return QIcon::fromTheme(name);
}
} // namespace

void IconProvider::installFallbackTheme()
{
    // A theme without parents inherits the fallback theme and then hicolor; a desktop's own fallback stays.
    const QString fallback = QIcon::fallbackThemeName();
    if (fallback.isEmpty() || fallback == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

IconProvider::IconProvider(Platform::Workspace& workspace, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
{
    // An application that has just started may now have a window icon or a newly installed desktop
    // file, so earlier misses are worth another try.
    connect(&m_workspace, &Platform::Workspace::applicationDidLaunch, this,
            [this] { m_missingApps.clear(); });
}

std::optional<QIcon> IconProvider::appIcon(const std::optional<QString>& bundleID)
{
    if (!bundleID || bundleID->isEmpty())
        return std::nullopt;
    if (m_missingApps.contains(*bundleID))
        return std::nullopt;
    if (const auto found = m_appIcons.constFind(*bundleID); found != m_appIcons.constEnd())
        return *found;
    if (std::optional<QIcon> icon = lookUp(*bundleID)) {
        m_appIcons.insert(*bundleID, *icon);
        return icon;
    }
    // Remembering the miss spares the workspace a repeated search each time a card of this
    // application is drawn.
    m_missingApps.insert(*bundleID);
    return std::nullopt;
}

// The named icon comes first, as it can offer several sizes; the window's picture serves
// applications whose name leads to no icon.
std::optional<QIcon> IconProvider::lookUp(const QString& bundleID)
{
    const QIcon named = themeOrFile(m_workspace.applicationIconName(bundleID));
    if (!named.isNull())
        return named;
    const QImage window = m_workspace.windowIcon(bundleID);
    if (!window.isNull())
        return QIcon(QPixmap::fromImage(window));
    return std::nullopt;
}

QColor IconProvider::tint(const std::optional<QString>& bundleID, ClipKind kind)
{
    if (!bundleID || bundleID->isEmpty())
        return ClipKindStyle::fallbackTint(kind);
    if (const auto found = m_tints.constFind(*bundleID); found != m_tints.constEnd())
        return *found;
    if (const std::optional<QIcon> icon = appIcon(bundleID)) {
        const QImage rendered = icon->pixmap(tintRenderSide).toImage();
        // An icon that renders to nothing gives a null image, for which there is no colour, so the
        // fallback below is used.
        if (const std::optional<QColor> colour = dominantColor(rendered)) {
            m_tints.insert(*bundleID, *colour);
            return *colour;
        }
    }
    // Not kept: the next call tries again, so an application installed later gets its colour.
    return ClipKindStyle::fallbackTint(kind);
}

QIcon IconProvider::fileIcon(const QString& name)
{
    // "Photo.JPG" and "a.jpg" share the key "jpg", and "x.tar.gz" uses "gz". Names without a
    // suffix share the empty key and get the folder icon.
    const QString extension = QFileInfo(name).suffix().toLower();
    if (const auto found = m_fileIcons.constFind(extension); found != m_fileIcons.constEnd())
        return *found;

    QIcon icon;
    if (extension.isEmpty()) {
        icon = QIcon::fromTheme(QStringLiteral("folder"));
        if (icon.isNull())
            icon = Symbols::colourIcon(QStringLiteral("file.folder"));
    } else {
        static const QMimeDatabase database;
        // The suffix alone decides the type, so a made-up name is enough and no file needs to
        // exist.
        const QMimeType type =
            database.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
        if (type.isValid() && !type.isDefault()) {
            // Falls from the specific to the general: the type's own icon, its generic one, the
            // built-in image symbol for pictures, the theme's text icon, and last the built-in
            // document symbol.
            icon = QIcon::fromTheme(type.iconName());
            if (icon.isNull())
                icon = QIcon::fromTheme(type.genericIconName());
            if (icon.isNull() && type.name().startsWith(QLatin1String("image/")))
                icon = Symbols::colourIcon(QStringLiteral("file.image"));
        }
        if (icon.isNull())
            icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
        if (icon.isNull())
            icon = Symbols::colourIcon(QStringLiteral("file.document"));
    }
    m_fileIcons.insert(extension, icon);
    return icon;
}

} // namespace Pellorin
