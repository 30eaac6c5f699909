#include "Support/DesktopThumbnailer.h"

#include "PellorinCore/Log.h"
#include "PellorinCore/ThumbnailMaker.h"
#include "VelmorDiagnostics/RegularFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Pellorin {

namespace {

// An entry is a few hundred bytes; a larger file is no thumbnailer entry.
constexpr qint64 entrySizeLimit = 64 * 1024;
// What the box's private /tmp may hold.
constexpr qint64 boxTemporarySize = 64 * 1024 * 1024;
// How long a process told to end with all it started gets before it is killed outright.
constexpr std::chrono::milliseconds sweepLimit{1000};

// The processes that watch over running thumbnailers (see Reaper below), for the quit to end them.
struct Running {
    std::mutex mutex;
    std::set<pid_t> reapers;
    std::atomic<bool> stopped{false};
};

Running& running()
{
    static Running instance;
    return instance;
}

// Everything the child needs, made before the fork: after it, in a process that had threads, only calls
// that are safe in a signal handler may be made, so nothing is allocated there.
struct ChildPlan {
    std::vector<QByteArray> argumentBytes;
    std::vector<char*> argv;
    std::vector<QByteArray> environmentBytes;
    std::vector<char*> envp;
    QByteArray program;
    rlim_t cpuSeconds = 10;
    rlim_t addressSpace = rlim_t(1) << 30;
    rlim_t fileSize = 16 * 1024 * 1024;
    int nullDevice = -1;
    pid_t parent = 0;
};

volatile sig_atomic_t reaperTold = 0;

void noteTold(int)
{
    reaperTold = 1;
}

// Kills every child of this process, each with the group it leads: a process started in a session of
// its own comes here once its parent is gone, since this process takes in the orphans below it. Answers
// whether there was any.
bool killChildren()
{
    char path[64] = "/proc/self/task/";
    // The number by hand: nothing that allocates or takes a lock may run here.
    char digits[24];
    int length = 0;
    for (pid_t self = ::getpid(); self > 0 && length < 20; self /= 10)
        digits[length++] = char('0' + self % 10);
    int at = 16;
    while (length > 0)
        path[at++] = digits[--length];
    const char* tail = "/children";
    for (int i = 0; tail[i]; ++i)
        path[at++] = tail[i];
    path[at] = 0;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    const ssize_t size = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    bool any = false;
    pid_t pid = 0;
    for (ssize_t i = 0; i < size; ++i) {
        if (buffer[i] >= '0' && buffer[i] <= '9') {
            pid = pid * 10 + (buffer[i] - '0');
            continue;
        }
        if (pid > 0) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            any = true;
        }
        pid = 0;
    }
    return any;
}

// The child of the fork: it stays as the thumbnailer's keeper and never returns. It takes in the orphans
// of all below it (a child subreaper), starts the thumbnailer in a group of its own, waits for it (or to
// be told to stop: SIGTERM, also sent should the program itself die), then kills whatever is left below
// it, the thumbnailer's group and every orphan, until it has no child left, and ends with the
// thumbnailer's status.
[[noreturn]] void runReaper(const ChildPlan& plan)
{
    ::setpgid(0, 0);
    struct sigaction told {};
    told.sa_handler = noteTold;
    ::sigemptyset(&told.sa_mask);
    ::sigaction(SIGTERM, &told, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != plan.parent)
        ::_exit(127);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::dup2(plan.nullDevice, 0);
    ::dup2(plan.nullDevice, 1);
    ::dup2(plan.nullDevice, 2);
    // Nothing of the program's files (the database, the display connection) reaches the thumbnailer.
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
        rlimit files{};
        const int last = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 1 << 20
                             ? int(files.rlim_cur)
                             : 1 << 16;
        for (int fd = 3; fd < last; ++fd)
            ::close(fd);
    }
    const pid_t thumbnailer = ::fork();
    if (thumbnailer == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        ::sigaction(SIGTERM, &standard, nullptr);
        const rlimit cpu{plan.cpuSeconds, plan.cpuSeconds + 1};
        const rlimit space{plan.addressSpace, plan.addressSpace};
        const rlimit file{plan.fileSize, plan.fileSize};
        ::setrlimit(RLIMIT_CPU, &cpu);
        ::setrlimit(RLIMIT_AS, &space);
        ::setrlimit(RLIMIT_FSIZE, &file);
        ::execve(plan.program.constData(), plan.argv.data(), plan.envp.data());
        ::_exit(127);
    }
    // Polled rather than blocked on: a stop told at any moment is seen within a few milliseconds.
    const timespec pause{0, 5'000'000};
    int status = 127 << 8;
    bool ended = thumbnailer <= 0;
    while (!ended && !reaperTold) {
        int childStatus = 0;
        const pid_t done = ::waitpid(-1, &childStatus, WNOHANG);
        if (done == thumbnailer) {
            status = childStatus;
            ended = true;
        } else if (done < 0 && errno == ECHILD) {
            ended = true;
        } else if (done == 0) {
            ::nanosleep(&pause, nullptr);
        }
    }
    if (!ended)
        status = SIGKILL;
    // Whatever it left behind goes, round after round: an orphan comes in only once its parent has died,
    // so the sweep ends after a few rounds that found nothing.
    for (int quiet = 0; quiet < 4;) {
        if (thumbnailer > 0)
            ::kill(-thumbnailer, SIGKILL);
        bool found = killChildren();
        int childStatus = 0;
        for (pid_t done; (done = ::waitpid(-1, &childStatus, WNOHANG)) > 0;) {
            found = true;
            if (done == thumbnailer && !ended) {
                status = childStatus;
                ended = true;
            }
        }
        quiet = found ? 0 : quiet + 1;
        ::nanosleep(&pause, nullptr);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0));
}

