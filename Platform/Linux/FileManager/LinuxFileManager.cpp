/*
 * Filters the paths down to items that exist, asks the desktop's file manager to select them, and
 * opens their folders when that fails. The completion runs before showItems returns when no path
 * is usable or the bus is not connected, otherwise later, when the D-Bus reply or its timeout
 * arrives. The bus connection is made on first need and kept for later calls.
 */
#include "Platform/Linux/FileManager/LinuxFileManager.h"

#include "Platform/SystemLog/LogFileWriter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace Platform {

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.FileManager1");
const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");

void warn(const QString& line)
{
    LogFileWriter::write(QStringLiteral("app.pellorin.mac"), QStringLiteral("files"), LogLevel::Error, line);
}

// Opens each distinct folder that holds one of `paths`; true when at least one opened.
bool openContainingFolders(const QStringList& paths, const LinuxFileManager::FolderOpener& openFolder)
{
    QStringList folders;
    for (const QString& path : paths) {
        // The parent folder, so /a/x.txt and /a/y.txt open /a once. The paths come in cleaned:
        // with a trailing slash, /a/b/ would give /a/b instead of /a.
        const QString folder = QFileInfo(path).absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    bool opened = false;
    for (const QString& folder : folders) {
        if (openFolder(QUrl::fromLocalFile(folder)))
            opened = true;
        else
            warn(QStringLiteral("File manager: could not open the folder %1").arg(folder));
    }
    return opened;
}

} // namespace

LinuxFileManager::LinuxFileManager(QDBusConnection bus, FolderOpener openFolder,
                                   std::chrono::milliseconds timeout)
    : LinuxFileManager(BusSource([bus] { return bus; }), std::move(openFolder), timeout)
{
}

LinuxFileManager::LinuxFileManager(BusSource bus, FolderOpener openFolder, std::chrono::milliseconds timeout)
    : m_busSource(std::move(bus))
    , m_openFolder(std::move(openFolder))
    , m_timeout(timeout)
{
    // Calling an empty std::function throws, so both callbacks get a default here and later code
    // calls them unchecked.
    if (!m_busSource)
        m_busSource = [] { return QDBusConnection::sessionBus(); };
    if (!m_openFolder)
        m_openFolder = [](const QUrl& folder) { return QDesktopServices::openUrl(folder); };
}

void LinuxFileManager::showItems(const QStringList& paths, Completion completion)
{
    const auto finish = [completion](Outcome outcome) {
        if (completion)
            completion(outcome);
    };

    QStringList existing;
    QStringList uris;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // A relative path would depend on the working directory, so it is skipped like a missing
        // one; the other paths still go ahead.
        if (path.isEmpty() || !info.isAbsolute() || !info.exists()) {
            warn(QStringLiteral("File manager: nothing to show at %1").arg(path));
            continue;
        }
        // Cleaning makes /a/./x and /a/x the same entry, so that the duplicate is dropped.
        const QString clean = QDir::cleanPath(info.absoluteFilePath());
        if (existing.contains(clean))
            continue;
        existing.append(clean);
        uris.append(QString::fromUtf8(QUrl::fromLocalFile(clean).toEncoded()));
    }
    if (existing.isEmpty()) {
        finish(Outcome::nothingShown);
        return;
    }

    // Captures copies and not `this`, since it may run after this object is gone.
    const auto fallBack = [existing, openFolder = m_openFolder, finish]() {
        finish(openContainingFolders(existing, openFolder) ? Outcome::openedFolder : Outcome::nothingShown);
    };

    if (!m_bus)
        m_bus = m_busSource();
    if (!m_bus->isConnected()) {
        warn(QStringLiteral("File manager: no session bus, opening the folder instead"));
        fallBack();
        return;
    }

    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, serviceName, QStringLiteral("ShowItems"));
    // ShowItems takes the URI list and then a startup id, sent empty here.
    call << uris << QString();
    const QDBusPendingCall pending = m_bus->asyncCall(call, static_cast<int>(m_timeout.count()));
    auto* watcher = new QDBusPendingCallWatcher(pending);
    // The watcher is its own context and has no parent, so the reply is handled whatever happens
    // to this object; the handler must therefore delete it.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [fallBack, finish](QDBusPendingCallWatcher* self) {
                         self->deleteLater();
                         const QDBusPendingReply<> reply = *self;
                         if (!reply.isError()) {
                             finish(Outcome::shownSelected);
                             return;
                         }
                         warn(QStringLiteral("File manager: %1 (%2), opening the folder instead")
                                  .arg(reply.error().name(), reply.error().message()));
                         fallBack();
                     });
}

} // namespace Platform
