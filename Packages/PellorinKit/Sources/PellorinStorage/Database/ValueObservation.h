#pragma once

#include "PellorinStorage/Database/Database.h"
#include "VelmorDiagnostics/Error.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Pellorin {

// What the consumer of an observation holds: destroying it, or cancel(), ends the observation. No fetch
// runs for it afterwards and no value still on its way is delivered.
class Observation {
public:
    virtual ~Observation() = default;
    virtual void cancel() = 0;
};

// The untyped machinery of a live query: after each commit that changed one of the observed tables the
// fetch runs again on a reader connection in the background pool. Fetches of one observation run one at
// a time, each on a snapshot at least as new as the one before, and their values are posted to the
// receiver's thread in that order; so an older result never arrives after a newer one. A commit that
// lands while a fetch runs makes it run once more.
class ObservationCore : public std::enable_shared_from_this<ObservationCore> {
public:
    ObservationCore(std::shared_ptr<Database> database, QSet<QString> tables);
    virtual ~ObservationCore();

    void start();
    void cancel();
    bool isCancelled() const;
    // Fetches again, as after a commit that changed an observed table.
    void refresh() { schedule(); }
    // Goes on observing the same fetch on another database (the one that took the first one's place):
    // a fetch runs there at once, and one that ended by an error starts again.
    void moveTo(std::shared_ptr<Database> database);

protected:
    // Runs the fetch and posts a changed value; answers false when the observation must end (error).
    virtual bool fetchAndPost(Database& database) = 0;
    // Whether the observation still watches that database: an error of one it has left says nothing
    // about the observation.
    bool watches(const Database& database) const;

private:
    void schedule();
    void run();

    quint64 listenTo(Database& database);

    mutable std::mutex m_mutex;
    // Guarded by m_mutex: moveTo may replace them while a fetch runs.
    std::shared_ptr<Database> m_database;
    quint64 m_listener = 0;
    QSet<QString> m_tables;
    bool m_cancelled = false; // by the consumer: nothing more is fetched or delivered
    bool m_ended = false;     // by an error: nothing more is fetched
    bool m_running = false;
    bool m_dirty = false;
};

// Copies a caught error so that it can cross to the receiver's thread with its concrete type's texts.
std::shared_ptr<const Velmor::Error> captureCurrentError();

// An object of the observation's own on the receiver's thread, through which values are delivered; it
// lives as long as the observation, whatever becomes of the receiver, and is deleted on its thread.
struct DeleteLater {
    void operator()(QObject* object) const;
};
using DeliveryContext = std::unique_ptr<QObject, DeleteLater>;
// Made on the thread that starts the observation, which is the receiver's or may look at it.
DeliveryContext makeDeliveryContext(QObject* receiver);

template <typename T>
class ValueObservation final : public ObservationCore {
public:
    using Fetch = std::function<T(Connection&)>;
    using OnValue = std::function<void(const T&)>;
    using OnError = std::function<void(const Velmor::Error&)>;

    ValueObservation(std::shared_ptr<Database> database, QSet<QString> tables, Fetch fetch, QObject* receiver,
                     OnValue onValue, OnError onError)
        : ObservationCore(std::move(database), std::move(tables))
        , m_fetch(std::move(fetch))
        , m_receiver(receiver)
        , m_context(makeDeliveryContext(receiver))
        , m_onValue(std::move(onValue))
        , m_onError(std::move(onError))
    {
    }

private:
    bool fetchAndPost(Database& database) override
    {
        std::optional<T> value;
        try {
            value = database.read(m_fetch);
        } catch (...) {
            if (!watches(database))
                return true;
            post([error = captureCurrentError()](ValueObservation& self) {
                if (self.m_onError)
                    self.m_onError(*error);
            });
            return false;
        }
        // Only this observation's fetches touch m_last, and they never overlap.
        if (m_last && *m_last == *value)
            return true;
        m_last = value;
        post([value = std::move(*value)](ValueObservation& self) { self.m_onValue(value); });
        return true;
    }

    // Posts to the observation's own context on the receiver's thread. The receiver itself is looked at
    // only there, where it is destroyed too: from a pool thread, even asking whether it still exists
    // races with its destruction.
    template <typename F>
    void post(F&& deliver)
    {
        if (!m_context)
            return;
        std::weak_ptr<ObservationCore> weak = shared_from_this();
        QMetaObject::invokeMethod(
            m_context.get(),
            [weak, deliver = std::forward<F>(deliver)]() {
                const auto core = weak.lock();
                if (!core || core->isCancelled())
                    return;
                auto& self = static_cast<ValueObservation&>(*core);
                if (self.m_receiver)
                    deliver(self);
            },
            Qt::QueuedConnection);
    }

    Fetch m_fetch;
    QPointer<QObject> m_receiver;
    DeliveryContext m_context;
    OnValue m_onValue;
    OnError m_onError;
    std::optional<T> m_last;
};

// Starts observing: the first value comes asynchronously (never during this call), then every changed
// value; an error ends the observation after onError. Values reach `receiver`'s thread by queued calls.
// `started`, when given, learns of the observation's machinery (to move it to another database later).
template <typename T>
std::unique_ptr<Observation> observe(std::shared_ptr<Database> database, QSet<QString> tables,
                                     std::function<T(Connection&)> fetch, QObject* receiver,
                                     std::function<void(const T&)> onValue,
                                     std::function<void(const Velmor::Error&)> onError,
                                     const std::function<void(std::weak_ptr<ObservationCore>)>& started = {})
{
    auto core =
        std::make_shared<ValueObservation<T>>(std::move(database), std::move(tables), std::move(fetch),
                                              receiver, std::move(onValue), std::move(onError));
    core->start();
    if (started)
        started(core);
    struct Handle final : Observation {
        std::shared_ptr<ObservationCore> core;
        ~Handle() override { core->cancel(); }
        void cancel() override { core->cancel(); }
    };
    auto handle = std::make_unique<Handle>();
    handle->core = std::move(core);
    return handle;
}

} // namespace Pellorin
