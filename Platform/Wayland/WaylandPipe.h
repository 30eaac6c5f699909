#pragma once

#include <QByteArray>

#include <chrono>

namespace Platform {

// Moving clipboard data through the pipes that Wayland hands between programs, always under a deadline
// and a byte limit, since the program at the other end may stall, die or send without end.
class WaylandPipe {
public:
    using Clock = std::chrono::steady_clock;
    enum class Status { ok, timedOut, tooLarge, failed };
    struct Transfer {
        Status status = Status::failed;
        QByteArray data;
    };

    // A pipe whose ends do not leak into child processes; false when none could be made.
    static bool make(int& readEnd, int& writeEnd);
    // Reads until the writer closes its end, the deadline passes or more than maxBytes arrive. Closes fd.
    static Transfer readAll(int fd, Clock::time_point deadline, qint64 maxBytes);
    // Writes all the bytes unless the reader goes away or the deadline passes. Closes fd.
    static bool writeAll(int fd, const QByteArray& bytes, Clock::time_point deadline);
};

} // namespace Platform
