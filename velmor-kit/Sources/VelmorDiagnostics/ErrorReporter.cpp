#include "VelmorDiagnostics/ErrorReporter.h"

#include "VelmorDiagnostics/AppBundle.h"
#include "VelmorDiagnostics/Log.h"
#include "VelmorDiagnostics/ReportGate.h"
#include "VelmorDiagnostics/TextCut.h"

#include "BuildInfo.h"

#include <QHash>
#include <QRegularExpression>

#include <atomic>
#include <mutex>

namespace Velmor {

namespace {

const QString endpointVariable = QStringLiteral("PELLORIN_REPORT_ENDPOINT");

// Everything the reporter keeps for the process. Three locks, never held together: the endpoint's, the
// gate's and the per-kind counts'.
struct ReporterState {
    std::mutex dsnMutex;
    QString dsn;
    ReportGate<ErrorReporter::Pending> gate{ErrorReporter::waitingCapacity};
    std::mutex countsMutex;
    QHash<QString, int> sentPerKind;
    // Set and read on the GUI thread only.
    ErrorReporter::AppStateProvider appState;
    ErrorReporter::ExtraContextsProvider extraContexts;
};

std::atomic<ReporterState*> currentState{nullptr};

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

bool takeKindSlot(ReporterState& s, const QString& kind, int limit)
{
    std::lock_guard lock(s.countsMutex);
    int& count = s.sentPerKind[kind];
    if (count >= limit)
        return false;
    ++count;
    return true;
}

// Past the gate: the per-kind limit, then the hand-over to the client.
void dispatch(ReporterState& s, const ErrorReporter::Pending& pending, ErrorReporter::Policy policy)
{
    const int limit = policy == ErrorReporter::Policy::oncePerLaunch ? 1 : ErrorReporter::maxPerKind;
    if (!takeKindSlot(s, ErrorReporter::kindKey(pending.group, pending.message), limit))
        return;
}

} // namespace

QString ErrorReporter::configuredEndpoint()
{
    if (qEnvironmentVariableIsSet(endpointVariable.toLatin1().constData()))
        return qEnvironmentVariable(endpointVariable.toLatin1().constData()).trimmed();
    return QString::fromUtf8(BuildInfo::reportEndpoint);
}

void ErrorReporter::configure(const QString& dsn)
{
    ReporterState& s = state();
    std::lock_guard lock(s.dsnMutex);
    s.dsn = dsn;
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
    const bool installed = executablePath.startsWith(QLatin1String("/usr/"))
        || executablePath.startsWith(QLatin1String("/opt/"));
    const bool inBuildFolder = executablePath.contains(QLatin1String("/build/"));
    return installed && !inBuildFolder ? QStringLiteral("production") : QStringLiteral("development");
}

void ErrorReporter::setEnabled(bool on)
{
    ReporterState& s = state();
    const QString dsn = readDsn(s);
    if (on && !dsn.isEmpty()) {
        const auto ticket = s.gate.beginSwitchOn();
        if (!ticket)
            return;
        const auto released = s.gate.completeSwitchOn(*ticket);
        if (!released)
            return;
        Log::info(QStringLiteral("Отчёты об ошибках включены"));
        for (const Pending& pending : *released) {
            if (s.gate.admit(pending))
                dispatch(s, pending, Policy::always);
        }
        return;
    }
    if (on)
        Log::warnOnce(QStringLiteral("Отчёты об ошибках: у приложения нет адреса отчётов (DSN) — не отправляются"));
    if (s.gate.switchOff())
        Log::info(QStringLiteral("Отчёты об ошибках выключены"));
}

void ErrorReporter::report(const QString& message, Level level, const QString& group, const StringMap& extra,
                           Policy policy)
{
    if (policy == Policy::never)
        return;
    ReporterState& s = state();
    Pending pending{message, level, group, extra};
    if (!s.gate.admit(pending))
        return;
    dispatch(s, pending, policy);
}

void ErrorReporter::flush(std::chrono::milliseconds timeout)
{
    if (!isEnabled())
        return;
    (void)timeout;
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
    if (!state().gate.isOn())
        return;
    (void)levelText;
    (void)message;
}

QString ErrorReporter::kindText(const QString& message)
{
    static const QRegularExpression number(QStringLiteral("\\d+([.,]\\d+)?"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString text = message;
    text.replace(number, QStringLiteral("#"));
    return TextCut::prefix(text, kindMessageLength);
}

QString ErrorReporter::kindKey(const QString& group, const QString& message)
{
    return group + QLatin1Char('|') + kindText(message);
}

void ErrorReporter::resetForTesting()
{
    // The old state is left alive: another thread may still hold a reference to it.
    currentState.store(new ReporterState, std::memory_order_release);
}

} // namespace Velmor
