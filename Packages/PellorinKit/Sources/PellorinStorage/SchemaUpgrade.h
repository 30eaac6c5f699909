#pragma once

#include "PellorinStorage/Database/Database.h"
#include "PellorinStorage/Database/Migrator.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Pellorin {

// The schema steps an existing history file lacks, run on a thread of their own while the program goes
// on: the file's structure check, which the opening starts in the background, is waited for first (no
// step writes into a file not known to be sound), then the steps, each its own transaction on the
// database's writer. Whatever must not read or write the file
// before the steps have ended waits for them (await); a kill at any moment leaves the file as its last
// finished step made it, and the next opening goes on from there. Thread-safe.
class SchemaUpgrade {
public:
    enum class Outcome {
        running,
        // Every step committed.
        done,
        // The check or a step failed; the file is as the last finished step left it.
        failed,
        // Stopped on request (the step under way rolled back); the next opening finishes the steps.
        stopped,
    };
    struct Hooks {
        // On the upgrade's thread once the steps have ended, before anyone waiting goes on: with the
        // failure when they failed, else with none. Not called when stopped.
        std::function<void(const std::exception_ptr& failure)> settle;
        // On the upgrade's thread after those waiting went on, when the steps ended or failed.
        std::function<void()> ended;
        // For tests: called before each step with its identifier, on the upgrade's thread.
        std::function<void(const QString& identifier)> stepStarting;
    };

    SchemaUpgrade(std::shared_ptr<Database> database, const Migrator& migrator);
    // Stops the steps (see stop()).
    ~SchemaUpgrade();
    SchemaUpgrade(const SchemaUpgrade&) = delete;
    SchemaUpgrade& operator=(const SchemaUpgrade&) = delete;

    // Once: starts the check and the steps on their thread.
    void start(Hooks hooks);
    Outcome outcome() const { return m_outcome.load(std::memory_order_acquire); }
    bool isRunning() const { return outcome() == Outcome::running; }
    bool isStopRequested() const { return m_stopRequested.load(); }
    // Returns once the steps have ended (and settle has returned), with how.
    Outcome await() const;
    // As await(), for at most `limit`; answers whether they have ended.
    bool awaitFor(std::chrono::milliseconds limit) const;
    // Stops the steps where they are: the step under way is rolled back. Returns once the thread has
    // ended. A structure check under way is let finish first (it writes nothing).
    void stop();

private:
    void run();
    void finish(Outcome outcome);

    std::shared_ptr<Database> m_database;
    const Migrator& m_migrator;
    Hooks m_hooks;
    std::atomic<Outcome> m_outcome{Outcome::running};
    std::atomic<bool> m_stopRequested{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_ended;
    std::mutex m_joinMutex; // stop() may be called on two threads at once
    std::thread m_thread;
};

} // namespace Pellorin
