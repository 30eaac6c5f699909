#pragma once

#include <QString>

#include <sys/types.h>

namespace PellorinTest {

// A private headless sway compositor (no screen, no input devices, software rendering). sway refuses to
// run as root, so it runs as an unprivileged user (pellorin-sway, made when missing) in a runtime folder
// of its own; this process, root or not, connects to its socket. Lives as long as the object.
class SwaySession {
public:
    // The user the compositor runs as.
    static constexpr const char* userName = "pellorin-sway";

    SwaySession() = default;
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    // Starts sway and waits until its socket answers. Sets WAYLAND_DISPLAY (the socket's absolute path)
    // for this process and its children. False, with the reason in error(), when it cannot start.
    bool start();
    void stop();

    QString socketPath() const { return m_socket; }
    QString runtimeDir() const { return m_runtimeDir; }
    // sway's own output, for a failure message.
    QString log() const;
    QString error() const { return m_error; }

    // Whether a Wayland compositor answers on the socket.
    static bool socketAnswers(const QString& socket);

private:
    bool findUser(uid_t& uid, gid_t& gid);

    pid_t m_sway = -1;
    QString m_runtimeDir;
    QString m_socket;
    QString m_error;
};

} // namespace PellorinTest
