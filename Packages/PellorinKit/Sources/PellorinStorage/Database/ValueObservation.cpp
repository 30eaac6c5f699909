/*
 * Keeps a query's result up to date: a commit listener calls schedule(), which starts run() on the
 * background pool unless it is already running. run() fetches until no commit has marked the
 * result dirty, the consumer cancels, or a fetch fails on the database still being watched. The
 * state flags, the current database and its listener are shared between threads under m_mutex,
 * which is released before calling into the database. The helpers at the end carry errors and
 * values to the receiver's thread.
 */
#include "PellorinStorage/Database/ValueObservation.h"

#include "PellorinStorage/Database/DatabaseError.h"
#include "VelmorDiagnostics/CrashCapture.h"

#include <QThreadPool>

#include <utility>

namespace Pellorin {

ObservationCore::ObservationCore(std::shared_ptr<Database> database, QSet<QString> tables)
    : m_database(std::move(database))
    , m_tables(std::move(tables))
{
}

ObservationCore::~ObservationCore()
{
    if (m_listener)
        m_database->removeCommitListener(m_listener);
}

quint64 ObservationCore::listenTo(Database& database)
{
    // The listener holds a weak pointer, so being registered does not keep the observation alive.
    // shared_from_this() needs a shared_ptr that already owns the object, so this cannot run in
    // the constructor.
    std::weak_ptr<ObservationCore> weak = shared_from_this();
    return database.addCommitListener([weak](const QSet<QString>& changed) {
        const auto self = weak.lock();
        if (self && self->m_tables.intersects(changed))
            self->schedule();
    });
}

void ObservationCore::start()
{
    // Listening begins before the first fetch is scheduled; a commit landing in between causes a
    // further fetch instead of being missed.
    const quint64 listener = listenTo(*m_database);
    {
        std::lock_guard lock(m_mutex);
        m_listener = listener;
    }
    schedule();
}

void ObservationCore::cancel()
{
    std::shared_ptr<Database> database;
    quint64 listener = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        m_cancelled = true;
        database = m_database;
        listener = std::exchange(m_listener, 0);
    }
    database->removeCommitListener(listener);
}

void ObservationCore::moveTo(std::shared_ptr<Database> database)
{
    const quint64 listener = listenTo(*database);
    std::shared_ptr<Database> previous;
    quint64 previousListener = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled) {
            // Cancelled in the meantime: the listener just added to the new database is the one to
            // remove, and schedule() below then does nothing.
            previous = database;
            previousListener = listener;
        } else {
            previous = std::exchange(m_database, std::move(database));
            previousListener = std::exchange(m_listener, listener);
            // An error's end is lifted only here; a cancel is final.
            m_ended = false;
        }
    }
    previous->removeCommitListener(previousListener);
    schedule();
}

bool ObservationCore::watches(const Database& database) const
{
    std::lock_guard lock(m_mutex);
    return m_database.get() == &database;
}

bool ObservationCore::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

void ObservationCore::schedule()
{
    std::lock_guard lock(m_mutex);
    if (m_cancelled || m_ended)
        return;
    m_dirty = true;
    if (m_running)
        return; // the running fetch sees m_dirty and runs once more
    m_running = true;
    Database::backgroundPool().start([self = shared_from_this()] {
        Velmor::CrashCapture::prepareThread();
        self->run();
    });
}

void ObservationCore::run()
{
    for (;;) {
        std::shared_ptr<Database> database;
        {
            std::lock_guard lock(m_mutex);
            if (m_cancelled) {
                m_running = false;
                return;
            }
            // Cleared before the fetch, so a commit during it sets the flag again and the loop
            // goes round. The local pointer keeps the database alive even if moveTo() replaces it
            // meanwhile.
            m_dirty = false;
            database = m_database;
        }
        const bool keepGoing = fetchAndPost(*database);
        std::unique_lock lock(m_mutex);
        // A failure on a database that moveTo() has replaced does not end the observation.
        if (!keepGoing && m_database == database) {
            // Ended by an error: no more fetches, but the error already posted still reaches the
            // consumer (only the consumer's own cancel stops deliveries).
            m_ended = true;
            m_running = false;
            const quint64 listener = std::exchange(m_listener, 0);
            lock.unlock();
            database->removeCommitListener(listener);
            return;
        }
        if (m_cancelled || !m_dirty) {
            m_running = false;
            return;
        }
    }
}

// Call only from within a catch handler: the bare throw ends the program when no exception is
// being handled. The derived types are caught before Velmor::Error, since copying through the base
// would cut off their own part.
std::shared_ptr<const Velmor::Error> captureCurrentError()
{
    try {
        throw;
    } catch (const DatabaseError& error) {
        return std::make_shared<DatabaseError>(error);
    } catch (const RowDecodingError& error) {
        return std::make_shared<RowDecodingError>(error);
    } catch (const Velmor::Error& error) {
        return std::make_shared<Velmor::Error>(error);
    } catch (const std::exception& error) {
        return std::make_shared<Velmor::Error>(QStringLiteral("Observation"), 1,
                                               QString::fromUtf8(error.what()));
    } catch (...) {
        return std::make_shared<Velmor::Error>(QStringLiteral("Observation"), 2,
                                               QStringLiteral("Unknown error"));
    }
}

void DeleteLater::operator()(QObject* object) const
{
    // Leaves the deletion to the event loop of the object's thread, so the last reference may be
    // dropped on a pool thread.
    if (object)
        object->deleteLater();
}

DeliveryContext makeDeliveryContext(QObject* receiver)
{
    // Without a receiver the context is empty, and post() then drops each value and error.
    if (!receiver)
        return {};
    DeliveryContext context(new QObject);
    // The object has no parent, which moveToThread() requires, and still belongs to the calling
    // thread, the only one that may push it to another.
    context->moveToThread(receiver->thread());
    return context;
}

} // namespace Pellorin
