/*
 * Launches the application as a child process and watches it through the files it leaves behind,
 * while a few free helpers play the desktop around it: the key press, the clipboard owner, the
 * tray. start() prepares the folders and environment, and returns true only after the start line
 * is in the log. The readers after that open the log or the database anew on each call, so a
 * caller polls to see progress. Standard error gathers in one buffer over the object's life, and a
 * process still running at the end is killed by the destructor.
 */
#include "PellorinProcess.h"

#include "BuildInfo.h"

#include "TestSupport/ChildLifetime.h"
#include "TestSupport/TestHelpers.h"
#include "TestSupport/X11Peers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <sqlite3.h>

#include <csignal>
#include <sys/resource.h>
#include <cstdio>

namespace PellorinTest {

PellorinProcess::PellorinProcess() = default;

// The process is null if start() was never called. The kill is waited for because the members go
// next: the temporary folder is removed after this body, and a live child could still be writing
// into it.
PellorinProcess::~PellorinProcess()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

// Resolved against the test executable's own folder, so the working directory of the test run
// plays no part.
QString PellorinProcess::binaryPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/App/pellorin");
}

QString PellorinProcess::startLine()
{
    return QString::fromUtf8(BuildInfo::startLine);
}

// Not a pure getter: it creates the folders as a side effect. Calling it again does no harm, since
// mkpath() succeeds on a folder that exists.
QProcessEnvironment PellorinProcess::environment()
{
    for (const char* folder : {"data", "config", "state", "cache", "runtime", "home"})
        QDir().mkpath(root() + QLatin1Char('/') + QLatin1String(folder));
    // The XDG rules ask for a runtime folder that only its owner can enter, and Qt warns about one
    // with wider permissions.
    QFile::setPermissions(root() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Starting from the system's environment keeps what the child needs from the session, such as
    // DISPLAY and PATH; the entries below replace inherited ones of the same name.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root() + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), root() + QStringLiteral("/state"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root() + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root() + QStringLiteral("/runtime"));
    // Under a Wayland compositor the program picks its platform itself, as on a Wayland desktop.
    if (environment.contains(QStringLiteral("WAYLAND_DISPLAY")))
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    else
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("PELLORIN_REPORT_ENDPOINT"), QString());
    // Taken out in case the test run itself has it set, so the child starts without it.
    environment.remove(QStringLiteral("VELMOR_UNDER_TESTS"));
    return environment;
}

// Can be called again for a restart: the folders stay, so the next run finds the data of the one
// before, and m_stderr goes on growing across runs.
bool PellorinProcess::start(const QStringList& arguments)
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(environment());
    QObject::connect(m_process.get(), &QProcess::readyReadStandardError,
                     [this] { m_stderr += m_process->readAllStandardError(); });
    // One modifier: a second setChildProcessModifier would replace the first.
    m_process->setChildProcessModifier([parent = ::getpid(), limit = rlim_t(m_addressSpaceLimit)] {
        // The modifier runs in the child between fork and exec. The parent's id is therefore
        // captured before the fork; getpid() in here would give the child's own.
        endWithParent(parent);
        // A limit of 0 leaves the inherited one in place. Otherwise both the soft and the hard
        // limit are set, and they survive the exec, so they bind the program from its first
        // allocation.
        if (limit > 0) {
            const struct rlimit bound {
                limit, limit
            };
            ::setrlimit(RLIMIT_AS, &bound);
        }
    });
    m_process->start(binaryPath(), arguments);
    if (!m_process->waitForStarted(5000)) {
        // The callers show the log, which a program that never ran did not write.
        std::fprintf(stderr, "%s did not start: %s\n", qPrintable(binaryPath()),
                     qPrintable(m_process->errorString()));
        return false;
    }
    if (waitForLog(startLine(), 15000))
        return true;
    // The process is not ended here. If it still runs, stop() or the destructor takes care of it.
    std::fprintf(stderr, "%s wrote no start line; its standard error:\n%s\n", qPrintable(binaryPath()),
                 m_stderr.constData());
    return false;
}

