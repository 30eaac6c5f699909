#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace Velmor {

// Decides for each error report whether it goes out now, waits for the user's consent or is dropped.
// Until the user decides, reports wait in a bounded queue (the oldest are kept); switching on releases
// them in filing order, switching off discards them and drops every later one.
//
// A switch-on has two halves so that the slow start of the reporting client runs without the lock:
// beginSwitchOn() hands out a ticket, completeSwitchOn() accepts only the ticket still current. A
// switch-off or another switch-on in between makes the older one fail and its caller undo its start.
//
// Every operation takes the one lock for its short body and calls nothing outside while holding it.
template <typename Report>
class ReportGate {
public:
    enum class Switch { undecided, on, off };
    using Ticket = std::uint64_t;

    explicit ReportGate(std::size_t capacity)
        : m_capacity(capacity)
    {
    }

    ReportGate(const ReportGate&) = delete;
    ReportGate& operator=(const ReportGate&) = delete;

    std::size_t capacity() const { return m_capacity; }

    // True: send now. False: the report was queued (undecided, room left) or dropped.
    bool admit(Report report)
    {
        std::lock_guard lock(m_mutex);
        switch (m_state.current) {
        case Switch::on:
            return true;
        case Switch::off:
            return false;
        case Switch::undecided:
            if (m_state.queue.size() < m_capacity)
                m_state.queue.push_back(std::move(report));
            return false;
        }
        return false;
    }

    bool isOn() const
    {
        std::lock_guard lock(m_mutex);
        return m_state.current == Switch::on;
    }

    Switch current() const
    {
        std::lock_guard lock(m_mutex);
        return m_state.current;
    }

    std::size_t waitingCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_state.queue.size();
    }

    // Nothing to do (absent) when already on or while another switch-on is in progress.
    std::optional<Ticket> beginSwitchOn()
    {
        std::lock_guard lock(m_mutex);
        if (m_state.current == Switch::on || m_state.turningOn)
            return std::nullopt;
        m_state.turningOn = ++m_state.nextTicket;
        return m_state.turningOn;
    }

    // The released reports, oldest first; absent when this switch-on no longer counts.
    std::optional<std::vector<Report>> completeSwitchOn(Ticket ticket)
    {
        std::lock_guard lock(m_mutex);
        if (!m_state.turningOn || *m_state.turningOn != ticket)
            return std::nullopt;
        m_state.current = Switch::on;
        m_state.turningOn.reset();
        std::vector<Report> released;
        released.swap(m_state.queue);
        return released;
    }

    // Answers whether the gate was on before.
    bool switchOff()
    {
        // The discarded reports are destroyed after the lock is released.
        std::vector<Report> discarded;
        bool wasOn = false;
        {
            std::lock_guard lock(m_mutex);
            wasOn = m_state.current == Switch::on;
            m_state.current = Switch::off;
            discarded.swap(m_state.queue);
            m_state.turningOn.reset();
        }
        return wasOn;
    }

private:
    struct State {
        Switch current = Switch::undecided;
        std::vector<Report> queue;
        std::optional<Ticket> turningOn;
        Ticket nextTicket = 0;
    };

    mutable std::mutex m_mutex;
    State m_state;
    const std::size_t m_capacity;
};

} // namespace Velmor
