/*
 * Records a fatal signal in a file opened beforehand and, in a later run, turns that file into an
 * error report. install() moves a leftover record aside, fills in the header fields known in
 * advance and opens the file before it hooks up the handler. The handler adds the signal, time,
 * return addresses and memory map. fileRecordOfLastRun() reads the leftover bytes, parse() checks
 * them and reportOf() turns addresses into module offsets or symbols. Both sides rely on the same
 * Header layout, which is written as raw memory.
 */
#include "VelmorDiagnostics/CrashCapture.h"

#include "VelmorDiagnostics/ExecutableIdentity.h"
#include "VelmorDiagnostics/Log.h"
#include "VelmorDiagnostics/RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <ctime>

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmor {

namespace {

// The first eight bytes of a record, without a terminating zero; parse() refuses a file that
// starts otherwise.
constexpr char magic[8] = {'V', 'L', 'M', 'C', 'R', 'S', 'H', '1'};
// Used twice: install() hooks these signals, and parse() refuses a record that names another one.
// signalName() keeps its own list.
constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The record's fixed part, written as it stands in memory; the module list follows it.
struct Header {
    char magic[8];
    // parse() compares this with its own sizeof(Header), so a record from a build whose header has
    // another size is refused.
    uint32_t headerSize;
    int32_t signal;
    int64_t time;
    // Padded with zero bytes, but not terminated when the build fills all 40, hence the strnlen()
    // in parse().
    char build[CrashCapture::buildLength];
    uint32_t frameCount;
    // The whole array is written even for a short stack, which keeps the header's size fixed; only
    // the first frameCount entries count.
    uint64_t frames[CrashCapture::maxFrames];
    uint32_t modulesLength;
};

// Prepared at install, used by the handler only.
int recordFile = -1;
// install() fills in magic, headerSize and build; the handler sets the remaining fields in place.
Header prepared{};
// Set by the first thread to enter the handler and not cleared again, so one process writes at
// most one record.
std::atomic<bool> handling{false};
// Static, so that the handler needs neither the heap nor 4096 bytes of its limited stack.
char copyBuffer[4096];

// The handler's own stack on one thread: mapped when the thread is prepared, and given back when the
// thread ends (after telling the system to stop using it).
class AlternateStack {
public:
    static constexpr size_t size = 64 * 1024;
    AlternateStack()
    {
        void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // A failure here or in sigaltstack() leaves m_memory null: the thread goes without a stack
        // of its own for the handler, and the destructor has nothing to undo.
        if (memory == MAP_FAILED)
            return;
        stack_t stack{};
        stack.ss_sp = memory;
        stack.ss_size = size;
        if (sigaltstack(&stack, nullptr) != 0) {
            munmap(memory, size);
            return;
        }
        m_memory = memory;
    }
    ~AlternateStack()
    {
        if (!m_memory)
            return;
        // The system must let go of the stack before it is unmapped; in the other order, a signal
        // between the two calls would run the handler on memory that is gone.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(m_memory, size);
    }
    // A copy would unmap the same memory a second time.
    AlternateStack(const AlternateStack&) = delete;
    AlternateStack& operator=(const AlternateStack&) = delete;

private:
    void* m_memory = nullptr;
};

// Writes at a given offset and leaves the file position alone, so the handler can go back and fill
// in the length. A short write is continued: if 1000 of 4096 bytes went out, the next call writes
// 3096 bytes at offset + 1000. An interrupted call is repeated; on another error the rest is given
// up without notice.
void writeAll(int fd, const void* data, size_t size, off_t offset)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = pwrite(fd, bytes, size, offset);
        if (written <= 0) {
            if (written < 0 && errno == EINTR)
                continue;
            return;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
        offset += written;
    }
}

void onFatalSignal(int signal, siginfo_t*, void*)
{
    // One record: a second thread crashing meanwhile dies by the default action (the handler was reset).
    if (!handling.exchange(true) && recordFile >= 0) {
        Header& header = prepared;
        header.signal = signal;
        header.time = static_cast<int64_t>(time(nullptr));
        void* frames[CrashCapture::maxFrames];
        // The walk begins in this function, so the innermost entries belong to the signal handling
        // and the crashed code follows them. Stacks deeper than maxFrames lose their outermost
        // part.
        const int count = backtrace(frames, CrashCapture::maxFrames);
        header.frameCount = count > 0 ? static_cast<uint32_t>(count) : 0;
        for (uint32_t i = 0; i < header.frameCount; ++i)
            header.frames[i] = reinterpret_cast<uintptr_t>(frames[i]);
        // With length zero the header alone is already a complete record, should the process die
        // right after this write. Once map bytes follow, the file is longer than the length says,
        // and parse() refuses it until the final length is in.
        header.modulesLength = 0;
        writeAll(recordFile, &header, sizeof header, 0);
        // Read at the crash and not at install, so that libraries loaded in between are listed
        // too.
        const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
        uint32_t total = 0;
        if (maps >= 0) {
            while (total < CrashCapture::maxModuleListBytes) {
                const ssize_t got = read(maps, copyBuffer, sizeof copyBuffer);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                // Cuts the last block to the limit that parse() enforces: with 523000 of 524288
                // bytes written, a read of 4096 bytes adds only 1288.
                const size_t room = CrashCapture::maxModuleListBytes - total;
                const size_t size = static_cast<size_t>(got) < room ? static_cast<size_t>(got) : room;
                writeAll(recordFile, copyBuffer, size, static_cast<off_t>(sizeof header + total));
                total += static_cast<uint32_t>(size);
            }
            close(maps);
        }
        // The length last: a record cut short by a second fault is told by its size.
        header.modulesLength = total;
        // Only the four bytes of this field are overwritten; the rest of the header is already in
        // the file.
        writeAll(recordFile, &header.modulesLength, sizeof header.modulesLength,
                 static_cast<off_t>(offsetof(Header, modulesLength)));
        fdatasync(recordFile);
        close(recordFile);
        recordFile = -1;
    }
    // The process ends as it would have without us: default action, core dump where enabled.
    ::signal(signal, SIG_DFL);
    // The signal is blocked while its handler runs, so the raised one stays pending and ends the
    // process when this function returns.
    raise(signal);
}

// One file-backed stretch of memory: addresses from start up to but not including end, where start
// holds the file's byte at offset.
struct Mapping {
    quint64 start = 0;
    quint64 end = 0;
    quint64 offset = 0;
    QString path;
};

// Reads lines such as "7f0000002000-7f0000004000 r-xp 00001000 08:01 42 /usr/lib/libx.so": field 0
// is the address range, field 2 the file offset, field 5 the path. Lines without a path, or with a
// name such as [stack], are left out, as are those whose numbers do not parse.
QList<Mapping> mappingsOf(const QByteArray& maps)
{
    QList<Mapping> result;
    for (const QByteArray& line : maps.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || !fields[5].startsWith('/'))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        if (range.size() != 2)
            continue;
        bool okStart = false;
        bool okEnd = false;
        bool okOffset = false;
        // The path is cut from the original line and not from the split fields, so that one
        // containing spaces stays whole.
        Mapping mapping{range[0].toULongLong(&okStart, 16), range[1].toULongLong(&okEnd, 16),
                        fields[2].toULongLong(&okOffset, 16),
                        QString::fromUtf8(line.mid(line.indexOf(fields[5])))};
        if (okStart && okEnd && okOffset && mapping.start < mapping.end)
            result.append(mapping);
    }
    return result;
}

