/*
 * Keeps one append-only log file within its size and age limits and reads back its end. Each
 * append() checks the folder, rotates if due, opens the file, writes and closes it again, so no
 * descriptor outlives a rotation and a deleted file or folder is simply made anew. Age comes from
 * creationTime(), which falls back on the timestamp parsed by lineTime(). Failures travel as errno
 * values or absent results, and tail() works on any path without touching the object's state.
 */
#include "VelmorDiagnostics/LogFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmor {

namespace {

using TimePoint = std::chrono::system_clock::time_point;

constexpr int timestampLength = 24; // 2025-01-02T03:04:05.678Z

// Owns the descriptor and closes it once. Copying is forbidden because a second close could hit a
// number already given to another file.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Never through a symbolic link planted at the name (that would append the log to whatever it points
// to), only to a regular file, and never one that others can read: an existing file more open than
// 0600 is closed to them, a new one is 0600 whatever the umask. Opened without blocking: a FIFO there
// without a reader would hold the log's queue, and every flush behind it, for ever.
int openForAppend(const QByteArray& path)
{
    int fd;
    do
        fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                    0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fd;
    // The checks use the open descriptor, not the path, so they concern the very file that will be
    // written. A mode of 0644 has bits in 0077 and becomes 0644 & 0700 = 0600.
    struct stat info {};
    int problem = 0;
    if (::fstat(fd, &info) != 0)
        problem = errno;
    else if (!S_ISREG(info.st_mode))
        problem = EINVAL;
    else if ((info.st_mode & 0077) != 0 && ::fchmod(fd, info.st_mode & 0700) != 0)
        problem = errno;
    if (problem != 0) {
        ::close(fd);
        // Set after close(), which may change errno; append() reads it from there.
        errno = problem;
        return -1;
    }
    return fd;
}

// lstat() looks at the link itself. A missing path answers false, which lets append() go on to
// create the folder.
bool isLink(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// write() may take fewer bytes than asked, so the loop continues from where it stopped. After an
// error, whatever was written before it stays in the file.
int writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= written;
    }
    return 0;
}

// The caller must have checked that the text reaches from + count. Signs and spaces are refused:
// "678" builds up as 6, 67, 678, while "+67" is absent.
std::optional<int> digits(const QByteArray& text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const char c = text.at(i);
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

LogFile::LogFile(QString directory, QString baseName, Clock clock)
    : m_directory(std::move(directory))
    , m_baseName(std::move(baseName))
    , m_clock(std::move(clock))
{
}

QString LogFile::path() const
{
    return m_directory + QLatin1Char('/') + m_baseName + QStringLiteral(".log");
}

QString LogFile::oldPath() const
{
    return m_directory + QLatin1Char('/') + m_baseName + QStringLiteral(".old.log");
}

TimePoint LogFile::now() const
{
    return m_clock ? m_clock() : std::chrono::system_clock::now();
}

bool LogFile::makeFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) == 0)
        return S_ISDIR(info.st_mode);
    // Parents are made first, by recursion up to the first folder that exists. The root ends it:
    // for "/logs" the slash is at 0.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0 && !makeFolder(path.left(slash)))
        return false;
    // Another process may create the folder between stat() and mkdir(), so EEXIST counts as
    // success.
    return ::mkdir(native.constData(), 0700) == 0 || errno == EEXIST;
}

std::optional<TimePoint> LogFile::lineTime(const QByteArray& line)
{
    // The length is tested first because the fixed positions are read without further checks. Text
    // after the 24th character is ignored.
    if (line.size() < timestampLength || line.at(4) != '-' || line.at(7) != '-' || line.at(10) != 'T' ||
        line.at(13) != ':' || line.at(16) != ':' || line.at(19) != '.' || line.at(23) != 'Z')
        return std::nullopt;
    const auto year = digits(line, 0, 4), month = digits(line, 5, 2), day = digits(line, 8, 2);
    const auto hour = digits(line, 11, 2), minute = digits(line, 14, 2), second = digits(line, 17, 2);
    const auto millis = digits(line, 20, 3);
    if (!year || !month || !day || !hour || !minute || !second || !millis)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(unsigned(*month)),
                                           std::chrono::day(unsigned(*day))};
    // Rejects dates such as 2025-02-30. Second 60 is allowed for a leap second and rolls over:
    // 23:59:60 becomes midnight of the next day.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    return std::chrono::sys_days(date) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
           std::chrono::seconds(*second) + std::chrono::milliseconds(*millis);
}

std::optional<TimePoint> LogFile::creationTime(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct statx info {};
    // statx() can succeed without knowing the birth time; only the bit in stx_mask says that the
    // field is filled.
    if (::statx(AT_FDCWD, native.constData(), 0, STATX_BTIME, &info) == 0 && (info.stx_mask & STATX_BTIME))
        return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
            std::chrono::seconds(info.stx_btime.tv_sec) + std::chrono::nanoseconds(info.stx_btime.tv_nsec)));
    FileDescriptor fd(::open(native.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.isValid())
        return std::nullopt;
    QByteArray head(timestampLength, '\0');
    const ssize_t got = ::read(fd.get(), head.data(), timestampLength);
    if (got != timestampLength)
        return std::nullopt;
    return lineTime(head);
}

bool LogFile::rotateIfNeeded()
{
    const QByteArray native = QFile::encodeName(path());
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false; // no file yet: not too big, created now
    // Tested before the new line is added, so the file may pass the limit by one append: at
    // exactly 2,000,000 bytes it still takes a line and is rotated at the next one.
    bool rotate = info.st_size > maxBytes;
    if (!rotate) {
        // An unknown creation time counts as now, so such a file is rotated by size alone.
        const TimePoint created = creationTime(path()).value_or(now());
        rotate = now() - created > maxAge;
    }
    if (!rotate)
        return false;
    // rename() replaces an existing old file in one step.
    return ::rename(native.constData(), QFile::encodeName(oldPath()).constData()) == 0;
}

int LogFile::append(const QByteArray& bytes)
{
    // A link in place of the log's own folder is not followed either.
    if (isLink(QFile::encodeName(m_directory)))
        return ELOOP;
    // The result is not needed: if the rename fails, the line still goes to the current file, as
    // losing it would be worse than exceeding the limit.
    rotateIfNeeded();
    const QByteArray native = QFile::encodeName(path());
    int fd = openForAppend(native);
    // O_CREAT makes the file but not its folder, so ENOENT leads to one retry once the folder is
    // back.
    if (fd < 0 && errno == ENOENT && makeFolder(m_directory))
        fd = openForAppend(native);
    if (fd < 0)
        return errno;
    FileDescriptor file(fd);
    return writeAll(file.get(), bytes.constData(), bytes.size());
}

std::optional<QString> LogFile::tail(const QString& path, int lines, quint64 window)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 length = file.size();
    // With 100,000 bytes and a window of 96,000, reading starts at 4,000; a file no longer than
    // the window is read whole.
    const qint64 start = length < 0 || quint64(length) < window ? 0 : length - qint64(window);
    if (!file.seek(start))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    // The cut may fall inside a line or a UTF-8 character, and dropping everything up to the first
    // newline removes both. Without a newline the piece is kept.
    if (start != 0) {
        const qsizetype newline = bytes.indexOf('\n');
        if (newline >= 0)
            bytes.remove(0, newline + 1);
    }
    const QStringList pieces = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // A negative count is treated as 0 and gives an empty text, not an absent one.
    const qsizetype keep = std::min<qsizetype>(std::max(lines, 0), pieces.size());
    return pieces.mid(pieces.size() - keep).join(QLatin1Char('\n'));
}

} // namespace Velmor
