/*
 * Runs one thread that polls the pipes of all changes being taken and hands each type's bytes, or
 * the reason there are none, to the change's selection. take() queues pipes under m_mutex and
 * wakes the thread through an eventfd; run() moves them into a list of its own, so reading needs
 * no lock. Each round makes room, settles what has ended or expired, then polls until a deadline,
 * a byte or a wake. The thread closes pipes through end(), and endTaking() follows once a change
 * has none open.
 */
#include "Platform/Wayland/Pasteboard/WaylandEarlyReader.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace Platform {

using Clock = WaylandPipe::Clock;
using Status = WaylandPipe::Status;

struct WaylandEarlyReader::Pipe {
    QByteArray mimeType;
    int fd = -1;
    QByteArray data;
    bool answered = false; // a byte, or the end, came
};

struct WaylandEarlyReader::Change {
    WaylandSelectionPtr selection;
    std::vector<Pipe> pipes;
    // The grace counts from this fixed moment; the silence counts from lastProgress, which starts
    // equal and moves with each read that brings bytes or the end.
    Clock::time_point came;
    Clock::time_point lastProgress;
    // Bytes of the types that came complete; those still coming are counted from their pipes.
    qint64 bytes = 0;

    qsizetype openPipes() const
    {
        return std::count_if(pipes.begin(), pipes.end(), [](const Pipe& pipe) { return pipe.fd >= 0; });
    }
    bool replacedBy(qint64 latest) const { return selection->changeCount() < latest; }
};

WaylandEarlyReader::WaylandEarlyReader(Limits limits, std::function<qint64()> latestChange)
    : m_limits(limits)
    , m_latest(std::move(latestChange))
    , m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // Started in the body, when all members exist. The thread calls latestChange until the
    // destructor has joined it, so what that function uses must live as long.
    m_thread = std::thread([this] { run(); });
}

