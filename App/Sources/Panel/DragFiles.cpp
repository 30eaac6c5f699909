/*
 * Names, writes and clears away the files that dragged images are handed over as. They lie in a
 * private base folder, under "Drag", each in a folder with a fresh UUID, so equal names do not
 * clash. dragFolder() creates or checks the upper two levels on every write and every cleanup.
 * fileName() makes a name that is a single path component within the byte limit, and write()
 * relies on that. Failed system calls are logged and end in an absent value.
 */
#include "Panel/DragFiles.h"

#include "VelmorDiagnostics/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pellorin::DragFiles {

using Velmor::Log;

namespace {

void fail(const QString& what)
{
    Log::error(QStringLiteral("Drag file failed: ") + what, Velmor::ErrorReporter::Policy::always);
}

// Reads errno, so it must run right after the failed call, before another call can change it.
QString systemError(const char* operation)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(operation),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

// A folder of ours at that path, created 0700 when missing; never a link, never someone else's.
bool privateFolder(const QString& path)
{
    // Creating first and accepting EEXIST leaves no gap between a check and the creation. mkdir
    // makes one level only, so the parent must exist already.
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        fail(systemError("mkdir"));
        return false;
    }
    // lstat does not follow links: a link to a folder reports itself as a link and fails the
    // S_ISDIR test below.
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        fail(systemError("lstat"));
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        fail(QStringLiteral("the drag folder is a link or belongs to someone else"));
        return false;
    }
    // Any right for group or others is taken away: 0755 & 0077 is 0055, so the mode becomes 0700;
    // a folder at 0700 gives 0 and is left alone.
    if ((info.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        fail(systemError("chmod"));
        return false;
    }
    return true;
}

// Goes by the type name, not the data; a type not listed here gets "png".
QString extension(const QString& type)
{
    if (type == QLatin1String("public.jpeg"))
        return QStringLiteral("jpeg");
    if (type == QLatin1String("public.tiff"))
        return QStringLiteral("tiff");
    if (type == QLatin1String("public.heic"))
        return QStringLiteral("heic");
    if (type == QLatin1String("com.compuserve.gif"))
        return QStringLiteral("gif");
    if (type == QLatin1String("org.webmproject.webp"))
        return QStringLiteral("webp");
    if (type == QLatin1String("com.microsoft.bmp"))
        return QStringLiteral("bmp");
    return QStringLiteral("png");
}

// The dot must follow at least one character of the last path part: "photo.jpg" gives "photo",
// while ".profile", "a/.b" and "a.b/c" stay whole.
QString withoutPathExtension(const QString& text)
{
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && dot > slash + 1 ? text.left(dot) : text;
}

// The first `limit` characters as the user sees them.
QString firstCharacters(const QString& text, int limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype position = 0;
    // The count is tested first, so `position` stays at the last boundary once the limit is
    // reached. With a limit of 3, "abcde" stops at 3 and gives "abc"; "ab" runs out at -1 and is
    // returned whole.
    while (count < limit && (position = finder.toNextBoundary()) >= 0)
        ++count;
    return count < limit || position < 0 ? text : text.left(position);
}

// A usable file name from a title or preview, or nothing if the text is blank or has several
// lines. A slash would start a new path part, so "a/b:c" becomes "a-b-c".
std::optional<QString> baseName(const QString& candidate)
{
    QString name = candidate;
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
    name = name.trimmed();
    // Comes after trimming, so a line feed at the end does no harm, and before the control
    // characters go, which would glue the lines together.
    if (name.isEmpty() || name.contains(QLatin1Char('\n')))
        return std::nullopt;
    // No file system takes NUL, and control characters only confuse whoever sees the name.
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    // Text made of control characters alone is empty only now.
    if (name.trimmed().isEmpty())
        return std::nullopt;
    return firstCharacters(name, baseNameLimit);
}

