/*
 * Keeps one hang as a small JSON file that outlives the process and turns it into an error report
 * at the next start. write() stores what serialize() produces; fileRecordOfLastRun() reads the
 * file, deletes it, checks the bytes with parse() and hands on the report built by reportOf().
 * Writing and parsing share the format name, version and limits, so they have to change together.
 * Nothing here takes a lock, so callers that may write and remove at the same time must take turns
 * themselves.
 */
#include "VelmorDiagnostics/HangRecord.h"

#include "VelmorDiagnostics/Log.h"
#include "VelmorDiagnostics/RegularFile.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmor {

namespace {

const QString formatName = QStringLiteral("velmor-hang-record");
// parse() accepts exactly this number, so after it is raised, records left by a build with the old
// one are discarded instead of reported.
constexpr int formatVersion = 1;
// No name of a module or function of ours comes near this; a longer one is not from us.
constexpr qsizetype maxNameLength = 4096;
// Applied to bytes when writing and to UTF-16 units when parsing. Decoding UTF-8 never gives more
// units than there were bytes, so a build cut here still passes the check there.
constexpr qsizetype maxBuildLength = 64;

// write() may accept only part of the buffer, so the loop goes on from the offset reached. A call
// interrupted by a signal is repeated; any other error, or no progress, gives up.
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// Tells three cases apart: a missing key gives no name and is acceptable, a string within the
// limit gives its text, and anything else clears *valid. The flag is never set to true here, so
// one flag can cover several calls.
std::optional<QString> nameIn(const QJsonObject& frame, const QString& key, bool* valid)
{
    const QJsonValue value = frame.value(key);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isString() || value.toString().size() > maxNameLength) {
        *valid = false;
        return std::nullopt;
    }
    return value.toString();
}

} // namespace

QString HangRecord::recordPath(const QString& folder)
{
    return folder + QStringLiteral("/hang.record");
}

