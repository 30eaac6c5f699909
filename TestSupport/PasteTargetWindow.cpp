/*
 * Starts the helper program and turns the lines it prints into state: a ready flag, the latest
 * text and a list of pastes. readOutput() is the only place that parses output, and the getters
 * call it first, so the wait methods make progress simply by polling them.
 */
#include "TestSupport/PasteTargetWindow.h"

#include "TestSupport/ChildLifetime.h"
#include "TestSupport/TestHelpers.h"

#include <QUrl>

namespace PellorinTest {

namespace {

// The fields "text%2Fplain%2Ctext%2Fhtml hi 0x0" give two formats, the text "hi" and an empty
// size. Formats are decoded before the split because their commas are encoded too.
PasteTargetWindow::Paste parsePaste(const QByteArray& fields)
{
    const QList<QByteArray> parts = fields.split(' ');
    PasteTargetWindow::Paste paste;
    const QString formats = QUrl::fromPercentEncoding(parts.value(0));
    // Splitting an empty string would give a list with one empty format.
    if (!formats.isEmpty())
        paste.formats = formats.split(QLatin1Char(','));
    paste.text = QUrl::fromPercentEncoding(parts.value(1));
    const QList<QByteArray> size = parts.value(2).split('x');
    paste.image = QSize(size.value(0).toInt(), size.value(1).toInt());
    return paste;
}

} // namespace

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
    endWithParent(m_process);
    m_process.start(QStringLiteral(PELLORIN_PASTE_TARGET_PROGRAM), {});
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    // The wait also ends when the program exits, so m_ready decides whether it was a success.
    return waitUntil(
               [&] {
                   readOutput();
                   return m_ready || m_process.state() == QProcess::NotRunning;
               },
               timeoutMs) &&
           m_ready;
}

void PasteTargetWindow::readOutput()
{
    m_pending += m_process.readAllStandardOutput();
    qsizetype end = 0;
    // Only whole lines are taken; a piece such as "text ab" waits in m_pending until its newline
    // arrives.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        if (line == "ready")
            m_ready = true;
        else if (line.startsWith("text "))
            m_text = QUrl::fromPercentEncoding(line.mid(5));
        else if (line.startsWith("paste "))
            m_pastes.append(parsePaste(line.mid(6)));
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

namespace PellorinTest {

QList<PasteTargetWindow::Paste> PasteTargetWindow::pastes()
{
    readOutput();
    return m_pastes;
}

bool PasteTargetWindow::waitForPastes(qsizetype count, int timeoutMs)
{
    return waitUntil([&] { return pastes().size() >= count; }, timeoutMs);
}

} // namespace PellorinTest
