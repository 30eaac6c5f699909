#pragma once

#include <QList>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace PellorinTest {

// Runs the drop target window (a separate X client that accepts drags) and follows what it reports.
// The test's event loop must turn while waiting, so that a drag source in the test process can answer.
class DropTargetWindow {
public:
    DropTargetWindow() = default;
    ~DropTargetWindow();
    DropTargetWindow(const DropTargetWindow&) = delete;
    DropTargetWindow& operator=(const DropTargetWindow&) = delete;

    // Starts the window at that place and waits until it is shown.
    bool start(const QRect& frame, int timeoutMs = 10000);

    // What one drop delivered.
    struct Drop {
        QStringList formats;
        QString text;
        QString itemReference;
        QStringList urls;
        QSize image; // empty when no PNG came
    };
    QList<Drop> drops();
    bool waitForDrops(qsizetype count, int timeoutMs = 10000);

private:
    void readOutput();

    QProcess m_process;
    QByteArray m_pending;
    bool m_ready = false;
    QList<Drop> m_drops;
};

} // namespace PellorinTest
