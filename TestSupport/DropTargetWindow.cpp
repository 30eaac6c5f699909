#include "TestSupport/DropTargetWindow.h"

#include "TestSupport/ChildLifetime.h"
#include "TestSupport/TestHelpers.h"

#include <QUrl>

namespace PellorinTest {

namespace {

QString decoded(const QByteArray& field)
{
    return QUrl::fromPercentEncoding(field);
}

QStringList list(const QByteArray& field)
{
    const QString text = decoded(field);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char(','));
}

} // namespace

DropTargetWindow::~DropTargetWindow()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool DropTargetWindow::start(const QRect& frame, int timeoutMs)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithParent(m_process);
    m_process.start(QStringLiteral(PELLORIN_DROP_TARGET_PROGRAM),
                    {QString::number(frame.x()), QString::number(frame.y()), QString::number(frame.width()),
                     QString::number(frame.height())});
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    return waitUntil(
        [this] {
            readOutput();
            return m_ready;
        },
        timeoutMs);
}

void DropTargetWindow::readOutput()
{
    m_pending.append(m_process.readAllStandardOutput());
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        if (line == "ready") {
            m_ready = true;
            continue;
        }
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 6 || fields[0] != "drop")
            continue;
        Drop drop;
        drop.formats = list(fields[1]);
        drop.text = decoded(fields[2]);
        drop.itemReference = decoded(fields[3]);
        drop.urls = list(fields[4]);
        const QList<QByteArray> size = fields[5].split('x');
        if (size.size() == 2 && size[0].toInt() > 0)
            drop.image = QSize(size[0].toInt(), size[1].toInt());
        m_drops.append(drop);
    }
}

QList<DropTargetWindow::Drop> DropTargetWindow::drops()
{
    readOutput();
    return m_drops;
}

bool DropTargetWindow::waitForDrops(qsizetype count, int timeoutMs)
{
    return waitUntil(
        [this, count] {
            readOutput();
            return m_drops.size() >= count;
        },
        timeoutMs);
}

} // namespace PellorinTest
