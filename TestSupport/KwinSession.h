#pragma once

#include <QString>

#include <sys/types.h>

namespace PellorinTest {

// A private headless KWin (a virtual output, software rendering) in a runtime folder of its own, for the
// tests of what only KWin offers. It runs as this process's user, root included (sway refuses root), as it
// must: it reads each client's /proc/<pid>/exe to find the desktop file that grants the client its
// restricted protocols. WAYLAND_DISPLAY is left alone, so the process's own compositor stays the default.
// Lives as long as the object.
class KwinSession {
public:
    KwinSession() = default;
    ~KwinSession();
    KwinSession(const KwinSession&) = delete;
    KwinSession& operator=(const KwinSession&) = delete;

    // Starts KWin and waits until its socket answers. A non-empty `trustedProgram` (an absolute path) is
    // given KWin's window list through a desktop file of its own, as an installed program's desktop file
    // asks for it. False, with the reason in error(), when KWin cannot start.
    bool start(const QString& trustedProgram = {});
    void stop();

    QString socketPath() const { return m_socket; }
    // KWin's own output, for a failure message.
    QString log() const;
    QString error() const { return m_error; }

private:
    bool prepare(const QString& trustedProgram);

    pid_t m_kwin = -1;
    QString m_runtimeDir;
    QString m_socket;
    QString m_error;
};

} // namespace PellorinTest
