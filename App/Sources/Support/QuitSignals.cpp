/*
 * Carries a signal number from the handler to the event loop over a socket pair: onQuitSignal()
 * writes one byte to the first end, the notifier wakes on the second, and readPipe() emits
 * received(). The descriptors are file-level because a signal handler has no object to reach them
 * through. m_notifier doubles as the mark that install() got as far as the socket pair.
 */
#include "Support/QuitSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Pellorin {

namespace {

int pipeFds[2] = {-1, -1};
constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void onQuitSignal(int number)
{
    // write() may change errno, and the interrupted code may be about to read it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[0], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent)
    : QObject(parent)
{
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    // The default actions return first, so that no handler can write to a descriptor already
    // closed; the notifier goes next, while its descriptor is still open.
    for (int number : handledSignals)
        std::signal(number, SIG_DFL);
    m_notifier.reset();
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

bool QuitSignals::install()
{
    if (m_notifier)
        return true;
    // Non-blocking on both ends: a full buffer can't stall the handler, and the loop in readPipe()
    // ends once the buffer is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeFds) != 0)
        return false;
    m_notifier = std::make_unique<QSocketNotifier>(pipeFds[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &QuitSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool ok = true;
    // sigaction() stands before ok, so the remaining signals are still tried after one fails.
    for (int number : handledSignals)
        ok = ::sigaction(number, &action, nullptr) == 0 && ok;
    return ok;
}

void QuitSignals::readPipe()
{
    unsigned char byte = 0;
    while (::read(pipeFds[1], &byte, 1) == 1)
        emit received(byte);
}

} // namespace Pellorin