QByteArray readOwnMaps()
{
    QFile file(QStringLiteral("/proc/self/maps"));
    // Without the map reportOf() finds no current module, and its frames keep the form of module
    // and offset.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(CrashCapture::maxModuleListBytes);
}

} // namespace

QString CrashCapture::recordPath(const QString& folder)
{
    return folder + QStringLiteral("/crash.record");
}

QString CrashCapture::earlierRecordPath(const QString& folder)
{
    return folder + QStringLiteral("/crash.earlier.record");
}

void CrashCapture::prepareThread()
{
    // Constructed by the first call on each thread and destroyed when that thread ends; later
    // calls do nothing.
    static thread_local AlternateStack stack;
    Q_UNUSED(stack);
}

QString CrashCapture::signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return QStringLiteral("SIGSEGV");
    case SIGBUS:
        return QStringLiteral("SIGBUS");
    case SIGFPE:
        return QStringLiteral("SIGFPE");
    case SIGILL:
        return QStringLiteral("SIGILL");
    case SIGABRT:
        return QStringLiteral("SIGABRT");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

// Mirrors what the handler writes. A build over 40 bytes and frames beyond 64 are cut off, and
// unused space stays zero. The modules are taken whole, so they must fit maxModuleListBytes for
// parse() to accept the result.
QByteArray CrashCapture::serialize(const Record& record)
{
    Header header{};
    std::memcpy(header.magic, magic, sizeof magic);
    header.headerSize = sizeof(Header);
    header.signal = record.signal;
    header.time = record.time;
    std::memcpy(header.build, record.build.constData(),
                static_cast<size_t>(std::min<qsizetype>(record.build.size(), buildLength)));
    header.frameCount = static_cast<uint32_t>(std::min<size_t>(record.frames.size(), maxFrames));
    for (uint32_t i = 0; i < header.frameCount; ++i)
        header.frames[i] = record.frames[i];
    header.modulesLength = static_cast<uint32_t>(record.modules.size());
    return QByteArray(reinterpret_cast<const char*>(&header), sizeof header) + record.modules;
}

