/*
 * Runs a copy of KWin as a child process inside a temporary folder that holds its socket, log,
 * configuration and cache. start() has prepare() fill the folder, forks, and then polls until the
 * socket answers, the child exits or the time runs out. stop() ends the child's process group and
 * deletes the folder; the destructor calls it too, so a failed start is also cleaned up. The
 * process id, folder and socket path are reset by stop(), which must come between two starts.
 */
#include "TestSupport/KwinSession.h"

#include "TestSupport/ChildLifetime.h"

#include "TestSupport/SwaySession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace PellorinTest {

namespace {

constexpr const char* kwinProgram = "/usr/bin/kwin_wayland";

// An existing file is replaced, and a short write counts as a failure just as a failed open does.
bool writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

} // namespace

KwinSession::~KwinSession()
{
    stop();
}

bool KwinSession::prepare(const QString& trustedProgram)
{
    // mkdtemp() overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal. The folder it makes is open to this user only, as a runtime folder has
    // to be.
    char pattern[] = "/tmp/pellorin-kwin-XXXXXX";
    if (!::mkdtemp(pattern)) {
        m_error = QStringLiteral("cannot make a runtime folder for KWin");
        return false;
    }
    // Stored before the steps that can fail, so that stop() can still find and remove a
    // half-filled folder.
    m_runtimeDir = QString::fromLocal8Bit(pattern);
    // Debian's kwin_wayland carries a file capability (cap_sys_resource); where the bounding set lacks it, as
    // in a container, running the file fails with EPERM. A copy carries none, and KWin runs without it.
    if (!QFile::copy(QString::fromLatin1(kwinProgram), m_runtimeDir + QStringLiteral("/kwin_wayland"))) {
        m_error = QStringLiteral("cannot copy %1 (is the kwin-wayland package installed?)")
                      .arg(QString::fromLatin1(kwinProgram));
        return false;
    }
    if (trustedProgram.isEmpty())
        return true;
    // The path has to match the first entry of XDG_DATA_DIRS set in start(), since desktop files
    // are looked up in "applications" below each data folder.
    const QString applications = m_runtimeDir + QStringLiteral("/share/applications");
    if (!QDir().mkpath(applications) ||
        !writeFile(applications + QStringLiteral("/pellorin-test-client.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Test client\nNoDisplay=true\nExec=" +
                       trustedProgram.toLocal8Bit() +
                       "\nX-KDE-Wayland-Interfaces=org_kde_plasma_window_management\n")) {
        m_error = QStringLiteral("cannot write the test client's desktop file");
        return false;
    }
    return true;
}

bool KwinSession::start(const QString& trustedProgram)
{
    if (!prepare(trustedProgram))
        return false;
    // These strings are built before the fork, so the child only has to pass their pointers on.
    const std::string runtime = m_runtimeDir.toStdString();
    const std::string program = runtime + "/kwin_wayland";
    const std::string logPath = runtime + "/kwin.log";
    const std::string dataDirs = runtime + "/share:/usr/share";
    const std::string config = runtime + "/config";
    const std::string cache = runtime + "/cache";

    // Read before the fork, because in the child getpid() would give the child's own id.
    const pid_t parent = ::getpid();
    m_kwin = ::fork();
    // In the child, setsid() makes KWin the leader of its own process group, which is what lets
    // stop() signal the negative id. Clearing the environment keeps the test's display and desktop
    // settings away from KWin. If execl() fails, _exit(127) leaves without running the test's exit
    // handlers, and the parent's loop sees the exit.
    if (m_kwin == 0) {
        endWithParent(parent);
        // The close-on-exec flag applies to this descriptor only; the copies dup2() makes on
        // stdout and stderr stay open in KWin.
        const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        ::setsid();
        ::clearenv();
        ::setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
        ::setenv("HOME", runtime.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv("XDG_DATA_DIRS", dataDirs.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        ::execl(program.c_str(), "kwin_wayland", "--virtual", "--no-lockscreen", "--socket", "wayland-kwin",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (m_kwin < 0) {
        m_error = QStringLiteral("fork failed");
        return false;
    }

    const QString socket = m_runtimeDir + QStringLiteral("/wayland-kwin");
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000) {
        int status = 0;
        // A match means the child is gone and reaped, so its id is forgotten at once: stop() must
        // not signal a number the system may give to another process. The folder stays, which
        // keeps log() readable until stop().
        if (::waitpid(m_kwin, &status, WNOHANG) == m_kwin) {
            m_kwin = -1;
            m_error = QStringLiteral("KWin exited at start: %1").arg(log());
            return false;
        }
        if (QFile::exists(socket) && SwaySession::socketAnswers(socket)) {
            m_socket = socket;
            return true;
        }
        QThread::msleep(20);
    }
    // The log is read into the message first, because stop() deletes the folder that holds it.
    m_error = QStringLiteral("KWin did not answer within 30 s: %1").arg(log());
    stop();
    return false;
}

QString KwinSession::log() const
{
    QFile file(m_runtimeDir + QStringLiteral("/kwin.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Takes the first 16384 bytes, so a long log shows how KWin started and not its last lines.
    return QString::fromLocal8Bit(file.read(16384));
}

void KwinSession::stop()
{
    if (m_kwin > 0) {
        // Its own process group: whatever KWin started goes with it.
        ::kill(-m_kwin, SIGTERM);
        // Up to 100 checks 20 ms apart, so KWin has about two seconds to end by itself; the
        // waitpid() that matches also reaps it.
        for (int i = 0; i < 100 && ::waitpid(m_kwin, nullptr, WNOHANG) != m_kwin; ++i)
            ::usleep(20'000);
        // Signal 0 delivers nothing and only asks whether the id exists. Once the loop has reaped
        // KWin this fails; otherwise the group is killed and the blocking wait reaps it.
        if (::kill(m_kwin, 0) == 0) {
            ::kill(-m_kwin, SIGKILL);
            ::waitpid(m_kwin, nullptr, 0);
        }
        m_kwin = -1;
    }
    // The check matters: a QDir made from an empty path means the current directory, which would
    // then be deleted.
    if (!m_runtimeDir.isEmpty()) {
        QDir(m_runtimeDir).removeRecursively();
        m_runtimeDir.clear();
    }
    m_socket.clear();
}

} // namespace PellorinTest
