#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace PellorinTest {

// A private X server (Xvfb on a free display number, found with -displayfd) with openbox as window
// manager. Lives as long as the object; tests run in parallel, each on its own display.
class XvfbSession {
public:
    XvfbSession() = default;
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    // Starts the server and the window manager and waits until both answer. Returns false (with the
    // reason in error()) when either cannot start. extraArguments go to Xvfb (e.g. "-extension", "XTEST"
    // for a server without XTest). Sets DISPLAY for this process.
    bool start(bool withWindowManager = true, const QStringList& extraArguments = {});
    void stop();

    // ":<n>"
    QString display() const { return m_display; }
    QString error() const { return m_error; }
    bool isRunning() const { return m_xvfb > 0; }

private:
    bool waitForWindowManager(int timeoutMs);

    pid_t m_xvfb = -1;
    pid_t m_wm = -1;
    QString m_display;
    QString m_error;
};

} // namespace PellorinTest