std::optional<CrashCapture::Record> CrashCapture::parse(const QByteArray& bytes)
{
    // Checked first, because the copy below reads a full header.
    if (bytes.size() < static_cast<qsizetype>(sizeof(Header)))
        return std::nullopt;
    Header header;
    std::memcpy(&header, bytes.constData(), sizeof header);
    const bool known = std::any_of(std::begin(fatalSignals), std::end(fatalSignals),
                                   [&](int signal) { return signal == header.signal; });
    // frameCount must be checked before the frames are copied, since it sets how far the array is
    // read. The size must match exactly: one byte too few or too many after the header makes the
    // record invalid.
    if (std::memcmp(header.magic, magic, sizeof magic) != 0 || header.headerSize != sizeof(Header) ||
        !known || header.frameCount > maxFrames || header.modulesLength > maxModuleListBytes ||
        bytes.size() != static_cast<qsizetype>(sizeof(Header) + header.modulesLength))
        return std::nullopt;
    Record record;
    record.signal = header.signal;
    record.time = header.time;
    record.build = QByteArray(header.build, static_cast<qsizetype>(strnlen(header.build, buildLength)));
    record.frames.assign(header.frames, header.frames + header.frameCount);
    record.modules = bytes.mid(sizeof(Header));
    return record;
}