// Sends the signal to the keeper, unless it has been waited for already.
void signalReaper(pid_t reaper, int signal)
{
    std::lock_guard lock(running().mutex);
    if (running().reapers.contains(reaper))
        ::kill(reaper, signal);
}

// Waits for the keeper for at most `limit` (or until the quit); answers its wait status once it ended.
std::optional<int> awaitReaper(pid_t reaper, std::chrono::milliseconds limit, bool stopOnQuit)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(reaper, &status, WNOHANG);
        if (ended == reaper)
            return status;
        if (ended < 0 && errno != EINTR)
            return 0;
        if (timer.elapsed() >= limit.count() || (stopOnQuit && running().stopped))
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs the command boxed in as the plan says, for at most `limit`; answers its exit code, or nothing when
// it was killed or could not be started.
std::optional<int> runBounded(ChildPlan& plan, std::chrono::milliseconds limit)
{
    plan.argv.clear();
    for (QByteArray& argument : plan.argumentBytes)
        plan.argv.push_back(argument.data());
    plan.argv.push_back(nullptr);
    plan.envp.clear();
    for (QByteArray& variable : plan.environmentBytes)
        plan.envp.push_back(variable.data());
    plan.envp.push_back(nullptr);
    plan.nullDevice = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (plan.nullDevice < 0)
        return std::nullopt;
    plan.parent = ::getpid();
    pid_t reaper = -1;
    {
        // Under the lock, so the quit either sees this one or comes before it and none starts.
        std::lock_guard lock(running().mutex);
        if (!running().stopped) {
            reaper = ::fork();
            if (reaper == 0)
                runReaper(plan);
            if (reaper > 0)
                running().reapers.insert(reaper);
        }
    }
    ::close(plan.nullDevice);
    if (reaper <= 0)
        return std::nullopt;
    std::optional<int> status = awaitReaper(reaper, limit, true);
    const bool ended = status.has_value();
    if (!ended) {
        signalReaper(reaper, SIGTERM);
        status = awaitReaper(reaper, sweepLimit, false);
        if (!status) {
            signalReaper(reaper, SIGKILL);
            status = awaitReaper(reaper, sweepLimit, false);
        }
    }
    {
        std::lock_guard lock(running().mutex);
        running().reapers.erase(reaper);
    }
    if (!ended || !status || !WIFEXITED(*status))
        return std::nullopt;
    return WEXITSTATUS(*status);
}

QList<QByteArray> cleanEnvironment(const QString& home)
{
    return {QByteArrayLiteral("PATH=/usr/local/bin:/usr/bin:/bin"), "HOME=" + QFile::encodeName(home),
            "TMPDIR=" + QFile::encodeName(home), QByteArrayLiteral("LANG=C.UTF-8")};
}

} // namespace

void DesktopThumbnailer::stopAll()
{
    std::lock_guard lock(running().mutex);
    running().stopped = true;
    for (const pid_t reaper : running().reapers)
        ::kill(reaper, SIGTERM);
}

void DesktopThumbnailer::allowAgainAfterStop()
{
    std::lock_guard lock(running().mutex);
    running().stopped = false;
}

