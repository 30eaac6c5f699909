#pragma once

#include "PellorinCapture/PasteboardAccess.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace Pellorin {

// The observable copy of the system's clipboard-access setting, for the permission views. It reads the
// setting again whenever the application becomes active, and after sending the user to the settings it
// checks once a second, for at most three minutes, until access is allowed.
class PasteboardPermission : public QObject {
    Q_OBJECT
public:
    using Reader = std::function<PasteboardAccess::Status()>;

    static constexpr std::chrono::milliseconds pollInterval{1000};
    static constexpr int pollChecks = 180;

    PasteboardPermission(Reader read, std::function<void()> openSettingsPage, QObject* parent = nullptr,
                         std::chrono::milliseconds interval = pollInterval);

    PasteboardAccess::Status status() const { return m_status; }
    void refresh();
    // Opens the settings page and (re)starts the watch.
    void openSettings();
    bool isPolling() const { return m_poll.isActive(); }
    // Checks made by the running watch.
    int checks() const { return m_checks; }

signals:
    void statusChanged();

private:
    void check();

    Reader m_read;
    std::function<void()> m_openSettingsPage;
    PasteboardAccess::Status m_status;
    QTimer m_poll;
    int m_checks = 0;
};

} // namespace Pellorin
