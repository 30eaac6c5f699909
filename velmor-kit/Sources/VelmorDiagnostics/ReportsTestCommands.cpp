/*
 * Handles two diagnostic switches ahead of the normal start: one ends the process by signal, the
 * other pushes a single report through the reporter and judges what became of it. The verdict
 * comes from comparing delivery counters taken before and after a blocking flush, so first
 * snapshot, report, flush and second snapshot must stay in that order. Message and exit code carry
 * the same verdict.
 */
#include "VelmorDiagnostics/ReportsTestCommands.h"

#include "VelmorDiagnostics/ErrorReporter.h"
#include "VelmorDiagnostics/Log.h"

#include <QIODevice>

#include <csignal>
#include <cstdio>

namespace Velmor {

namespace {

void print(QIODevice* output, const QString& line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    if (output) {
        output->write(bytes);
        return;
    }
    // A pipe or file makes stdout fully buffered, so the explicit flush lets a reading script see
    // the line at once.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

std::optional<int> ReportsTestCommands::run(const QStringList& arguments, QIODevice* output)
{
    // Tested first, so the crash wins when both switches are given.
    if (arguments.contains(QStringLiteral("--crash-for-test"))) {
        // Ends the process the way a real crash does, so that the next start shows whether its report
        // arrives.
        Log::warn(QStringLiteral("Crashing on request (--crash-for-test)"));
        // The signal's default action runs no destructors or exit handlers, so pending log output
        // has to be dealt with before it.
        Log::flush();
        std::raise(SIGSEGV);
        return 1; // not reached while the signal's action ends the process
    }
    if (!arguments.contains(QStringLiteral("--send-test-report")))
        return std::nullopt;
    if (!ErrorReporter::isConfigured()) {
        print(output, QStringLiteral(
                          "⚠️ у приложения нет адреса %1 (DSN) — отчёты не "
                          "отправляются, "
                          "проверять нечего")
                          .arg(ErrorReporter::serviceName()));
        return 1;
    }

    // Only a rise counts: delivered going from 3 to 4 is success, while 3 and 3 is not, whatever
    // was sent earlier.
    const ErrorReporter::Delivery before = ErrorReporter::delivery();
    ErrorReporter::setEnabled(true);
    Log::error(QStringLiteral("Тестовый отчёт из командной строки"), ErrorReporter::Policy::always);
    const bool settled = ErrorReporter::flush(std::chrono::seconds(sendTimeoutSeconds));
    const ErrorReporter::Delivery after = ErrorReporter::delivery();
    const QString environment = ErrorReporter::environment();

    if (after.delivered > before.delivered) {
        QString line = QStringLiteral("✅ отправлено — смотри Issues проекта в %1 (окружение %2)")
                           .arg(ErrorReporter::serviceName(), environment);
        if (environment == QLatin1String("production"))
            line += QStringLiteral(": копия не из папки сборки — отчёт выглядит как от пользователя");
        print(output, line);
        return 0;
    }

    // Said plainly, so that a script running the check doesn't take a lost report for a sent one.
    QString reason;
    // A counted failure is the most specific reason, so it goes before the timeout. The last
    // branch is a flush that settled with neither counter having moved.
    if (after.failed > before.failed)
        reason = QStringLiteral("сервер не принял отчёт (%1)").arg(after.lastFailure);
    else if (!settled)
        reason = QStringLiteral("сервер не ответил за %1 с").arg(sendTimeoutSeconds);
    else
        reason = QStringLiteral("отчёт не ушёл — причина в журнале %1").arg(Log::fileURL());
    print(output, QStringLiteral("❌ не отправлено — %1 (окружение %2)").arg(reason, environment));
    return 1;
}

} // namespace Velmor
