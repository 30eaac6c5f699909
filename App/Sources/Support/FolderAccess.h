#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class QSettings;

namespace Pellorin {

class ClipEditing;
class DesktopThumbnailer;

// The folders the user granted for file previews, kept as absolute paths in the settings. A file item
// whose file lies inside one of them gets a preview: the image itself for a single image file,
// otherwise a thumbnail from the desktop's thumbnail cache, one decoded from the image, or for any other
// file one drawn by the desktop's thumbnailer for its type.
class FolderAccess : public QObject {
    Q_OBJECT
public:
    // Asks the user for folders, starting in the given one; absent when the user cancelled.
    using FolderChooser = std::function<std::optional<QStringList>(const QString& startFolder)>;

    static const QString foldersKey;                     // "accessFolderBookmarks"
    static const QString backfillDateKey;                // "folderBackfillDate"
    static const QString legacyFolderKey;                // "screenshotFolderBookmark"
    static const QString legacyBackfillDateKey;          // "screenshotBackfillDate"
    static constexpr qint64 imageSizeLimit = 31'457'280; // larger image files get no preview at all
    static constexpr int thumbnailPixelSize = 720;
    static constexpr qint64 cachedThumbnailSizeLimit = 16 * 1024 * 1024;

    // Starts with no folders; the model then calls migrateLegacyBookmark() and restore().
    explicit FolderAccess(QSettings& defaults, FolderChooser chooser = {}, QObject* parent = nullptr);

    void migrateLegacyBookmark();
    // Takes the stored folders again; one that no longer exists or can't be read is dropped for good.
    void restore();

    const QStringList& folders() const { return m_folders; }
    // Items created at or after this time are examined by the next backfill; the distant past when none.
    QDateTime backfilledUntil() const;
    void setBackfilledUntil(const QDateTime& date);
    static QDateTime distantPast();

    // Asks for folders and grants the new ones; answers false when the user cancelled.
    bool add();
    // Revokes one granted folder; a folder that isn't granted changes nothing.
    void remove(const QString& folder);

    // The current user's home folder from the password database, else $HOME.
    static QString realHomeDirectory();
    // $XDG_CACHE_HOME/thumbnails
    static QString defaultThumbnailCache();

    // Attaches a preview to a file item whose first file lies in one of the folders; answers whether one
    // was stored. Safe from any thread; never throws. Slow where a thumbnailer runs: background work only.
    static bool addPreview(const QUuid& itemID, const QStringList& folders, ClipEditing& store,
                           const QString& thumbnailCache = defaultThumbnailCache(),
                           const DesktopThumbnailer& thumbnailer = systemThumbnailer());
    static const DesktopThumbnailer& systemThumbnailer();

    // The first folder that contains the file, both judged by their canonical paths (so a link inside a
    // granted folder that leads out of it grants nothing); absent when none does.
    static std::optional<QString> containingFolder(const QString& filePath, const QStringList& folders);

signals:
    void foldersChanged();

private:
    QStringList storedFolders() const;
    void store(const QStringList& folders);
    void setFolders(const QStringList& folders);

    QSettings& m_defaults;
    FolderChooser m_chooser;
    QStringList m_folders;
};

} // namespace Pellorin
