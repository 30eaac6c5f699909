/*
 * Runs a database's missing schema steps on one background thread and tells waiting threads how
 * that ended. The thread waits for the integrity check, migrates, and turns what was thrown into
 * an outcome; the settle hook comes before the outcome is published, the ended hook after it.
 * Waiters sleep on a condition variable until the outcome leaves running, which is also its value
 * before start(), so waiting on an upgrade that is never started does not return.
 */
#include "PellorinStorage/SchemaUpgrade.h"

#include "PellorinStorage/Database/Connection.h"
#include "PellorinStorage/Database/DatabaseError.h"
#include "PellorinCore/Log.h"
#include "VelmorDiagnostics/CrashCapture.h"

#include <QElapsedTimer>

#include <sqlite3.h>

namespace Pellorin {

namespace {

QString upgradeFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Velmor::Error& error) {
        return error.logDescription();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// True only for SQLite's interrupt code, so a full disk met while stopping still counts as a
// failure.
bool isStepInterruption(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseError& error) {
        return error.primaryResultCode() == SQLITE_INTERRUPT;
    } catch (...) {
        return false;
    }
}

QString secondsOf(const QElapsedTimer& timer)
{
    // Divided as a double to keep the tenths: 1234 ms gives "1.2".
    return QString::number(double(timer.elapsed()) / 1000.0, 'f', 1);
}

} // namespace

SchemaUpgrade::SchemaUpgrade(std::shared_ptr<Database> database, const Migrator& migrator)
    : m_database(std::move(database))
    , m_migrator(migrator)
{
}

SchemaUpgrade::~SchemaUpgrade()
{
    stop();
}

void SchemaUpgrade::start(Hooks hooks)
{
    // A finished thread stays joinable until stop() joins it, so a second call changes neither the
    // hooks nor the thread.
    if (m_thread.joinable())
        return;
    // Set before the thread exists, as run() reads the hooks without a lock.
    m_hooks = std::move(hooks);
    m_thread = std::thread([this] {
        Velmor::CrashCapture::prepareThread();
        run();
    });
}

void SchemaUpgrade::run()
{
    QElapsedTimer timer;
    timer.start();
    QString step;
    std::exception_ptr failure;
    try {
        const QStringList missing =
            m_database->read([&](Connection& db) { return m_migrator.missingSteps(db); });
        PellorinLog::storage().notice(
            QStringLiteral("Upgrading the database in the background (%1 steps: %2); copies wait for it")
                .arg(missing.size())
                .arg(missing.join(QStringLiteral(", "))));
        m_database->awaitIntegrity();
        // Thrown while `step` is still empty, so damage is logged as a failure "before its steps"
        // and reaches settle like a failed step.
        if (const std::optional<DatabaseError> damage = m_database->damage())
            throw *damage;
        PellorinLog::storage().info(QStringLiteral("The database was checked in %1 s").arg(secondsOf(timer)));
        Migrator::Run steps;
        steps.stopRequested = [this] { return m_stopRequested.load(std::memory_order_relaxed); };
        steps.stepStarting = [&](const QString& identifier) {
            step = identifier;
            PellorinLog::storage().info(
                QStringLiteral("Upgrade step %1 starts at %2 s").arg(identifier, secondsOf(timer)));
            if (m_hooks.stepStarting)
                m_hooks.stepStarting(identifier);
        };
        m_migrator.migrate(*m_database, steps);
    } catch (...) {
        failure = std::current_exception();
    }
    // Both conditions are needed: an interruption nobody requested is a failure, and steps that
    // finish despite a late request are done.
    if (failure && m_stopRequested && isStepInterruption(failure)) {
        PellorinLog::storage().notice(
            QStringLiteral("The database upgrade was stopped at step %1 after %2 s; "
                           "the next start goes on from there")
                .arg(step, secondsOf(timer)));
        finish(Outcome::stopped);
        return;
    }
    if (failure)
        PellorinLog::storage().error(QStringLiteral("The database upgrade failed%1 after %2 s: %3")
                                         .arg(step.isEmpty() ? QStringLiteral(" before its steps")
                                                             : QStringLiteral(" at step ") + step,
                                              secondsOf(timer), upgradeFailureText(failure)));
    else
        PellorinLog::storage().notice(
            QStringLiteral("The database is upgraded (%1 s)").arg(secondsOf(timer)));
    // The outcome is still running here, so a settle hook that calls await() would block forever.
    if (m_hooks.settle)
        m_hooks.settle(failure);
    finish(failure ? Outcome::failed : Outcome::done);
    if (m_hooks.ended)
        m_hooks.ended();
}

void SchemaUpgrade::finish(Outcome outcome)
{
    {
        // Without the lock, the change could fall between a waiter's test and its sleep, and the
        // wake-up would be lost.
        std::lock_guard lock(m_mutex);
        m_outcome.store(outcome, std::memory_order_release);
    }
    m_ended.notify_all();
}

SchemaUpgrade::Outcome SchemaUpgrade::await() const
{
    std::unique_lock lock(m_mutex);
    m_ended.wait(lock, [this] { return !isRunning(); });
    return outcome();
}

bool SchemaUpgrade::awaitFor(std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    // Answers the condition's value at the end, so a timeout gives false.
    return m_ended.wait_for(lock, limit, [this] { return !isRunning(); });
}

void SchemaUpgrade::stop()
{
    // Set before joining, so that the running steps can see it. A hook must not call stop(), as
    // the thread would join itself.
    m_stopRequested = true;
    // A second caller waits here until the first has joined, then finds nothing to join.
    std::lock_guard lock(m_joinMutex);
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace Pellorin
