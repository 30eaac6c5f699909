#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace Pellorin {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the GUI thread, so that a terminated Pellorin
// runs the same quit path as "Quit Pellorin" (stopping capture, storing what is queued). The handler
// only writes the signal number into a pipe; everything else happens in the event loop.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    // Installs the handlers; false when the pipe or a handler cannot be set up.
    bool install();

signals:
    void received(int signalNumber);

private:
    void readPipe();

    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace Pellorin
