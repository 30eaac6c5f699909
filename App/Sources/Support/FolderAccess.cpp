/*
 * Keeps the granted folders in the settings and finds previews for files that lie inside them.
 * add() writes the settings, then restore() checks what is stored and publishes the survivors
 * through setFolders(), which signals a change; remove() updates both lists itself. addPreview()
 * stands apart from that state and takes the folders, the item store and the cache folder as
 * arguments. It checks the folder first, then tries to attach the image itself, and falls back to
 * thumbnailPNG(), which goes from the desktop's cache to a decoder or a thumbnailer.
 */
#include "Support/FolderAccess.h"

#include "Support/DesktopThumbnailer.h"

#include "PellorinCore/PasteboardTypes.h"
#include "PellorinCore/ThumbnailMaker.h"
#include "PellorinStorage/ClipEditing.h"
#include "VelmorDiagnostics/RegularFile.h"
#include "VelmorDiagnostics/Log.h"

#include <QAbstractItemView>
#include <QCryptographicHash>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QMimeDatabase>
#include <QSettings>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUrl>

#include <pwd.h>
#include <unistd.h>

namespace Pellorin {

using Velmor::Log;

const QString FolderAccess::foldersKey = QStringLiteral("accessFolderBookmarks");
const QString FolderAccess::backfillDateKey = QStringLiteral("folderBackfillDate");
const QString FolderAccess::legacyFolderKey = QStringLiteral("screenshotFolderBookmark");
const QString FolderAccess::legacyBackfillDateKey = QStringLiteral("screenshotBackfillDate");

namespace {

std::optional<QStringList> chooseWithDialog(const QString& startFolder)
{
    QFileDialog dialog(nullptr, QObject::tr("Allow Access"), startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The desktop's own dialogs choose one folder at a time; Qt's can take several.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::Accept, QObject::tr("Allow Access"));
    // Qt's dialog shows its files in item views that are its children, so their selection mode can
    // be widened here. A native dialog would have no such views to find.
    for (auto* view : dialog.findChildren<QAbstractItemView*>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        auto* message =
            new QLabel(QObject::tr("Choose folders whose files should get previews (e.g. Desktop, "
                                   "Downloads, your screenshots folder — or your whole home folder)."));
        message->setWordWrap(true);
        // The row after the last one, across every column, puts the text below the dialog's own
        // controls. The layout hands the label to the dialog, which deletes it.
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}

// Makes equal folders compare equal as text: "/home/a/../b/" becomes "/home/b". Links are kept as
// chosen and are resolved later, in containingFolder().
QString absoluteFolder(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The program's type identifier of an image file, judged by its name; absent for anything not an image.
std::optional<QString> imageType(const QString& path)
{
    // Matching by extension does not open the file, so this also works before its size has been
    // checked. A name the database does not know yields the default type, which is turned away
    // below.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!mime.isValid() || mime.isDefault())
        return std::nullopt;
    const QStringList ancestors = mime.allAncestors();
    const bool isImage = mime.name().startsWith(u"image/") ||
                         std::any_of(ancestors.cbegin(), ancestors.cend(),
                                     [](const QString& name) { return name.startsWith(u"image/"); });
    if (!isImage)
        return std::nullopt;
    static const QHash<QString, QString> known = {
        {QStringLiteral("image/png"), PasteboardTypes::png},
        {QStringLiteral("image/jpeg"), PasteboardTypes::jpeg},
        {QStringLiteral("image/tiff"), PasteboardTypes::tiff},
        {QStringLiteral("image/heic"), PasteboardTypes::heic},
        {QStringLiteral("image/heif"), PasteboardTypes::heic},
    };
    // A type without an entry in the table keeps its MIME name, such as "image/webp"; readImage()
    // then converts it to PNG unless clips keep that type.
    return known.value(mime.name(), mime.name());
}

// Whether the file may be read for a preview: a regular file, and an image no larger than the limit.
bool isReadableLocally(const QString& path)
{
    const std::optional<qint64> size = Velmor::RegularFile::size(path);
    if (!size)
        return false;
    if (imageType(path))
        return *size <= FolderAccess::imageSizeLimit;
    // Other files pass at any size, because they are not loaded here: a long video goes to the
    // thumbnailer by its path.
    return true;
}

// The image of a single image file as its own type when clips keep that type, else as PNG.
std::optional<std::pair<QByteArray, QString>> readImage(const QString& path)
{
    const std::optional<QString> type = imageType(path);
    if (!type)
        return std::nullopt;
    // The limit is applied again while reading, since the file may have grown after
    // isReadableLocally() measured it.
    const std::optional<QByteArray> data = Velmor::RegularFile::read(path, FolderAccess::imageSizeLimit);
    if (!data)
        return std::nullopt;
    if (PasteboardTypes::imageTypes().contains(*type))
        return std::make_pair(*data, *type);
    if (std::optional<QByteArray> png = ThumbnailMaker::convertToPNG(*data))
        return std::make_pair(*png, PasteboardTypes::png);
    return std::nullopt;
}

// A thumbnail the desktop made for this very file at this modification time, largest first.
std::optional<QImage> cachedThumbnail(const QStringList& paths, const QString& realPath, const QString& cache)
{
    if (cache.isEmpty())
        return std::nullopt;
    // The cache records the modification time as whole seconds in decimal text, so it is compared
    // in that form.
    const QString mtime = QString::number(QFileInfo(realPath).lastModified().toSecsSinceEpoch());
    for (const char* size : {"xx-large", "x-large", "large", "normal"}) {
        // The desktop may have made the thumbnail under the path the user saw or under the real
        // one. Both are tried at one size before the next smaller size, so a large picture under
        // the second path beats a small one under the first.
        for (const QString& path : paths) {
            const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
            // Cached files are named after the MD5 of the encoded file URI. The encoding has to
            // match the desktop's byte for byte, or the lookup misses.
            const QString name =
                QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex());
            const std::optional<QByteArray> data = Velmor::RegularFile::read(
                cache + u'/' + QLatin1String(size) + u'/' + name + QStringLiteral(".png"),
                FolderAccess::cachedThumbnailSizeLimit);
            if (!data)
                continue;
            QImage image;
            if (!image.loadFromData(*data, "PNG"))
                continue;
            // The file name ties the picture to a path, not to its contents. Checking the recorded
            // time as well passes over a thumbnail made before the file was last changed.
            if (image.text(QStringLiteral("Thumb::URI")).toUtf8() == uri &&
                image.text(QStringLiteral("Thumb::MTime")) == mtime)
                return image;
        }
    }
    return std::nullopt;
}

// Takes the cheapest source first. A file that is not an image goes to the desktop's thumbnailer,
// while an image is decoded here; one that cannot be decoded gives nothing and is not handed on to
// the thumbnailer.
std::optional<QByteArray> thumbnailPNG(const QString& filePath, const QString& realPath, const QString& cache,
                                       const DesktopThumbnailer& thumbnailer)
{
    QStringList paths{filePath};
    if (realPath != filePath)
        paths.append(realPath);
    if (const std::optional<QImage> image = cachedThumbnail(paths, realPath, cache))
        return ThumbnailMaker::pngData(*image);
    // A document, a video: the desktop's thumbnailer for its type draws it.
    if (!imageType(realPath))
        return thumbnailer.thumbnailPNG(realPath, FolderAccess::thumbnailPixelSize);
    const std::optional<QByteArray> data = Velmor::RegularFile::read(realPath, FolderAccess::imageSizeLimit);
    if (!data)
        return std::nullopt;
    if (std::optional<ThumbnailMaker::Result> made =
            ThumbnailMaker::thumbnail(*data, FolderAccess::thumbnailPixelSize))
        return made->pngData;
    return std::nullopt;
}

} // namespace

// An empty chooser is replaced by the dialog, which tests can avoid by passing their own. The
// settings are held by reference and must outlive this object.
FolderAccess::FolderAccess(QSettings& defaults, FolderChooser chooser, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_chooser(chooser ? std::move(chooser) : FolderChooser(chooseWithDialog))
{
}

QStringList FolderAccess::storedFolders() const
{
    const QVariant value = m_defaults.value(foldersKey);
    QStringList folders;
    for (const QString& folder : value.toStringList())
        if (!folder.isEmpty())
            folders.append(folder);
    return folders;
}

// Writes the settings but leaves m_folders alone, so the caller must follow with restore() or
// setFolders() for the change to take effect. An empty list removes the key instead of storing an
// empty value.
void FolderAccess::store(const QStringList& folders)
{
    if (folders.isEmpty())
        m_defaults.remove(foldersKey);
    else
        m_defaults.setValue(foldersKey, folders);
    m_defaults.sync();
}

void FolderAccess::setFolders(const QStringList& folders)
{
    if (folders == m_folders)
        return;
    // The list is replaced before the signal goes out, so a slot that calls folders() sees the new
    // one.
    m_folders = folders;
    emit foldersChanged();
}

// Must run before restore(), which is what checks the moved folder and publishes it.
void FolderAccess::migrateLegacyBookmark()
{
    const QString legacy = m_defaults.value(legacyFolderKey).toString();
    if (legacy.isEmpty())
        return;
    // The folder is stored and synced before the legacy key is removed, so stopping in between
    // does not lose the grant.
    store(storedFolders() << legacy);
    m_defaults.remove(legacyFolderKey);
    // The old date is dropped, not carried over; backfilledUntil() reads the new key alone.
    m_defaults.remove(legacyBackfillDateKey);
    m_defaults.sync();
}

void FolderAccess::restore()
{
    QStringList kept;
    const QStringList stored = storedFolders();
    for (const QString& folder : stored) {
        const QFileInfo info(folder);
        // For a folder, the execute permission is what allows entering it; being able to list its
        // names is not enough to open its files.
        if (!info.isAbsolute() || !info.isDir() || !info.isReadable() || !info.isExecutable()) {
            Log::warn(QStringLiteral("A folder bookmark could not be restored; dropping it"));
            continue;
        }
        kept.append(folder);
    }
    if (kept != stored)
        store(kept);
    setFolders(kept);
}

QDateTime FolderAccess::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

// A date that is missing or does not parse counts as the distant past, so the next backfill
// examines everything rather than skipping items.
QDateTime FolderAccess::backfilledUntil() const
{
    const QDateTime date =
        QDateTime::fromString(m_defaults.value(backfillDateKey).toString(), Qt::ISODateWithMs);
    return date.isValid() ? date : distantPast();
}

void FolderAccess::setBackfilledUntil(const QDateTime& date)
{
    // Stored in UTC, so a change of time zone does not move it: 12:00:00.250 at +02:00 is kept as
    // 10:00:00.250Z.
    m_defaults.setValue(backfillDateKey, date.toUTC().toString(Qt::ISODateWithMs));
    m_defaults.sync();
}

bool FolderAccess::add()
{
    const std::optional<QStringList> chosen = m_chooser(realHomeDirectory());
    if (!chosen)
        return false;
    QStringList stored = storedFolders();
    for (const QString& path : *chosen) {
        const QString folder = absoluteFolder(path);
        // Since new folders are appended to the same list, this also drops a folder that was
        // chosen twice in one go.
        if (m_folders.contains(folder) || stored.contains(folder))
            continue;
        stored.append(folder);
    }
    store(stored);
    // Older items may have files in the new folders, so the backfill starts over. This comes
    // before restore(), whose foldersChanged signal may lead a slot to read the date.
    setBackfilledUntil(distantPast());
    restore();
    return true;
}

void FolderAccess::remove(const QString& folder)
{
    // The position found here is used in both lists. They line up because restore() stores exactly
    // the folders it keeps, in the same order; code that changes one list must keep the other in
    // step.
    const qsizetype position = m_folders.indexOf(folder);
    if (position < 0)
        return;
    QStringList stored = storedFolders();
    if (position < stored.size())
        stored.removeAt(position);
    store(stored);
    QStringList folders = m_folders;
    folders.removeAt(position);
    setFolders(folders);
}

QString FolderAccess::realHomeDirectory()
{
    // The entry lives in storage that a later password lookup may overwrite, so the path is
    // converted to a QString at once.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return QFile::decodeName(entry->pw_dir);
    return QDir::homePath();
}

const DesktopThumbnailer& FolderAccess::systemThumbnailer()
{
    return DesktopThumbnailer::system();
}

QString FolderAccess::defaultThumbnailCache()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // An empty result tells cachedThumbnail() that there is no cache to look in; adding the suffix
    // regardless would point it at "/thumbnails".
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/thumbnails");
}

std::optional<QString> FolderAccess::containingFolder(const QString& filePath, const QStringList& folders)
{
    // The canonical path is empty for a file that does not exist, so a deleted file lies in no
    // folder.
    const QString file = QFileInfo(filePath).canonicalFilePath();
    if (file.isEmpty())
        return std::nullopt;
    for (const QString& folder : folders) {
        QString prefix = QFileInfo(folder).canonicalFilePath();
        if (prefix.isEmpty())
            continue;
        // Without the closing slash, "/home/a/Doc" would also match "/home/a/Documents/x.png". The
        // root folder already ends in one.
        if (!prefix.endsWith(u'/'))
            prefix += u'/';
        if (file.startsWith(prefix))
            return folder;
    }
    return std::nullopt;
}

bool FolderAccess::addPreview(const QUuid& itemID, const QStringList& folders, ClipEditing& store,
                              const QString& thumbnailCache, const DesktopThumbnailer& thumbnailer)
{
    try {
        const QStringList types = store.representationTypes(itemID);
        // An item that holds anything besides file URLs is left as it is, and so is one with no
        // representations.
        if (types.isEmpty() || !std::all_of(types.cbegin(), types.cend(), [](const QString& type) {
                return type == PasteboardTypes::fileURL;
            }))
            return false;
        // With several files the first one alone decides: it must be local and inside a granted
        // folder, and the thumbnail shows it.
        const QList<QUrl> urls = store.fileURLs(itemID);
        if (urls.isEmpty() || !urls.first().isLocalFile())
            return false;
        const QString filePath = urls.first().toLocalFile();
        if (!containingFolder(filePath, folders))
            return false;
        // From here on the file is read by its real path, the one that was found inside the folder.
        const QString realPath = QFileInfo(filePath).canonicalFilePath();
        if (!isReadableLocally(realPath))
            return false;
        // The image is attached for a single file; for several, it would represent just one of
        // them. When attaching is refused or throws, control goes on to the thumbnail.
        if (urls.size() == 1) {
            if (const auto image = readImage(realPath)) {
                try {
                    if (store.attachImage(image->first, image->second, itemID,
                                          QDateTime::currentDateTimeUtc()))
                        return true;
                } catch (const std::exception&) {
                    // A thumbnail may still be stored where the image could not be.
                }
            }
        }
        // The original path goes along because the desktop's cache may know the file by it; the
        // contents are read through the real path.
        const std::optional<QByteArray> png = thumbnailPNG(filePath, realPath, thumbnailCache, thumbnailer);
        if (!png)
            return false;
        return store.setThumbnail(*png, itemID, QDateTime::currentDateTimeUtc());
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace Pellorin