// True also when nothing was running, so the answer means "no process is left", not "the signal
// was delivered". After a timeout the process stays as it is.
bool PellorinProcess::stop(int signalNumber, int timeoutMs)
{
    // This also guards the kill below: processId() is 0 for a process that doesn't run, and
    // kill(0, ...) would signal the whole process group, the test included.
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return true;
    ::kill(static_cast<pid_t>(m_process->processId()), signalNumber);
    const bool ended = waitUntil([this] { return m_process->state() == QProcess::NotRunning; }, timeoutMs);
    // Picks up what arrived after the last readyRead signal. Reading consumes the bytes, so none
    // is added twice.
    m_stderr += m_process->readAllStandardError();
    return ended;
}

// Empty when the file can't be opened, which is normal until the program has written its first
// line.
QString PellorinProcess::log() const
{
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Searches the whole log on every poll, so a text written before the call ends the wait at once.
bool PellorinProcess::waitForLog(const QString& text, int timeoutMs) const
{
    return waitUntil([&] { return log().contains(text); }, timeoutMs);
}

QList<QStringList> PellorinProcess::query(const QString& sql) const
{
    QList<QStringList> rows;
    sqlite3* db = nullptr;
    const QByteArray uri = "file:" + databasePath().toUtf8() + "?mode=ro";
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and that one must be closed
        // too; closing a null handle does nothing.
        sqlite3_close(db);
        return rows;
    }
    // The running program may hold a lock; SQLite then retries for up to 2 s before it gives up.
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                // An SQL NULL becomes a null string, so the columns keep their positions.
                row << (text ? QString::fromUtf8(text) : QString());
            }
            rows << row;
        }
    }
    // The statement goes before the connection, because sqlite3_close() refuses while one is open.
    // Finalizing null, after a failed prepare, does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

QStringList PellorinProcess::storedTexts() const
{
    QStringList texts;
    for (const QStringList& row :
         query(QStringLiteral("SELECT previewText FROM clip_item WHERE deletedAt IS NULL ORDER BY rowid")))
        texts << row.value(0);
    return texts;
}

bool openPanelWithShortcut()
{
    const auto shown = [] {
        return !X11Peers::visibleWindows(QStringLiteral("^Pellorin History$")).isEmpty();
    };
    // Five presses with 3 s each: about 15 s pass before the answer is false. Once the window
    // shows, no further press is sent, only the keyboard is waited for.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!X11Peers::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+v")}))
            return false;
        if (waitUntil(shown, 3000))
            return waitUntil([] { return !X11Peers::keyboardIsFree(); }, 10000);
    }
    return false;
}

bool copyWithXclip(const QByteArray& text, const QString& target, bool confirm)
{
    // xclip forks a child that owns the selection; the parent ends once ownership is taken.
    QProcess xclip;
    // The child that xclip leaves behind inherits these descriptors. With pipes it would hold them
    // open long after the parent has ended.
    xclip.setStandardOutputFile(QProcess::nullDevice());
    xclip.setStandardErrorFile(QProcess::nullDevice());
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), target, QStringLiteral("-i")});
    if (!xclip.waitForStarted(5000))
        return false;
    xclip.write(text);
    // xclip reads its input up to the end of file, so it takes the selection only after this.
    xclip.closeWriteChannel();
    if (!xclip.waitForFinished(5000) || xclip.exitCode() != 0)
        return false;
    if (!confirm)
        return true;
    // xclip's parent may end before its child owns the selection: two quick copies could then land in
    // the other order. Reading the selection back confirms this copy is the current one.
    return waitUntil(
        [&] {
            const ProcessResult paste = runProcess(QStringLiteral("xclip"),
                                                   {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                    QStringLiteral("-o"), QStringLiteral("-t"), target});
            return paste.finished && paste.standardOutput == text;
        },
        5000);
}

TrayHost::TrayHost()
{
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    endWithParent(m_process);
    m_process.start(QStringLiteral("trayer"),
                    {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                     QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                     QStringLiteral("--height"), QStringLiteral("24")});
    m_process.waitForStarted(5000);
    // Ready once it owns the tray selection of screen 0.
    waitUntil(
        [] {
            // The sign looked for is a window of the class trayer. A timeout is not reported from
            // here; isRunning() tells whether the program is there.
            const ProcessResult owner =
                runProcess(QStringLiteral("xdotool"),
                           {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")});
            return owner.exitCode == 0 && !owner.standardOutput.trimmed().isEmpty();
        },
        5000);
}

TrayHost::~TrayHost()
{
    // A polite SIGTERM first, and SIGKILL only when 3 s were not enough.
    m_process.terminate();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
}

bool TrayHost::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

} // namespace PellorinTest