QStringList DesktopThumbnailer::boxedCommand(const QStringList& command, const QString& input,
                                             const QString& outputFolder)
{
    QStringList box{QStringLiteral("--unshare-all"), QStringLiteral("--die-with-parent"),
                    QStringLiteral("--new-session"), QStringLiteral("--ro-bind"),
                    QStringLiteral("/usr"),          QStringLiteral("/usr")};
    // The merged folders of the system are links into /usr; older systems have them of their own.
    for (const char* folder : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
        const QFileInfo info{QString::fromLatin1(folder)};
        if (info.isSymLink())
            box << QStringLiteral("--symlink") << info.symLinkTarget() << QLatin1String(folder);
        else if (info.isDir())
            box << QStringLiteral("--ro-bind") << QLatin1String(folder) << QLatin1String(folder);
    }
    // What programs read of /etc to run at all: the libraries' cache, the fonts, the alternatives.
    for (const char* path : {"/etc/ld.so.cache", "/etc/fonts", "/etc/alternatives", "/etc/mime.types"})
        box << QStringLiteral("--ro-bind-try") << QLatin1String(path) << QLatin1String(path);
    box << QStringLiteral("--proc") << QStringLiteral("/proc") << QStringLiteral("--dev")
        << QStringLiteral("/dev") << QStringLiteral("--size") << QString::number(boxTemporarySize)
        << QStringLiteral("--tmpfs") << QStringLiteral("/tmp");
    // The program itself when it is none of the system's (a script in the user's data folder).
    const QString program = command.first();
    if (!program.startsWith(QStringLiteral("/usr/")))
        box << QStringLiteral("--ro-bind") << program << program;
    box << QStringLiteral("--bind") << outputFolder << outputFolder << QStringLiteral("--ro-bind") << input
        << input << QStringLiteral("--chdir") << outputFolder << QStringLiteral("--clearenv");
    for (const QByteArray& variable : cleanEnvironment(QStringLiteral("/tmp"))) {
        const qsizetype equals = variable.indexOf('=');
        box << QStringLiteral("--setenv") << QString::fromUtf8(variable.left(equals))
            << QString::fromUtf8(variable.mid(equals + 1));
    }
    box << QStringLiteral("--") << command;
    return box;
}

bool DesktopThumbnailer::bubblewrapWorks()
{
    static const bool works = [] {
        const QString bwrap = QStandardPaths::findExecutable(QStringLiteral("bwrap"));
        if (bwrap.isEmpty()) {
            PellorinLog::storage().notice(QStringLiteral(
                "bubblewrap is not installed: thumbnailers run with limits but without a box"));
            return false;
        }
        const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/pellorin-thumbnail-XXXXXX"));
        const QString trueProgram = QStandardPaths::findExecutable(QStringLiteral("true"));
        if (!folder.isValid() || trueProgram.isEmpty())
            return false;
        ChildPlan plan;
        plan.program = QFile::encodeName(bwrap);
        plan.argumentBytes.push_back(plan.program);
        for (const QString& argument : boxedCommand({trueProgram}, folder.path(), folder.path()))
            plan.argumentBytes.push_back(QFile::encodeName(argument));
        for (const QByteArray& variable : cleanEnvironment(folder.path()))
            plan.environmentBytes.push_back(variable);
        const bool ran = runBounded(plan, std::chrono::seconds(10)) == 0;
        if (!ran)
            PellorinLog::storage().notice(QStringLiteral(
                "bubblewrap cannot set up a box here: thumbnailers run with limits but without one"));
        return ran;
    }();
    return works;
}

