/*
 * Makes pipes and moves whole byte arrays through them. Both transfers set their end non-blocking,
 * move what they can at once, and wait in poll only when the pipe is empty or full. Each closes
 * the descriptor it was given on every outcome, so the caller must not use or close it again.
 */
#include "Platform/Wayland/WaylandPipe.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

namespace Platform {

namespace {

int remainingMs(WaylandPipe::Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - WaylandPipe::Clock::now()).count();
    // A passed deadline gives 0, not a negative number, which poll would take as no timeout at
    // all.
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

} // namespace

bool WaylandPipe::make(int& readEnd, int& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd = fds[0];
    writeEnd = fds[1];
    return true;
}

WaylandPipe::Transfer WaylandPipe::readAll(int fd, Clock::time_point deadline, qint64 maxBytes,
                                           std::chrono::milliseconds idle)
{
    Transfer transfer;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            // Checked before appending, so data never outgrows the limit: with maxBytes 100 and 60
            // held, 40 more pass but 41 do not.
            if (transfer.data.size() + n > maxBytes) {
                transfer.status = Status::tooLarge;
                transfer.data.clear();
                break;
            }
            transfer.data.append(buffer, n);
            continue;
        }
        if (n == 0) {
            transfer.status = Status::ok;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN) {
            transfer.status = Status::failed;
            break;
        }
        // The shorter limit wins: 5 s to the deadline and an idle of 500 ms wait 500 ms. The
        // default idle is far beyond int, so it is cut before the cast.
        const int wait =
            std::min(remainingMs(deadline), static_cast<int>(std::min<long long>(idle.count(), 60'000)));
        pollfd p{fd, POLLIN, 0};
        if (wait == 0 || ::poll(&p, 1, wait) == 0) {
            transfer.status = Status::timedOut;
            transfer.received = transfer.data.size();
            transfer.data.clear();
            break;
        }
    }
    ::close(fd);
    return transfer;
}

bool WaylandPipe::writeAll(int fd, const QByteArray& bytes, Clock::time_point deadline)
{
    // A reader that goes away must not end this process: the write reports EPIPE instead.
    static const bool ignoresBrokenPipes = [] {
        struct sigaction current {};
        // Only the default action is replaced; a handler set elsewhere stays. The setting is
        // process-wide, so doing it once is enough.
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    Q_UNUSED(ignoresBrokenPipes);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    qsizetype written = 0;
    bool ok = true;
    while (written < bytes.size()) {
        // A full pipe may take only part of the bytes; the next round resumes at written.
        const ssize_t n =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            ok = false;
            break;
        }
        const int wait = remainingMs(deadline);
        pollfd p{fd, POLLOUT, 0};
        if (wait == 0 || ::poll(&p, 1, wait) == 0) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

} // namespace Platform