WaylandEarlyReader::~WaylandEarlyReader()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    wake();
    if (m_thread.joinable())
        m_thread.join();
    // Pipes queued too late for the thread to pick up are still owned here. After the join nothing
    // else touches the queue, so no lock is taken.
    for (auto& [selection, pipes] : m_incoming) {
        for (const auto& pipe : pipes)
            ::close(pipe.second);
        selection->endTaking();
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void WaylandEarlyReader::take(WaylandSelectionPtr selection, QList<std::pair<QByteArray, int>> pipes)
{
    {
        std::lock_guard lock(m_mutex);
        m_incoming.emplace_back(std::move(selection), std::move(pipes));
    }
    wake();
}

void WaylandEarlyReader::noteNewChange()
{
    // Nothing is passed along: the thread asks latestChange itself, so that number must have grown
    // before this call.
    wake();
}

void WaylandEarlyReader::wake()
{
    if (m_wakeFd >= 0) {
        // The eventfd adds up what is written, so several wakes become one round, and a wake that
        // comes before the poll is not lost.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    }
}

// The transfer is a value built before the call, so callers may move pipe.data into it or measure
// it, although the data is cleared here.
void WaylandEarlyReader::end(Change& change, Pipe& pipe, WaylandPipe::Transfer transfer)
{
    ::close(pipe.fd);
    pipe.fd = -1;
    pipe.data.clear();
    change.selection->finishTaking(pipe.mimeType, std::move(transfer));
}

void WaylandEarlyReader::readFrom(Change& change, Pipe& pipe)
{
    // Sixteen reads of 65,536 bytes make at most 1 MiB per call; what is left waits for the next
    // round.
    char buffer[65536];
    // A bounded share per round, so one fast source cannot keep the others waiting.
    for (int round = 0; round < 16; ++round) {
        const ssize_t n = ::read(pipe.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        if (n < 0) {
            end(change, pipe, {Status::failed, {}});
            return;
        }
        pipe.answered = true;
        change.lastProgress = Clock::now();
        if (n == 0) {
            // Counted before the move below empties the data.
            change.bytes += pipe.data.size();
            end(change, pipe, {Status::ok, std::move(pipe.data)});
            return;
        }
        // A type of exactly the limit is still taken; one byte more ends it, and what had come is
        // dropped.
        if (pipe.data.size() + n > m_limits.maxTypeBytes) {
            end(change, pipe, {Status::tooLarge, {}});
            return;
        }
        pipe.data.append(buffer, n);
        keepWithinBudget(change);
        // The budget may have ended this very pipe, whose descriptor is then closed.
        if (pipe.fd < 0)
            return;
    }
}

void WaylandEarlyReader::keepWithinBudget(Change& change)
{
    qint64 inFlight = change.bytes;
    for (const Pipe& pipe : change.pipes)
        inFlight += pipe.data.size();
    // Complete types are never given back. With a 64 MiB budget, 30 MiB complete and two pipes
    // holding 20 MiB each make 70, so the later pipe is ended and 50 remain. A later pipe that
    // holds nothing yet is ended on the way.
    for (auto pipe = change.pipes.rbegin(); pipe != change.pipes.rend() && inFlight > m_limits.maxChangeBytes;
         ++pipe) {
        if (pipe->fd < 0)
            continue;
        inFlight -= pipe->data.size();
        end(change, *pipe, {Status::leftOut, {}});
    }
}

void WaylandEarlyReader::settle(Change& change, qint64 latest, Clock::time_point now)
{
    // The last bytes a source wrote before it was replaced or stopped are still taken.
    for (Pipe& pipe : change.pipes)
        if (pipe.fd >= 0)
            readFrom(change, pipe);
    // The time was taken before the reads above, so progress made there lies after it and keeps
    // the change from counting as silent.
    const bool over = now >= change.lastProgress + m_limits.silence;
    const bool replaced = change.replacedBy(latest) && now >= change.came + m_limits.grace;
    for (Pipe& pipe : change.pipes) {
        if (pipe.fd < 0)
            continue;
        // A pipe that has begun to answer outlives the replacement and ends by its last byte or by
        // silence.
        if (replaced && !pipe.answered)
            end(change, pipe, {Status::replaced, {}});
        else if (over)
            end(change, pipe, {Status::timedOut, {}, pipe.data.size()});
    }
}

void WaylandEarlyReader::closeOverflow(std::deque<Change>& changes)
{
    qsizetype open = 0;
    for (const Change& change : changes)
        open += change.openPipes();
    const qint64 latest = m_latest();
    // Oldest first: the newest change is never closed for room, only the ones it replaced.
    for (Change& change : changes) {
        // Checked once per change: with four changes of 12 unanswered pipes, 48 are open, the
        // oldest loses all its 12, and at 36 the rest stay.
        if (open <= maxOpenPipes)
            return;
        if (!change.replacedBy(latest))
            continue;
        for (Pipe& pipe : change.pipes) {
            if (pipe.fd >= 0 && !pipe.answered) {
                end(change, pipe, {Status::replaced, {}});
                --open;
            }
        }
    }
}

void WaylandEarlyReader::run()
{
    std::deque<Change> changes;
    std::vector<pollfd> fds;
    std::vector<std::pair<Change*, Pipe*>> owners;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                break;
            const Clock::time_point now = Clock::now();
            while (!m_incoming.empty()) {
                auto [selection, pipes] = std::move(m_incoming.front());
                m_incoming.pop_front();
                Change change{std::move(selection), {}, now, now};
                // Reads must not block: settle() reads every open pipe without polling first, and
                // one empty pipe would hold up all the others.
                for (auto& [mimeType, fd] : pipes) {
                    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
                    change.pipes.push_back(Pipe{mimeType, fd, {}, false});
                }
                changes.push_back(std::move(change));
            }
        }
        closeOverflow(changes);
        const qint64 latest = m_latest();
        const Clock::time_point now = Clock::now();
        for (Change& change : changes)
            settle(change, latest, now);
        while (!changes.empty() && changes.front().openPipes() == 0) {
            changes.front().selection->endTaking();
            changes.pop_front();
        }
        // Changes behind an unfinished older one end as soon as they are done too.
        for (auto it = changes.begin(); it != changes.end();) {
            if (it->openPipes() == 0) {
                it->selection->endTaking();
                it = changes.erase(it);
            } else {
                ++it;
            }
        }

        // Rebuilt each round, after the erasing above, because owners points into changes and
        // their pipes. Entry 0 is the wake descriptor and has no owner, so both lists share one
        // index.
        fds.assign(1, pollfd{m_wakeFd, POLLIN, 0});
        owners.assign(1, {nullptr, nullptr});
        Clock::time_point next = Clock::time_point::max();
        for (Change& change : changes) {
            next = std::min(next, change.lastProgress + m_limits.silence);
            if (change.replacedBy(latest))
                next = std::min(next, change.came + m_limits.grace);
            for (Pipe& pipe : change.pipes) {
                if (pipe.fd < 0)
                    continue;
                fds.push_back(pollfd{pipe.fd, POLLIN, 0});
                owners.emplace_back(&change, &pipe);
            }
        }
        int timeout = -1;
        if (next != Clock::time_point::max()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            continue;
        if (fds[0].revents & POLLIN) {
            // Reading sets the counter back to zero; otherwise the next poll would return at once.
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t taken = ::read(m_wakeFd, &count, sizeof count);
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            auto [change, pipe] = owners[i];
            // Reading an earlier pipe of the same change may have ended this one for the budget,
            // after its events were collected.
            if (pipe->fd >= 0)
                readFrom(*change, *pipe);
        }
    }
    // On stopping, each unfinished type is reported as failed and each change ended, so no
    // selection is left marked as being taken.
    for (Change& change : changes) {
        for (Pipe& pipe : change.pipes)
            if (pipe.fd >= 0)
                end(change, pipe, {Status::failed, {}});
        change.selection->endTaking();
    }
}

} // namespace Platform
