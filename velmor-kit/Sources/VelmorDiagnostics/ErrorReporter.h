#pragma once

#include "VelmorDiagnostics/ReportEvent.h"

#include <QMap>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace Platform {
class SystemFacts;
}

namespace Velmor {

// Files reports of errors the application notices itself, at most a few of one kind per launch, held
// back until the user has decided about reports, each with the log's tail attached and every home-folder
// path replaced by "~". Process-wide; every operation is static and thread-safe. Reports are built and
// handed to the reporting client on the GUI thread; a report filed elsewhere is handed over there.
class ErrorReporter {
public:
    ErrorReporter() = delete;

    // How often a report of one kind may leave the machine per launch.
    enum class Policy {
        always,        // at most maxPerKind
        oncePerLaunch, // at most one
        never,         // not reported
    };

    enum class Level { warning, error };

    using StringMap = QMap<QString, QString>;
    using AppStateProvider = std::function<StringMap()>;
    using ExtraContextsProvider = std::function<QMap<QString, StringMap>()>;

    // A report waiting for the user's decision. A crash or hang brings its stacks and loaded modules.
    struct Pending {
        QString message;
        Level level = Level::error;
        QString group;
        StringMap extra;
        std::vector<ReportEvent::Exception> exceptions = {};
        std::vector<ReportEvent::Image> images = {};
        bool operator==(const Pending&) const = default;
    };

    static constexpr int maxPerKind = 3;
    static constexpr std::size_t waitingCapacity = 20;
    static constexpr int kindMessageLength = 120; // characters of the message that name its kind
    static constexpr int messageLength = 500;     // characters of the message that are sent
    static constexpr int tailLines = 300;
    static constexpr quint64 tailWindow = 96'000; // bytes of the log read for the attachment

    // The endpoint the build was configured with, unless the environment variable
    // PELLORIN_REPORT_ENDPOINT is set (even to the empty text, which means "none").
    static QString configuredEndpoint();

    // Stores the endpoint and the machine facts every report carries (replacing earlier ones; without
    // facts reports go without them). Starts nothing: sending begins with setEnabled().
    static void configure(const QString& dsn, std::shared_ptr<const Platform::SystemFacts> facts);
    static bool isConfigured();
    static bool isEnabled();

    // "production" for an installed copy, "development" for one run from a build folder.
    static QString environment();
    static QString environment(const QString& executablePath);

    // Follows the user's consent: on starts the client and releases the waiting reports, off discards them.
    static void setEnabled(bool on);

    // Any thread. Sent now, held until consent, or dropped (kind limit, consent off, full waiting queue).
    static void report(const QString& message, Level level, const QString& group, const StringMap& extra,
                       Policy policy);

    // report() for a report that carries stacks (a crash of an earlier run, a hang): the same gate, limits,
    // scrubbing and log tail.
    static void report(const Pending& pending, Policy policy);

    // Waits (GUI thread) until the reports handed to the client have been delivered or the time is up;
    // answers whether nothing is left on its way. Returns at once while reporting is off.
    static bool flush(std::chrono::milliseconds timeout);

    // What became of the reports sent in this process (GUI thread).
    struct Delivery {
        int delivered = 0; // the endpoint answered with a 2xx status
        int failed = 0;
        int inFlight = 0;
        QString lastFailure; // "HTTP 500", "ConnectionRefusedError", ...
    };
    static Delivery delivery();

    // The reporting service's name in the lines that say whether reports are sent.
    static QString serviceName();

    static void setAppState(AppStateProvider provider);
    static AppStateProvider appState();
    static void setExtraContexts(ExtraContextsProvider provider);
    static ExtraContextsProvider extraContexts();

    // Called by Log for every line; recorded only while reporting is on.
    static void breadcrumb(const QString& levelText, const QString& message);

    // "<group>|<kindText>": numbers in the message don't make new kinds.
    static QString kindKey(const QString& group, const QString& message);
    // The first kindMessageLength characters of the message with every number replaced by "#".
    static QString kindText(const QString& message);

    // Drops every process-wide state (endpoint, gate, counts, client, providers): for tests that run
    // several cases in one process.
    static void resetForTesting();
};

} // namespace Velmor