// Each address is first placed in the crashed run's map, which gives the module and the offset in
// its file. Only for the same build is that offset then looked for in this process's own map, to
// ask the dynamic linker for a symbol.
ErrorReporter::Pending CrashCapture::reportOf(const Record& record, const QByteArray& currentBuild)
{
    // Two unknown builds do not count as the same one, although both are empty.
    const bool sameBuild = !record.build.isEmpty() && record.build == currentBuild;
    const QList<Mapping> then = mappingsOf(record.modules);
    // Addresses move between runs, but a module's code stands at the same offset in its file: an address
    // of the crashed run maps to this run's copy of the module, whose symbols are then looked up.
    const QList<Mapping> now = sameBuild ? mappingsOf(readOwnMaps()) : QList<Mapping>();

    ReportEvent::StackTrace trace;
    QList<QString> modules;
    for (const quint64 address : record.frames) {
        ReportEvent::Frame frame;
        const auto mapping = std::find_if(then.begin(), then.end(), [&](const Mapping& m) {
            return address >= m.start && address < m.end;
        });
        // An address outside the file-backed modules is reported as a bare number, without a
        // package.
        if (mapping == then.end()) {
            frame.function = QStringLiteral("0x%1").arg(address, 0, 16);
            trace.frames.push_back(frame);
            continue;
        }
        // For example, address 0x7f0000002345 in a mapping that starts at 0x7f0000002000 with
        // offset 0x1000 gives 0x345 + 0x1000 = 0x1345, shown as "libx.so+0x1345".
        const quint64 fileOffset = address - mapping->start + mapping->offset;
        frame.package = mapping->path;
        frame.function =
            QStringLiteral("%1+0x%2").arg(QFileInfo(mapping->path).fileName()).arg(fileOffset, 0, 16);
        if (!modules.contains(mapping->path))
            modules.append(mapping->path);
        // A module has several mappings, so the path alone is not enough: one with offset 0x1000
        // and a length of 0x2000 covers file offsets 0x1000 to 0x2fff.
        const auto current = std::find_if(now.begin(), now.end(), [&](const Mapping& m) {
            return m.path == mapping->path && fileOffset >= m.offset &&
                   fileOffset < m.offset + (m.end - m.start);
        });
        if (current != now.end()) {
            Dl_info info{};
            // The way back: if that mapping now starts at 0x7e0000010000, file offset 0x1345 lies
            // at 0x7e0000010345.
            const auto here = reinterpret_cast<void*>(current->start + (fileOffset - current->offset));
            // The name is used as the symbol table holds it, without demangling. Where no symbol
            // is found, module and offset stay.
            if (dladdr(here, &info) != 0 && info.dli_sname)
                frame.function = QString::fromUtf8(info.dli_sname);
        }
        trace.frames.push_back(frame);
    }

    ErrorReporter::Pending pending;
    const QString name = signalName(record.signal);
    const QString description = QString::fromUtf8(strsignal(record.signal));
    pending.message = sameBuild
                          ? QStringLiteral("Crash: %1 (%2)").arg(name, description)
                          : QStringLiteral("Crash of build %1: %2 (%3)")
                                .arg(QString::fromUtf8(record.build.isEmpty() ? "unknown" : record.build),
                                     name, description);
    pending.level = ErrorReporter::Level::error;
    pending.group = QStringLiteral("crash");
    pending.extra = {{QStringLiteral("signal"), name},
                     {QStringLiteral("build"), QString::fromUtf8(record.build)},
                     {QStringLiteral("crashedAt"),
                      QDateTime::fromSecsSinceEpoch(record.time, Qt::UTC).toString(Qt::ISODate)}};
    if (!sameBuild)
        pending.extra.insert(QStringLiteral("symbolised"),
                             QStringLiteral("no: this is build %1").arg(QString::fromUtf8(currentBuild)));
    pending.exceptions.push_back({name, description, trace});
    for (const QString& module : modules)
        pending.images.push_back({module});
    return pending;
}