DesktopThumbnailer::DesktopThumbnailer(Options options)
    : m_options(std::move(options))
{
    QStringList seen;
    for (const QString& folder : std::as_const(m_options.folders)) {
        const QDir dir(folder);
        const QStringList names =
            dir.entryList({QStringLiteral("*.thumbnailer")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString& name : names) {
            // A name in an earlier folder hides the same name in a later one, as with other desktop entries.
            if (seen.contains(name))
                continue;
            seen.append(name);
            const std::optional<QByteArray> contents =
                Velmor::RegularFile::read(dir.filePath(name), entrySizeLimit);
            if (!contents)
                continue;
            if (std::optional<Entry> entry = parseEntry(*contents)) {
                entry->path = dir.filePath(name);
                m_entries.append(*entry);
            }
        }
    }
}

QStringList DesktopThumbnailer::systemFolders()
{
    QStringList folders;
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders.append(data + QStringLiteral("/thumbnailers"));
    return folders;
}

const DesktopThumbnailer& DesktopThumbnailer::system()
{
    static const DesktopThumbnailer thumbnailer(Options{.folders = systemFolders()});
    return thumbnailer;
}

std::optional<DesktopThumbnailer::Entry> DesktopThumbnailer::parseEntry(const QByteArray& contents)
{
    Entry entry;
    bool inEntry = false;
    for (const QByteArray& raw : contents.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inEntry = line == "[Thumbnailer Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inEntry || line.startsWith('#') || equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QString value = QString::fromUtf8(line.mid(equals + 1).trimmed());
        if (key == "TryExec")
            entry.tryExec = value;
        else if (key == "Exec")
            entry.exec = value;
        else if (key == "MimeType")
            entry.mimeTypes = value.split(u';', Qt::SkipEmptyParts);
    }
    if (entry.exec.isEmpty() || entry.mimeTypes.isEmpty())
        return std::nullopt;
    return entry;
}

std::optional<QStringList> DesktopThumbnailer::arguments(const QString& exec, const QString& input,
                                                         const QString& output, int size)
{
    QStringList result;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype at = 0; at < exec.size(); ++at) {
        const QChar c = exec[at];
        if (quoted) {
            if (c == u'\\' && at + 1 < exec.size()) {
                current += exec[++at];
            } else if (c == u'"') {
                quoted = false;
            } else {
                current += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t') {
            if (inArgument)
                result.append(current);
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c == u'"') {
            quoted = true;
        } else if (c == u'%' && at + 1 < exec.size()) {
            // Each field code becomes part of one argument: a path with spaces stays one argument.
            const QChar code = exec[++at];
            if (code == u'i')
                current += input;
            else if (code == u'u')
                current += QString::fromUtf8(QUrl::fromLocalFile(input).toEncoded());
            else if (code == u'o')
                current += output;
            else if (code == u's')
                current += QString::number(size);
            else if (code == u'%')
                current += u'%';
        } else {
            current += c;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArgument)
        result.append(current);
    if (result.isEmpty() || result.first().isEmpty())
        return std::nullopt;
    return result;
}

std::optional<DesktopThumbnailer::Entry> DesktopThumbnailer::entryFor(const QString& mimeType) const
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(mimeType);
    QStringList names{mimeType};
    if (type.isValid())
        names += type.aliases();
    for (const Entry& entry : m_entries) {
        if (!std::any_of(names.cbegin(), names.cend(),
                         [&](const QString& name) { return entry.mimeTypes.contains(name); }))
            continue;
        const QString program = entry.tryExec.isEmpty() ? entry.exec.section(u' ', 0, 0) : entry.tryExec;
        const bool installed = QFileInfo(program).isAbsolute()
                                   ? QFileInfo(program).isExecutable()
                                   : !QStandardPaths::findExecutable(program).isEmpty();
        if (installed)
            return entry;
    }
    return std::nullopt;
}

std::optional<QByteArray> DesktopThumbnailer::thumbnailPNG(const QString& realPath, int maxPixelSize) const
{
    if (m_entries.isEmpty() || !QFileInfo(realPath).isFile())
        return std::nullopt;
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(realPath);
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    const std::optional<Entry> entry = entryFor(type.name());
    if (!entry)
        return std::nullopt;

    // A folder of our own (0700) for the picture, removed with all in it.
    const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/pellorin-thumbnail-XXXXXX"));
    if (!folder.isValid())
        return std::nullopt;
    const QString output = folder.filePath(QStringLiteral("thumbnail.png"));
    const std::optional<QStringList> argv = arguments(entry->exec, realPath, output, m_options.requestedSize);
    if (!argv)
        return std::nullopt;

    if (running().stopped)
        return std::nullopt;
    QString program = argv->first();
    if (!QFileInfo(program).isAbsolute())
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty())
        return std::nullopt;
    QStringList command = *argv;
    command.first() = QFileInfo(program).absoluteFilePath();
    ChildPlan plan;
    plan.cpuSeconds = rlim_t(m_options.cpuLimit.count());
    plan.addressSpace = rlim_t(m_options.addressSpaceLimit);
    plan.fileSize = rlim_t(m_options.outputSizeLimit);
    if (m_options.useBubblewrap && bubblewrapWorks()) {
        plan.program = QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("bwrap")));
        command = boxedCommand(command, realPath, folder.path());
    } else {
        plan.program = QFile::encodeName(command.first());
        command.removeFirst();
    }
    plan.argumentBytes.push_back(plan.program);
    for (const QString& argument : std::as_const(command))
        plan.argumentBytes.push_back(QFile::encodeName(argument));
    // Outside the box the output folder is its home too: what it writes there goes with the folder.
    for (const QByteArray& variable : cleanEnvironment(folder.path()))
        plan.environmentBytes.push_back(variable);
    if (runBounded(plan, m_options.timeLimit) != 0)
        return std::nullopt;
    const std::optional<QByteArray> picture = Velmor::RegularFile::read(output, m_options.outputSizeLimit);
    if (!picture)
        return std::nullopt;
    std::optional<ThumbnailMaker::Result> made = ThumbnailMaker::thumbnail(*picture, maxPixelSize);
    if (!made)
        return std::nullopt;
    return made->pngData;
}

} // namespace Pellorin
