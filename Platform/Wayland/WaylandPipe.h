#pragma once

#include <QByteArray>

#include <chrono>

namespace Platform {

// Moving clipboard data through the pipes that Wayland hands between programs, always under a deadline
// and a byte limit, since the program at the other end may stall, die or send without end.
class WaylandPipe {
public:
    using Clock = std::chrono::steady_clock;
    // replaced: the source was replaced before it began to answer, and was not waited for. leftOut: what
    // was left of a read's budget could not hold it, so it was not taken.
    enum class Status { ok, timedOut, tooLarge, failed, replaced, leftOut };
    struct Transfer {
        Status status = Status::failed;
        QByteArray data;
        // How many bytes came before a transfer that did not end well was given up, for its log line.
        qint64 received = 0;
    };

    // A pipe whose ends do not leak into child processes; false when none could be made.
    static bool make(int& readEnd, int& writeEnd);
    // Reads until the writer closes its end, the deadline passes, nothing comes for `idle`, or more than
    // maxBytes arrive. Closes fd.
    static Transfer readAll(int fd, Clock::time_point deadline, qint64 maxBytes,
                            std::chrono::milliseconds idle = std::chrono::milliseconds::max());
    // Writes all the bytes unless the reader goes away or the deadline passes. Closes fd.
    static bool writeAll(int fd, const QByteArray& bytes, Clock::time_point deadline);
};

} // namespace Platform
