/*
 * Runs a helper program as a child process and follows its standard output, so that a test goes on
 * once the child has printed a given line. start() comes first, since the other calls use the
 * process it creates. waitForLine() and output() drain the pipe into the same growing buffer, so
 * neither loses text the other has read.
 */
#pragma once

#include "TestSupport/TestHelpers.h"

#include <QProcess>
#include <QStringList>

#include <memory>

#include "PellorinCore/CapturedClip.h"

#include <ostream>

namespace Pellorin {
// Readable failures: a flavor prints as type, bytes and entry index.
inline void PrintTo(const CapturedClip::Flavor& flavor, std::ostream* out)
{
    *out << '{' << flavor.type.toStdString() << ", '" << flavor.data.left(80).toStdString()
         << (flavor.data.size() > 80 ? "..." : "") << "', " << flavor.entryIndex << '}';
}
} // namespace Pellorin

namespace PellorinTest {

// The test owner program, running until the object goes. start() answers once it owns the clipboard.
class ClipboardOwnerProcess {
public:
    ~ClipboardOwnerProcess()
    {
        // kill() only asks for the end, so the wait gives the child up to two seconds to be gone
        // before its QProcess is destroyed.
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }

    bool start(const QStringList& arguments)
    {
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        m_process->start(QStringLiteral(PELLORIN_CLIPBOARD_OWNER), arguments);
        if (!m_process->waitForStarted(5000))
            return false;
        // A started process need not own the clipboard yet; its "ready" line tells that it does.
        return waitForLine("ready");
    }

    bool waitForLine(const QByteArray& line, int timeoutMs = 10000)
    {
        return waitUntil(
            [&] {
                m_output += m_process->readAllStandardOutput();
                // The whole buffer is searched, so a line that arrived earlier matches at once,
                // even a second time.
                return m_output.split('\n').contains(line);
            },
            timeoutMs);
    }

    QProcess& process() { return *m_process; }
    QByteArray output()
    {
        m_output += m_process->readAllStandardOutput();
        return m_output;
    }

private:
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
};

} // namespace PellorinTest
