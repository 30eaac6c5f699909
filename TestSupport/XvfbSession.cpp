/*
 * Runs a private Xvfb server and, unless told not to, openbox on it, as two forked children whose
 * pids the object holds. start reads the display number Xvfb writes into a pipe, puts it into
 * DISPLAY and only then forks openbox, which finds the server through that variable.
 * waitForWindowManager then maps small probe windows until one is managed. A pid of -1 means no
 * child, and terminate restores that value, so stop may run after a failed start and again from
 * the destructor.
 */
#include "TestSupport/XvfbSession.h"

#include "TestSupport/ChildLifetime.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace PellorinTest {

namespace {

// Asks with SIGTERM, polls up to 100 times 20 ms apart, about 2 s, then uses SIGKILL and waits for
// the exit. The check on pid matters because kill with 0 or -1 would reach a whole group of
// processes.
void terminate(pid_t& pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        ::usleep(20'000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// Interns with only-if-exists set, so asking does not create the atom. The property must then hold
// exactly one window id, which is 4 bytes.
bool hasAtom(xcb_connection_t* c, xcb_window_t root, const char* name)
{
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::strlen(name), name), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t value = atom->atom;
    std::free(atom);
    if (value == XCB_ATOM_NONE)
        return false;
    xcb_get_property_reply_t* prop =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, value, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool present = prop && xcb_get_property_value_length(prop) == 4;
    std::free(prop);
    return present;
}

// Whether the window manager lists the window among its clients.
bool isListed(xcb_connection_t* c, xcb_window_t root, xcb_window_t window)
{
    const char name[] = "_NET_CLIENT_LIST";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t clientList = atom->atom;
    std::free(atom);
    xcb_get_property_reply_t* prop = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    bool listed = false;
    if (prop && prop->format == 32) {
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(prop));
        // The length is in bytes and an id takes 4, so 12 bytes are three windows.
        const int count = xcb_get_property_value_length(prop) / 4;
        listed = std::find(windows, windows + count, window) != windows + count;
    }
    std::free(prop);
    return listed;
}

} // namespace

XvfbSession::~XvfbSession()
{
    stop();
}

bool XvfbSession::start(bool withWindowManager, const QStringList& extraArguments)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        m_error = QStringLiteral("pipe failed");
        return false;
    }
    // Read before either fork, since getpid in a child would give the child's own number.
    const pid_t parent = ::getpid();
    m_xvfb = ::fork();
    if (m_xvfb == 0) {
        endWithParent(parent);
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            ::dup2(devnull, STDOUT_FILENO);
            ::dup2(devnull, STDERR_FILENO);
        }
        std::vector<std::string> args{"Xvfb",       "-displayfd",  fd,          "-screen",
                                      "0",          "1280x800x24", "-nolisten", "tcp",
                                      "+extension", "RECORD",      "-noreset"};
        for (const QString& extra : extraArguments)
            args.push_back(extra.toStdString());
        // The pointers lead into the strings of args, so args must not grow or change once this is
        // filled.
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execvp("Xvfb", argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (m_xvfb < 0) {
        ::close(fds[0]);
        m_error = QStringLiteral("fork failed");
        return false;
    }

    QByteArray number;
    QElapsedTimer timer;
    timer.start();
    // The number may arrive in pieces, so reading goes on to the newline. As the parent's write
    // end is closed, read returns 0 as soon as Xvfb is gone, and a failed exec ends the loop long
    // before the 15 s.
    while (timer.elapsed() < 15000 && !number.endsWith('\n')) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 200) > 0) {
            char buffer[32];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            number.append(buffer, n);
        }
    }
    ::close(fds[0]);
    if (number.trimmed().isEmpty()) {
        m_error = QStringLiteral("Xvfb did not start (is the xvfb package installed?)");
        terminate(m_xvfb);
        return false;
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    qputenv("DISPLAY", m_display.toLatin1());

    if (!withWindowManager)
        return true;

    m_wm = ::fork();
    if (m_wm == 0) {
        endWithParent(parent);
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            ::dup2(devnull, STDOUT_FILENO);
            ::dup2(devnull, STDERR_FILENO);
        }
        ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (m_wm < 0 || !waitForWindowManager(15000)) {
        m_error =
            QStringLiteral("openbox did not start on %1 (is the openbox package installed?)").arg(m_display);
        // Ends Xvfb as well, so a failed start leaves no server behind; m_error survives for the
        // caller.
        stop();
        return false;
    }
    return true;
}

bool XvfbSession::waitForWindowManager(int timeoutMs)
{
    // openbox names itself on the root window early in its start, well before it handles requests, and a
    // window mapped in between is never managed: a test's first windows would stay unmapped for good. So
    // ready means that a probe window mapped now is managed (mapped by the manager), a fresh probe each
    // time, since the request of an earlier one may be the one that was lost.
    QElapsedTimer timer;
    timer.start();
    const QByteArray display = m_display.toLatin1();
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    bool ready = false;
    xcb_window_t probe = XCB_NONE;
    qint64 probedAt = 0;
    while (!ready && timer.elapsed() < timeoutMs && !xcb_connection_has_error(c)) {
        int status = 0;
        // Reaps openbox if it has exited, which ends the wait early. The pid is cleared because
        // the number may go to another process, which stop would then signal.
        if (::waitpid(m_wm, &status, WNOHANG) == m_wm) {
            m_wm = -1;
            break;
        }
        if (probe == XCB_NONE) {
            // Without a manager the server maps a window itself and a probe would be viewable at
            // once, so none is made until this property is on the root.
            if (hasAtom(c, screen->root, "_NET_SUPPORTING_WM_CHECK")) {
                probe = xcb_generate_id(c);
                xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0,
                                  XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
                xcb_map_window(c, probe);
                xcb_flush(c);
                probedAt = timer.elapsed();
            }
        } else {
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, probe), nullptr);
            ready = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            // A probe gets 1 s to appear; after that it counts as lost and the next round makes a
            // new one.
            if (!ready && timer.elapsed() - probedAt > 1000) {
                xcb_destroy_window(c, probe);
                probe = XCB_NONE;
            }
        }
        if (!ready)
            QThread::msleep(30);
    }
    if (probe != XCB_NONE) {
        xcb_destroy_window(c, probe);
        xcb_flush(c);
        // The manager is done with the probe (and has moved the focus off it) before any test window comes.
        while (ready && isListed(c, screen->root, probe) && timer.elapsed() < timeoutMs)
            QThread::msleep(10);
    }
    xcb_disconnect(c);
    return ready;
}

// The manager goes first, while its server still runs. A second call finds both pids at -1 and
// does nothing.
void XvfbSession::stop()
{
    terminate(m_wm);
    terminate(m_xvfb);
}

} // namespace PellorinTest
