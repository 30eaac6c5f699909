/*
 * Takes reports from whichever thread meets an error and sends them from the GUI thread while
 * reporting is switched on. A report passes the gate, then a limit for its kind, and then send(),
 * which adds the application's state and the log's tail before the client captures it. configure()
 * must supply an address before setEnabled(true) can start a client; that call also files the
 * reports the gate had kept waiting. All functions share one state, created on first use, whose
 * parts have separate locks.
 */
#include "VelmorDiagnostics/ErrorReporter.h"

#include "VelmorDiagnostics/AppBundle.h"
#include "VelmorDiagnostics/Log.h"
#include "VelmorDiagnostics/ReportClient.h"
#include "VelmorDiagnostics/ReportGate.h"
#include "VelmorDiagnostics/ReportScrubber.h"
#include "VelmorDiagnostics/ReportTransport.h"
#include "VelmorDiagnostics/SystemInfo.h"
#include "VelmorDiagnostics/TextCut.h"

#include "Platform/SystemFacts/SystemFacts.h"

#include "BuildInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>

namespace Velmor {

namespace {

const char* const endpointVariable = "PELLORIN_REPORT_ENDPOINT";

// Everything the reporter keeps for the process. Its locks (endpoint, gate, counts, client) are never
// held together.
struct ReporterState {
    // Guards dsn and facts, which configure() sets together.
    std::mutex dsnMutex;
    QString dsn;
    std::shared_ptr<const Platform::SystemFacts> facts;
    ReportGate<ErrorReporter::Pending> gate{ErrorReporter::waitingCapacity};
    std::mutex countsMutex;
    // Slots taken for each kindKey() since the state was created; switching off does not clear
    // them.
    QHash<QString, int> sentPerKind;
    std::mutex clientMutex;
    // Null while no client is running. Users take a copy of the pointer, which keeps the client
    // alive if it is withdrawn meanwhile.
    std::shared_ptr<ReportClient> client;
    // Set and read on the GUI thread only.
    ErrorReporter::AppStateProvider appState;
    ErrorReporter::ExtraContextsProvider extraContexts;
};

std::atomic<ReporterState*> currentState{nullptr};

// Creates the state without a lock. When two threads arrive together, both build one, but only the
// first exchange succeeds; it fails for the other thread, puts the winner's pointer in existing,
// and that thread deletes its own copy. Release and acquire make the finished contents visible
// along with the pointer.
ReporterState& state()
{
    ReporterState* existing = currentState.load(std::memory_order_acquire);
    if (existing)
        return *existing;
    auto* created = new ReporterState;
    if (currentState.compare_exchange_strong(existing, created, std::memory_order_acq_rel))
        return *created;
    delete created;
    return *existing;
}

QString readDsn(ReporterState& s)
{
    std::lock_guard lock(s.dsnMutex);
    return s.dsn;
}

std::shared_ptr<ReportClient> currentClient(ReporterState& s)
{
    std::lock_guard lock(s.clientMutex);
    return s.client;
}

void publishClient(ReporterState& s, std::shared_ptr<ReportClient> client)
{
    std::lock_guard lock(s.clientMutex);
    s.client = std::move(client);
}

// Clears the published client only while it is still the given one.
void withdrawClient(ReporterState& s, const std::shared_ptr<ReportClient>& client)
{
    // By now another switch-on may have published its own client, which must stay.
    std::lock_guard lock(s.clientMutex);
    if (s.client == client)
        s.client.reset();
}

std::shared_ptr<ReportClient> takeClient(ReporterState& s)
{
    std::lock_guard lock(s.clientMutex);
    // Taking and clearing in one step gives the client to a single caller, so two switch-offs do
    // not both close it.
    return std::exchange(s.client, nullptr);
}

QVariantMap variantMap(const ErrorReporter::StringMap& map)
{
    QVariantMap result;
    for (auto it = map.begin(); it != map.end(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

std::shared_ptr<ReportClient> start(const QString& dsn, const Platform::SystemFacts* facts)
{
    ReportClient::Options options;
    options.endpoint = dsn;
    options.environment = ErrorReporter::environment();
    options.beforeSend = &ReportScrubber::scrub;
    options.beforeBreadcrumb = &ReportScrubber::scrubBreadcrumb;
    auto client = std::make_shared<ReportClient>(std::move(options));
    // Without system facts the client runs all the same, only without the machine context and its
    // tags.
    if (facts) {
        client->setContext(QStringLiteral("mac"),
                           variantMap(SystemInfo::collect(*facts, AppBundle::main(), QDir::homePath())));
        client->setTag(QStringLiteral("chip"), SystemInfo::chip(*facts));
        client->setTag(QStringLiteral("ram_gb"), SystemInfo::ramGB(facts->physicalMemoryBytes()));
    }
    return client;
}

// On the GUI thread: the report with the application's state, its scope and the log's tail.
void send(ReporterState& s, const ErrorReporter::Pending& report)
{
    // The providers are called here, at sending, so the report carries the state of this moment
    // and not that of the error if it was queued.
    const ErrorReporter::StringMap app = s.appState ? s.appState() : ErrorReporter::StringMap();
    const auto extraContexts =
        s.extraContexts ? s.extraContexts() : QMap<QString, ErrorReporter::StringMap>();

    // Lines still buffered must reach the file first, or the tail read next would lack the latest
    // ones, often those about this error.
    Log::flush();
    const auto tail = Log::tail(Log::fileURL(), ErrorReporter::tailLines, ErrorReporter::tailWindow);
    const QString message =
        TextCut::truncated(Log::redactingUserPaths(report.message), ErrorReporter::messageLength);

    // Fetched only now: if reporting was switched off while the report was queued, it is dropped
    // here.
    const auto client = currentClient(s);
    if (!client)
        return;
    client->capture(message, [&](ReportEvent& event) {
        event.level = report.level == ErrorReporter::Level::error ? ReportEvent::Level::error
                                                                  : ReportEvent::Level::warning;
        // Grouped by the redacted message: the user's folder names must not leave the machine in the
        // grouping key either, and without them reports of different users group together.
        event.fingerprint = {report.group, ErrorReporter::kindText(Log::redactingUserPaths(report.message))};
        event.tags.insert(QStringLiteral("where"), report.group);
        if (app.contains(QStringLiteral("activeEngine")))
            event.tags.insert(QStringLiteral("engine"), app.value(QStringLiteral("activeEngine")));
        if (!app.isEmpty())
            event.contexts.insert(QStringLiteral("app"), variantMap(app));
        if (!report.extra.isEmpty())
            event.contexts.insert(QStringLiteral("details"), variantMap(report.extra));
        for (auto it = extraContexts.begin(); it != extraContexts.end(); ++it)
            event.contexts.insert(it.key(), variantMap(it.value()));
        event.exceptions = report.exceptions;
        event.images = report.images;
        // Without a readable tail the report goes out with no attachment.
        if (tail)
            event.attachments.push_back({tail->toUtf8(), Log::appName().toLower() + QStringLiteral(".log"),
                                         QStringLiteral("text/plain")});
    });
}

// Checks and counts under one lock, so two threads cannot both take the last slot. A new kind
// starts at zero: with limit 1 the first call succeeds and the second is refused. Both policies
// share the count, so a kind already filed under "always" leaves no slot for "oncePerLaunch".
bool takeKindSlot(ReporterState& s, const QString& kind, int limit)
{
    std::lock_guard lock(s.countsMutex);
    int& count = s.sentPerKind[kind];
    if (count >= limit)
        return false;
    ++count;
    return true;
}

// From the gate on: the report's kind limit, then the hand-over to the GUI thread.
void file(ReporterState& s, const ErrorReporter::Pending& report, ErrorReporter::Policy policy)
{
    // Comes before the kind limit, so a report that is not admitted uses up no slot. Those kept
    // waiting pass through here again when setEnabled() releases them.
    if (!s.gate.admit(report))
        return;
    const int limit = policy == ErrorReporter::Policy::oncePerLaunch ? 1 : ErrorReporter::maxPerKind;
    if (!takeKindSlot(s, ErrorReporter::kindKey(report.group, report.message), limit))
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return; // no event loop to send with
    if (QThread::currentThread() == app->thread()) {
        send(s, report);
        return;
    }
    // A plain pointer is enough for the queued call: a published state is never deleted, not even
    // by resetForTesting(). The report itself is copied.
    ReporterState* target = &s;
    QMetaObject::invokeMethod(
        app, [target, report] { send(*target, report); }, Qt::QueuedConnection);
}

} // namespace

QString ErrorReporter::configuredEndpoint()
{
    // A variable that is set but empty counts too, and gives an empty address in place of the
    // built-in one.
    if (qEnvironmentVariableIsSet(endpointVariable))
        return qEnvironmentVariable(endpointVariable).trimmed();
    return QString::fromUtf8(BuildInfo::reportEndpoint);
}

QString ErrorReporter::serviceName()
{
    return QStringLiteral("Velmor Reports");
}

void ErrorReporter::configure(const QString& dsn, std::shared_ptr<const Platform::SystemFacts> facts)
{
    ReporterState& s = state();
    std::lock_guard lock(s.dsnMutex);
    s.dsn = dsn;
    s.facts = std::move(facts);
}

bool ErrorReporter::isConfigured()
{
    return !readDsn(state()).isEmpty();
}

bool ErrorReporter::isEnabled()
{
    return state().gate.isOn();
}

QString ErrorReporter::environment()
{
    return environment(AppBundle::main().executablePath);
}

QString ErrorReporter::environment(const QString& executablePath)
{
    // An installed copy runs from the system's program folders; anything else is a developer's build.
    const bool installed = AppBundle::installedRoot(executablePath).has_value();
    // Catches a build folder below a program folder: "/usr/bin/app" is production, but
    // "/opt/src/build/app" is development.
    const bool inBuildFolder = executablePath.contains(QLatin1String("/build/"));
    return installed && !inBuildFolder ? QStringLiteral("production") : QStringLiteral("development");
}

// Switching on takes a ticket, starts and publishes a client, and then completes the ticket.
// Switching off closes the gate first and takes the client afterwards.
void ErrorReporter::setEnabled(bool on)
{
    ReporterState& s = state();
    const QString dsn = readDsn(s);
    if (on && !dsn.isEmpty()) {
        // Without a ticket there is no switch-on for this call to carry out, and no client is
        // started.
        const auto ticket = s.gate.beginSwitchOn();
        if (!ticket)
            return;
        // Started without any lock held; published before the switch completes so that a switch-off
        // arriving right after completion finds the client to close.
        std::shared_ptr<const Platform::SystemFacts> facts;
        {
            std::lock_guard lock(s.dsnMutex);
            facts = s.facts;
        }
        auto client = start(dsn, facts.get());
        publishClient(s, client);
        const auto released = s.gate.completeSwitchOn(*ticket);
        // The switch-on was overtaken while the client was starting. The client is withdrawn if it
        // is still the published one and closed in either case, so it does not run on with the
        // gate shut.
        if (!released) {
            withdrawClient(s, client);
            client->close();
            return;
        }
        Log::info(QStringLiteral("Отчёты об ошибках включены"));
        // A waiting report does not carry its policy, so the ordinary limit of maxPerKind applies
        // to it.
        for (const Pending& report : *released)
            file(s, report, Policy::always);
        return;
    }
    // Does not return: a request to switch on without an address goes on to the switch-off below,
    // so reporting ends up off.
    if (on)
        Log::warnOnce(QStringLiteral("Отчёты об ошибках: у приложения нет адреса %1 (DSN) — не отправляются")
                          .arg(serviceName()));
    if (s.gate.switchOff()) {
        if (const auto client = takeClient(s))
            client->close();
        Log::info(QStringLiteral("Отчёты об ошибках выключены"));
    }
}

void ErrorReporter::report(const QString& message, Level level, const QString& group, const StringMap& extra,
                           Policy policy)
{
    // Returns before the gate, so such a report is not kept waiting either.
    if (policy == Policy::never)
        return;
    file(state(), Pending{message, level, group, extra}, policy);
}

void ErrorReporter::report(const Pending& pending, Policy policy)
{
    if (policy == Policy::never)
        return;
    file(state(), pending, policy);
}

// Also answers true when there is nothing to wait for, with reporting off or no client published.
bool ErrorReporter::flush(std::chrono::milliseconds timeout)
{
    if (!isEnabled())
        return true;
    const auto client = currentClient(state());
    return client ? client->flush(timeout) : true;
}

ErrorReporter::Delivery ErrorReporter::delivery()
{
    // The counts belong to the shared transport and not to one client, so they do not start afresh
    // with a new client.
    const auto counts = ReportTransport::shared().counts();
    return {counts.delivered, counts.failed, counts.inFlight, counts.lastFailure};
}

void ErrorReporter::setAppState(AppStateProvider provider)
{
    state().appState = std::move(provider);
}

ErrorReporter::AppStateProvider ErrorReporter::appState()
{
    return state().appState;
}

void ErrorReporter::setExtraContexts(ExtraContextsProvider provider)
{
    state().extraContexts = std::move(provider);
}

ErrorReporter::ExtraContextsProvider ErrorReporter::extraContexts()
{
    return state().extraContexts;
}

void ErrorReporter::breadcrumb(const QString& levelText, const QString& message)
{
    ReporterState& s = state();
    // Breadcrumbs are dropped while reporting is off; unlike reports, they are not kept for later.
    if (!s.gate.isOn())
        return;
    const auto client = currentClient(s);
    if (!client)
        return;
    // Level texts other than "ERROR" and "WARN" count as info.
    const ReportEvent::Level level = levelText == QLatin1String("ERROR")  ? ReportEvent::Level::error
                                     : levelText == QLatin1String("WARN") ? ReportEvent::Level::warning
                                                                          : ReportEvent::Level::info;
    client->addBreadcrumb(level, QStringLiteral("log"), message);
}

// Makes messages that differ only in their numbers one kind: "Took 12.5 s for 3 files" becomes
// "Took # s for # files". The Unicode option lets the pattern match digits of other scripts too.
QString ErrorReporter::kindText(const QString& message)
{
    static const QRegularExpression number(QStringLiteral("\\d+([.,]\\d+)?"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString text = message;
    text.replace(number, QStringLiteral("#"));
    // Cut after the replacement, so that longer or shorter numbers do not move the place of the
    // cut.
    return TextCut::prefix(text, kindMessageLength);
}

// The group is part of the key, so the same text from two groups is counted separately.
QString ErrorReporter::kindKey(const QString& group, const QString& message)
{
    return group + QLatin1Char('|') + kindText(message);
}

void ErrorReporter::resetForTesting()
{
    // Closes the running client before its state is replaced; the new state has no address, no
    // client and no counts, so configure() is needed again.
    if (const auto client = currentClient(state()))
        client->close();
    // The old state is left alive: another thread may still hold a reference to it.
    currentState.store(new ReporterState, std::memory_order_release);
}

} // namespace Velmor
