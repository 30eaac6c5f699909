/*
 * Runs xclip as a child process to write and read the CLIPBOARD selection. Neither call keeps
 * state here, and both report a failure through their plain result.
 */
#include "TestSupport/Xclip.h"

#include "TestSupport/TestHelpers.h"

#include <QProcess>
#include <QStringList>

namespace PellorinTest {

bool xclipCopy(const QByteArray& data, const QString& target, int loops)
{
    QStringList arguments{QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")};
    if (!target.isEmpty())
        arguments << QStringLiteral("-t") << target;
    if (loops > 0)
        arguments << QStringLiteral("-loops") << QString::number(loops);
    const ProcessResult result = runProcess(QStringLiteral("xclip"), arguments, data, 2000);
    return result.finished && result.exitCode == 0;
}

QByteArray xclipPaste(const QString& target)
{
    QStringList arguments{QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")};
    if (!target.isEmpty())
        arguments << QStringLiteral("-t") << target;
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), arguments);
    if (!waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, 5000)) {
        // Whatever the killed reader had already printed is dropped, so a transfer that is too
        // slow gives an empty array, the same as an owner that sent no bytes.
        xclip.kill();
        xclip.waitForFinished(2000);
        return {};
    }
    return xclip.readAllStandardOutput();
}

} // namespace PellorinTest
