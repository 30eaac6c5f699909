#pragma once

#include "Platform/Wayland/Pasteboard/WaylandSelection.h"

#include <QByteArray>
#include <QList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace Platform {

// Takes the types asked for the moment a change arrived, on a thread of its own: every pipe of every change
// is read at once as its bytes come, so a source that serves one request at a time, in an order of its own,
// and blocks on a full pipe, is never waited on for a type it has not begun. A change ends when each of its
// types has ended: all bytes came, a limit was passed, or the source fell silent (nothing on any of the
// change's pipes for the silence limit: a source busy with one type is not silent). A change replaced
// before its source answered is given up after a grace, and at once when too many pipes are open, so a
// program that claims the clipboard without end holds a bounded number of our descriptors. The pipes come
// in the reader's order; past the budget of a read the last of them are left out, so the text stays.
class WaylandEarlyReader {
public:
    struct Limits {
        // A source that sends nothing on any pipe of a change for this long has stopped.
        std::chrono::milliseconds silence{3000};
        // How long a replaced source gets to begin answering what it was asked before it was replaced.
        std::chrono::milliseconds grace{500};
        qint64 maxTypeBytes = 31'457'280;
        qint64 maxChangeBytes = 64LL * 1024 * 1024;
    };
    // Pipes open at once; past this, those of replaced changes that never answered are closed first.
    static constexpr qsizetype maxOpenPipes = 40;

    // latestChange: the number of the newest change, which tells which ones were replaced. Any thread.
    WaylandEarlyReader(Limits limits, std::function<qint64()> latestChange);
    ~WaylandEarlyReader();
    WaylandEarlyReader(const WaylandEarlyReader&) = delete;
    WaylandEarlyReader& operator=(const WaylandEarlyReader&) = delete;

    // Reads the pipes (type, read end) of the change; they are closed here. Any thread.
    void take(WaylandSelectionPtr selection, QList<std::pair<QByteArray, int>> pipes);
    // Tells the reader that a newer change came, so what it replaced is looked at now. Any thread.
    void noteNewChange();

private:
    struct Pipe;
    struct Change;

    void run();
    void wake();
    void settle(Change& change, qint64 latest, WaylandPipe::Clock::time_point now);
    void closeOverflow(std::deque<Change>& changes);
    void readFrom(Change& change, Pipe& pipe);
    // Ends the last pipes of the change, in the reader's order, until what it holds fits the budget.
    void keepWithinBudget(Change& change);
    void end(Change& change, Pipe& pipe, WaylandPipe::Transfer transfer);

    Limits m_limits;
    std::function<qint64()> m_latest;
    int m_wakeFd = -1;

    std::mutex m_mutex;
    std::deque<std::pair<WaylandSelectionPtr, QList<std::pair<QByteArray, int>>>> m_incoming;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace Platform
