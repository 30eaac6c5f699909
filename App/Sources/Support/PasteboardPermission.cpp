/*
 * Holds the last reading of the clipboard-access setting and announces a change to it. Application
 * activation and the poll timer both end in refresh(), the one place that changes m_status after
 * construction; openSettings() starts the timer and check() stops it.
 */
#include "Support/PasteboardPermission.h"

#include <QGuiApplication>

namespace Pellorin {

// m_status is initialised by calling m_read, so m_read must stay declared before it: members are
// initialised in declaration order.
PasteboardPermission::PasteboardPermission(Reader read, std::function<void()> openSettingsPage,
                                           QObject* parent, std::chrono::milliseconds interval)
    : QObject(parent)
    , m_read(std::move(read))
    , m_openSettingsPage(std::move(openSettingsPage))
    , m_status(m_read())
{
    m_poll.setInterval(interval);
    connect(&m_poll, &QTimer::timeout, this, &PasteboardPermission::check);
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refresh();
        });
    }
}

void PasteboardPermission::refresh()
{
    const PasteboardAccess::Status status = m_read();
    if (status == m_status)
        return;
    // Stored before the signal, so a slot that calls status() sees the new value.
    m_status = status;
    emit statusChanged();
}

void PasteboardPermission::openSettings()
{
    m_openSettingsPage();
    // Starting from zero gives a repeated visit to the settings the full number of checks again.
    m_checks = 0;
    m_poll.start();
}

void PasteboardPermission::check()
{
    refresh();
    ++m_checks;
    if (m_status == PasteboardAccess::Status::allowed || m_checks >= pollChecks)
        m_poll.stop();
}

} // namespace Pellorin