namespace {

// Files the record at path, if there is one, and removes the file.
void fileRecordAt(const QString& path, const QByteArray& build)
{
    const QByteArray native = QFile::encodeName(path);
    // Read without blocking, so a pipe planted in the record's place cannot stall the start.
    int openError = 0;
    const std::optional<QByteArray> bytes = RegularFile::read(path, CrashCapture::maxRecordBytes, &openError);
    // A missing file is the usual case and passes silently; another error is logged and the path
    // is cleared.
    if (openError != 0) {
        if (openError != ENOENT) {
            Log::warn(QStringLiteral("Crash record %1 could not be opened (%2); removed")
                          .arg(path, QString::fromUtf8(strerror(openError))));
            ::unlink(native.constData());
        }
        return;
    }
    ::unlink(native.constData());
    if (bytes && bytes->isEmpty())
        return; // prepared, and no crash came
    // The file is already removed here, before anything is parsed or filed, so a record that
    // caused trouble would not be met again at the next start. Absent bytes without an open error
    // take the same way as a damaged record.
    const std::optional<CrashCapture::Record> record = bytes ? CrashCapture::parse(*bytes) : std::nullopt;
    if (!record) {
        Log::warn(
            QStringLiteral("Crash record of an earlier run is damaged or not one of ours; removed unread"));
        return;
    }
    Log::warn(QStringLiteral("The previous run ended with %1; a report is filed")
                  .arg(CrashCapture::signalName(record->signal)));
    ErrorReporter::report(CrashCapture::reportOf(*record, build), ErrorReporter::Policy::always);
}

} // namespace

// Files the record set aside first. Once the handler is installed, the file at recordPath() is the
// one it will write to, and filing it would remove it from the folder; hence the check of
// recordFile.
void CrashCapture::fileRecordOfLastRun(const QString& folder, const QByteArray& givenBuild)
{
    const QByteArray build = ExecutableIdentity::orBuildId(givenBuild, buildLength);
    fileRecordAt(earlierRecordPath(folder), build);
    // Not installed in this process: the record of the last run is still in its place.
    if (recordFile < 0)
        fileRecordAt(recordPath(folder), build);
}

bool CrashCapture::install(const QString& folder, const QByteArray& givenBuild)
{
    // A second call changes nothing, even if it names another folder.
    if (recordFile >= 0)
        return true;
    if (!QDir().mkpath(folder))
        return false;
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QByteArray native = QFile::encodeName(recordPath(folder));
    // A record the last run left is set aside, to be filed once the reporter is set up; an empty one
    // (prepared, and no crash came) is simply opened afresh. A link in its place is not followed.
    struct stat earlier {};
    // The rename replaces a record set aside earlier and not yet filed, so the latest crash is the
    // one kept.
    if (lstat(native.constData(), &earlier) == 0 && S_ISREG(earlier.st_mode) && earlier.st_size > 0)
        ::rename(native.constData(), QFile::encodeName(earlierRecordPath(folder)).constData());
    const int fd = open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        Log::warn(QStringLiteral("Crashes are not captured: %1 (%2)")
                      .arg(recordPath(folder), QString::fromUtf8(strerror(errno))));
        return false;
    }
    // The mode given to open() applies only to a file it creates; this also covers one that was
    // already there.
    fchmod(fd, 0600);
    std::memset(&prepared, 0, sizeof prepared);
    std::memcpy(prepared.magic, magic, sizeof magic);
    prepared.headerSize = sizeof(Header);
    // Derived with the same call and length as in fileRecordOfLastRun(), so that reportOf() finds
    // the two equal when the build has not changed.
    const QByteArray build = ExecutableIdentity::orBuildId(givenBuild, buildLength);
    std::memcpy(prepared.build, build.constData(),
                static_cast<size_t>(std::min<qsizetype>(build.size(), buildLength)));
    // The stack walk loads its unwinder on first use, which allocates: done now, not in the handler.
    void* warmUp[4];
    backtrace(warmUp, 4);
    // Set after the header is complete and before the signals are hooked up, because the handler
    // takes a valid descriptor as the sign that it may write.
    recordFile = fd;

    // Its own stack, so that a stack overflow can still be recorded.
    prepareThread();
    struct sigaction action {};
    action.sa_sigaction = &onFatalSignal;
    // Reset on entry: a fault inside the handler ends the process by the default action.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    // No further signals are blocked. The reset covers only the signal that arrived: a different
    // fatal one inside the handler enters it again, finds handling set and goes straight to the
    // default action.
    sigemptyset(&action.sa_mask);
    for (const int signal : fatalSignals)
        sigaction(signal, &action, nullptr);
    return true;
}

} // namespace Velmor
