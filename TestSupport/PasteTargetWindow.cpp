#include "TestSupport/PasteTargetWindow.h"

#include "TestSupport/TestHelpers.h"

#include <QUrl>

namespace PellorinTest {

PasteTargetWindow::~PasteTargetWindow()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(2000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

bool PasteTargetWindow::start(int timeoutMs)
{
    m_process.start(QStringLiteral(PELLORIN_PASTE_TARGET_PROGRAM), {});
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    return waitUntil([&] {
        readOutput();
        return m_ready || m_process.state() == QProcess::NotRunning;
    }, timeoutMs) && m_ready;
}

void PasteTargetWindow::readOutput()
{
    m_pending += m_process.readAllStandardOutput();
    qsizetype end = 0;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        if (line == "ready")
            m_ready = true;
        else if (line.startsWith("text "))
            m_text = QUrl::fromPercentEncoding(line.mid(5));
    }
}

QString PasteTargetWindow::text()
{
    readOutput();
    return m_text;
}

bool PasteTargetWindow::waitForText(const QString& expected, int timeoutMs)
{
    return waitUntil([&] { return text() == expected; }, timeoutMs);
}

} // namespace PellorinTest
