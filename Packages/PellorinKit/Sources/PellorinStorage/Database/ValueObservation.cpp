#include "PellorinStorage/Database/ValueObservation.h"

#include "PellorinStorage/Database/DatabaseError.h"

#include <QThreadPool>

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

void ObservationCore::start()
{
    std::weak_ptr<ObservationCore> weak = shared_from_this();
    m_listener = m_database->addCommitListener([weak](const QSet<QString>& changed) {
        const auto self = weak.lock();
        if (self && self->m_tables.intersects(changed))
            self->schedule();
    });
    schedule();
}

void ObservationCore::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        m_cancelled = true;
    }
    m_database->removeCommitListener(m_listener);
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
    Database::backgroundPool().start([self = shared_from_this()] { self->run(); });
}

void ObservationCore::run()
{
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_cancelled) {
                m_running = false;
                return;
            }
            m_dirty = false;
        }
        const bool keepGoing = fetchAndPost(*m_database);
        std::unique_lock lock(m_mutex);
        if (!keepGoing) {
            // Ended by an error: no more fetches, but the error already posted still reaches the
            // consumer (only the consumer's own cancel stops deliveries).
            m_ended = true;
            m_running = false;
            lock.unlock();
            m_database->removeCommitListener(m_listener);
            return;
        }
        if (m_cancelled || !m_dirty) {
            m_running = false;
            return;
        }
    }
}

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
    if (object)
        object->deleteLater();
}

DeliveryContext makeDeliveryContext(QObject* receiver)
{
    if (!receiver)
        return {};
    DeliveryContext context(new QObject);
    context->moveToThread(receiver->thread());
    return context;
}

} // namespace Pellorin
