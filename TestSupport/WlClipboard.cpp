/*
 * Reaches the clipboard through the wl-copy and wl-paste programs, each run as a child process
 * with a 5 s limit.
 */
#include "TestSupport/WlClipboard.h"

#include "TestSupport/TestHelpers.h"

#include <QProcess>

namespace PellorinTest {

bool wlCopy(const QByteArray& data, const QString& mimeType)
{
    QStringList arguments;
    if (!mimeType.isEmpty())
        arguments << QStringLiteral("--type") << mimeType;
    const ProcessResult result = runProcess(QStringLiteral("wl-copy"), arguments, data, 5000);
    return result.finished && result.exitCode == 0;
}

namespace {

std::optional<QByteArray> runWlPaste(const QStringList& arguments)
{
    QProcess paste;
    paste.start(QStringLiteral("wl-paste"), arguments);
    // waitUntil keeps this process's events running, so a clipboard owner living on its event loop
    // can answer wl-paste; a blocking wait would starve it.
    if (!waitUntil([&] { return paste.state() == QProcess::NotRunning; }, 5000)) {
        paste.kill();
        paste.waitForFinished(2000);
        return std::nullopt;
    }
    // No value means wl-paste failed, which keeps that apart from an empty clipboard entry.
    if (paste.exitStatus() != QProcess::NormalExit || paste.exitCode() != 0)
        return std::nullopt;
    return paste.readAllStandardOutput();
}

} // namespace

std::optional<QByteArray> wlPaste(const QString& mimeType)
{
    QStringList arguments{QStringLiteral("--no-newline")};
    if (!mimeType.isEmpty())
        arguments << QStringLiteral("--type") << mimeType;
    return runWlPaste(arguments);
}

QStringList wlPasteTypes()
{
    // Failure and an empty list both come back as no types.
    const std::optional<QByteArray> list = runWlPaste({QStringLiteral("--list-types")});
    if (!list)
        return {};
    return QString::fromUtf8(*list).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace PellorinTest