QByteArray HangRecord::serialize(const Record& record)
{
    QJsonArray frames;
    for (const ReportEvent::Frame& frame : record.stack.frames) {
        // parse() rejects a record with more frames than this, so the surplus has to be cut here.
        // Frames run innermost first, so the outermost callers are the ones lost.
        if (frames.size() >= maxFrames)
            break;
        QJsonObject object;
        if (frame.package)
            object.insert(QStringLiteral("package"), frame.package->left(maxNameLength));
        if (frame.function)
            object.insert(QStringLiteral("function"), frame.function->left(maxNameLength));
        frames.append(object);
    }
    const QJsonObject root{
        {QStringLiteral("format"), formatName},
        {QStringLiteral("version"), formatVersion},
        {QStringLiteral("build"), QString::fromUtf8(record.build.left(maxBuildLength))},
        {QStringLiteral("time"), record.time},
        {QStringLiteral("waitedMs"), record.waitedMs},
        {QStringLiteral("frames"), frames},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<HangRecord::Record> HangRecord::parse(const QByteArray& bytes)
{
    if (bytes.size() > maxRecordBytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue build = root.value(QStringLiteral("build"));
    const QJsonValue time = root.value(QStringLiteral("time"));
    const QJsonValue waited = root.value(QStringLiteral("waitedMs"));
    const QJsonValue frames = root.value(QStringLiteral("frames"));
    // A missing or mistyped format or version reads as an empty text or -1, so it fails the same
    // comparison as a foreign value.
    if (root.value(QStringLiteral("format")).toString() != formatName ||
        root.value(QStringLiteral("version")).toInt(-1) != formatVersion || !build.isString() ||
        build.toString().size() > maxBuildLength || !time.isDouble() || !waited.isDouble() ||
        waited.toDouble() < 0 || !frames.isArray() || frames.toArray().size() > maxFrames)
        return std::nullopt;
    Record record;
    record.build = build.toString().toUtf8();
    record.time = static_cast<qint64>(time.toDouble());
    record.waitedMs = static_cast<qint64>(waited.toDouble());
    // One malformed frame rejects the whole record, so a stack with a silent gap is never
    // reported.
    for (const QJsonValue& value : frames.toArray()) {
        if (!value.isObject())
            return std::nullopt;
        bool valid = true;
        ReportEvent::Frame frame;
        frame.package = nameIn(value.toObject(), QStringLiteral("package"), &valid);
        frame.function = nameIn(value.toObject(), QStringLiteral("function"), &valid);
        if (!valid)
            return std::nullopt;
        record.stack.frames.push_back(frame);
    }
    return record;
}

ErrorReporter::Pending HangRecord::reportOf(const Record& record)
{
    ErrorReporter::Pending pending;
    // One decimal is kept: 12345 ms becomes "12.3".
    const QString seconds = QString::number(record.waitedMs / 1000.0, 'f', 1);
    pending.message = QStringLiteral("Application hang: the main thread stopped responding and the "
                                     "application was ended before it answered again");
    pending.level = ErrorReporter::Level::error;
    pending.group = QStringLiteral("hang");
    pending.extra = {{QStringLiteral("seconds"), seconds},
                     {QStringLiteral("endedWhileHung"), QStringLiteral("yes")},
                     {QStringLiteral("build"), QString::fromUtf8(record.build)},
                     {QStringLiteral("hungAt"),
                      QDateTime::fromSecsSinceEpoch(record.time, Qt::UTC).toString(Qt::ISODate)}};
    pending.exceptions.push_back({QStringLiteral("AppHang"), pending.message, record.stack});
    return pending;
}

bool HangRecord::write(const QString& folder, const Record& record)
{
    const QByteArray bytes = serialize(record);
    const QByteArray native = QFile::encodeName(recordPath(folder));
    // O_NOFOLLOW makes the open fail if the record's own name is a symbolic link; it does not
    // cover links among the parent folders. O_TRUNC empties an earlier record before the new one
    // is written.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        Log::warn(QStringLiteral("Hang record %1 could not be written (%2)")
                      .arg(recordPath(folder), QString::fromUtf8(strerror(errno))));
        return false;
    }
    // A file that was there already keeps its mode through O_CREAT.
    ::fchmod(fd, 0600);
    // Success is answered only once the data has been flushed to the disk. After a failure the
    // file is deleted, so the next start does not find a truncated record.
    const bool written = writeAll(fd, bytes) && ::fdatasync(fd) == 0;
    ::close(fd);
    if (!written)
        ::unlink(native.constData());
    return written;
}

// The result of the call is ignored, so removing a record that does not exist is harmless.
void HangRecord::remove(const QString& folder)
{
    ::unlink(QFile::encodeName(recordPath(folder)).constData());
}

void HangRecord::fileRecordOfLastRun(const QString& folder,
                                     const std::function<void(const ErrorReporter::Pending&)>& file)
{
    const QString path = recordPath(folder);
    const QByteArray native = QFile::encodeName(path);
    // Read without blocking, so a pipe planted in the record's place cannot stall the start.
    int openError = 0;
    const std::optional<QByteArray> bytes = RegularFile::read(path, maxRecordBytes, &openError);
    if (openError != 0) {
        // No record is the ordinary case and passes without a log line. Any other open failure is
        // logged and the entry removed, so that it does not come back at every start.
        if (openError != ENOENT) {
            Log::warn(QStringLiteral("Hang record %1 could not be opened (%2); removed")
                          .arg(path, QString::fromUtf8(strerror(openError))));
            ::unlink(native.constData());
        }
        return;
    }
    ::unlink(native.constData());
    // The file is already gone at this point, so a record is tried once, whatever parsing or
    // filing does. A file that opened but gave no bytes is treated like one that fails parse().
    const std::optional<Record> record = bytes ? parse(*bytes) : std::nullopt;
    if (!record) {
        Log::warn(
            QStringLiteral("Hang record of an earlier run is damaged or not one of ours; removed unread"));
        return;
    }
    Log::warn(QStringLiteral("The previous run was ended while it did not respond; a report is filed"));
    const ErrorReporter::Pending pending = reportOf(*record);
    if (file)
        file(pending);
    else
        ErrorReporter::report(pending, ErrorReporter::Policy::always);
}

} // namespace Velmor