// Cuts the base name at a character boundary so that the whole name fits in nameLimit bytes.
QString fitted(const QString& base, const QString& suffix)
{
    // Counted in UTF-8 bytes, since file systems limit bytes, not characters. The suffix is set
    // aside first, so the extension survives any cut.
    const int room = nameLimit - int(suffix.toUtf8().size());
    if (base.toUtf8().size() <= room)
        return base + suffix;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, base);
    qsizetype end = 0;
    // `end` stays at the last boundary that still fits. With room for 4 bytes, three "é" of 2
    // bytes each measure 2, 4, then 6, so two are kept.
    for (qsizetype next; (next = finder.toNextBoundary()) >= 0 && base.left(next).toUtf8().size() <= room;)
        end = next;
    return base.left(end) + suffix;
}

std::optional<QString> writeWhole(const QString& path, const QByteArray& data)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL refuses a name that exists, even as a link, so nothing is overwritten; O_CLOEXEC
    // keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail(systemError("open"));
        return std::nullopt;
    }
    qsizetype written = 0;
    // write() may take fewer bytes than offered, so the loop goes on from where it stopped; an
    // interrupted call is repeated.
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, or the loop could spin forever. The half-written file is
        // removed so that no target gets a cut-off picture.
        if (n <= 0) {
            fail(systemError("write"));
            ::close(fd);
            ::unlink(native.constData());
            return std::nullopt;
        }
        written += n;
    }
    // Some file systems report a failed write only on close, so the file counts as written only
    // after this succeeds.
    if (::close(fd) != 0) {
        fail(systemError("close"));
        ::unlink(native.constData());
        return std::nullopt;
    }
    return path;
}

} // namespace

bool isStale(const QDateTime& birth, const QDateTime& modified, const QDateTime& now)
{
    // File systems without birth times would otherwise make every earlier drag look ancient, and a
    // drop target may still be reading one of them.
    const QDateTime made = birth.isValid() ? birth : modified;
    // Without any date an entry counts as stale, or it would stay forever. One exactly staleAge
    // old is still kept.
    return !made.isValid() || made < now.addSecs(-staleAge.count());
}

std::optional<QString> dragFolder()
{
    QString base;
    // The fallback lies in a temporary folder that users share, hence the user id in its name:
    // 1000 gives "pellorin-1000". If the chosen base fails its check, the other is not tried.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        base = runtime + QStringLiteral("/pellorin");
    else
        base = QDir::tempPath() + QStringLiteral("/pellorin-%1").arg(::getuid());
    if (!privateFolder(base))
        return std::nullopt;
    const QString folder = base + QStringLiteral("/Drag");
    if (!privateFolder(folder))
        return std::nullopt;
    return folder;
}

// The title comes first, then the preview without its extension, then the number. A preview
// "shot.png" stored as JPEG gives "shot.jpeg"; the second image with neither gives "Pellorin
// 2.tiff" for a TIFF.
QString fileName(const ClipItem& item, const QString& type, int number)
{
    std::optional<QString> base;
    if (item.title)
        base = baseName(*item.title);
    if (!base)
        base = baseName(withoutPathExtension(item.previewText));
    if (!base)
        base = QStringLiteral("Pellorin %1").arg(number);
    return fitted(*base, QLatin1Char('.') + extension(type));
}

std::optional<QString> write(const QByteArray& data, const QString& fileName)
{
    const auto folder = dragFolder();
    if (!folder)
        return std::nullopt;
    // A folder per file lets the file keep its plain name, and removeStale() can delete the folder
    // whole.
    const QString own =
        *folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!privateFolder(own))
        return std::nullopt;
    return writeWhole(own + QLatin1Char('/') + fileName, data);
}

void removeStale(const QDateTime& now)
{
    const auto folder = dragFolder();
    if (!folder)
        return;
    // Hidden and System bring in dot files and broken links, which the listing would otherwise
    // leave out.
    const QFileInfoList entries =
        QDir(*folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (!isStale(entry.birthTime(), entry.lastModified(), now))
            continue;
        // isDir() follows links, so isSymLink() is asked first: a link is removed itself and the
        // folder it points to is left untouched.
        if (entry.isSymLink() || !entry.isDir())
            QFile::remove(entry.filePath());
        else
            QDir(entry.filePath()).removeRecursively();
    }
}

} // namespace Pellorin::DragFiles
