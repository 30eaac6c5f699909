/*
 * Runs a sway process for tests. start() picks the user, makes a folder under /tmp for the
 * configuration, log and socket, forks sway into it, then polls until a socket there completes a
 * Wayland round trip. The process id and the folder are the state that stop() undoes, and the
 * destructor calls stop(), so a start() that fails halfway is cleaned up too.
 */
#include "TestSupport/SwaySession.h"

#include "TestSupport/ChildLifetime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <wayland-client.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace PellorinTest {

bool SwaySession::socketAnswers(const QString& socket)
{
    // An absolute path is taken as it is, without XDG_RUNTIME_DIR. The round trip returns the
    // number of events handled or -1, so zero still counts as an answer.
    wl_display* display = wl_display_connect(socket.toLocal8Bit().constData());
    if (!display)
        return false;
    const bool answers = wl_display_roundtrip(display) >= 0;
    wl_display_disconnect(display);
    return answers;
}

SwaySession::~SwaySession()
{
    stop();
}

bool SwaySession::findUser(uid_t& uid, gid_t& gid)
{
    if (::getuid() != 0) {
        // Not root: sway runs as this user.
        uid = ::getuid();
        gid = ::getgid();
        return true;
    }
    if (!::getpwnam(userName)) {
        QProcess useradd;
        useradd.start(QStringLiteral("useradd"),
                      {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                       QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"),
                       QString::fromLatin1(userName)});
        useradd.waitForFinished(30000);
    }
    // Looked up again instead of trusting useradd's result: a missing useradd, a refusal or a
    // timeout all show up here as no user.
    const passwd* user = ::getpwnam(userName);
    if (!user) {
        m_error = QStringLiteral("no user %1 to run sway as, and useradd could not make one")
                      .arg(QString::fromLatin1(userName));
        return false;
    }
    uid = user->pw_uid;
    gid = user->pw_gid;
    return true;
}

bool SwaySession::start()
{
    uid_t uid = 0;
    gid_t gid = 0;
    if (!findUser(uid, gid))
        return false;
    // A private runtime folder, 0700 and owned by sway's user: sway's socket and lock go there.
    char pattern[] = "/tmp/pellorin-sway-XXXXXX";
    if (!::mkdtemp(pattern)) {
        m_error = QStringLiteral("cannot make a runtime folder for sway");
        return false;
    }
    // Stored at once, so that stop() removes the folder whichever later step fails. mkdtemp has
    // replaced the X's in the pattern by now.
    m_runtimeDir = QString::fromLocal8Bit(pattern);
    const std::string runtime = pattern;
    const std::string config = runtime + "/config";
    const std::string logPath = runtime + "/sway.log";
    {
        // The block closes the file, which flushes it, before sway is forked and reads it.
        QFile file(QString::fromStdString(config));
        if (!file.open(QIODevice::WriteOnly)) {
            m_error = QStringLiteral("cannot write sway's configuration");
            return false;
        }
        // No bar, no wallpaper, no X server: a compositor and its protocols, nothing else.
        file.write("xwayland disable\nfocus_follows_mouse no\n");
    }
    if (::chown(pattern, uid, gid) != 0 || ::chown(config.c_str(), uid, gid) != 0) {
        m_error = QStringLiteral("cannot hand the runtime folder to sway's user");
        return false;
    }

    // Taken before the fork, as getpid() in the child would give the child's own id.
    const pid_t parent = ::getpid();
    m_sway = ::fork();
    if (m_sway == 0) {
        // Opened before the change of user, so sway only inherits the descriptors. The dup2 copies
        // don't carry O_CLOEXEC and survive the exec; the original closes.
        const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        ::setsid();
        // Groups go first and the user last: after setuid the process may no longer change its
        // groups.
        if (::getuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(126);
        // After the change of user, which clears the setting.
        endWithParent(parent);
        ::clearenv();
        ::setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
        ::setenv("HOME", runtime.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv("WLR_BACKENDS", "headless", 1);
        ::setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
        ::setenv("WLR_RENDERER", "pixman", 1);
        ::execlp("sway", "sway", "-c", config.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (m_sway < 0) {
        m_error = QStringLiteral("fork failed");
        return false;
    }

    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000) {
        int status = 0;
        // WNOHANG gives 0 while sway runs. Its own id means it has ended and been reaped, so
        // m_sway is reset to keep stop() from signalling a stale id.
        if (::waitpid(m_sway, &status, WNOHANG) == m_sway) {
            m_sway = -1;
            m_error =
                QStringLiteral("sway exited at start (is the sway package installed?): %1").arg(this->log());
            return false;
        }
        // QDir lists sockets only as system entries.
        const QStringList sockets = QDir(m_runtimeDir).entryList({QStringLiteral("wayland-*")}, QDir::System);
        for (const QString& name : sockets) {
            if (name.endsWith(QLatin1String(".lock")))
                continue;
            const QString socket = m_runtimeDir + QLatin1Char('/') + name;
            if (socketAnswers(socket)) {
                m_socket = socket;
                qputenv("WAYLAND_DISPLAY", socket.toLocal8Bit());
                return true;
            }
        }
        QThread::msleep(20);
    }
    // The log is read before stop(), which deletes it with the folder.
    m_error = QStringLiteral("sway did not answer within 15 s: %1").arg(log());
    stop();
    return false;
}

QString SwaySession::log() const
{
    QFile file(m_runtimeDir + QStringLiteral("/sway.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most the first 16 KiB.
    return QString::fromLocal8Bit(file.read(16384));
}

void SwaySession::stop()
{
    // The guard matters: kill() with -1 would signal every process it may. SIGTERM gets 100 waits
    // of 20 ms, about 2 s, before SIGKILL.
    if (m_sway > 0) {
        ::kill(m_sway, SIGTERM);
        for (int i = 0; i < 100 && ::waitpid(m_sway, nullptr, WNOHANG) != m_sway; ++i)
            ::usleep(20'000);
        if (::kill(m_sway, 0) == 0) {
            ::kill(m_sway, SIGKILL);
            ::waitpid(m_sway, nullptr, 0);
        }
        m_sway = -1;
    }
    // An empty path means the current directory to QDir, so it must not reach removeRecursively().
    // Clearing it makes a second stop() harmless.
    if (!m_runtimeDir.isEmpty()) {
        QDir(m_runtimeDir).removeRecursively();
        m_runtimeDir.clear();
    }
}

} // namespace PellorinTest
