/*
 * Turns starting at login on and off by writing and deleting one desktop file. filePath() derives
 * its place from the desktop id, and status(), registerItem() and unregisterItem() all work on
 * that path. Nothing is cached, so a change made by another program shows at the next status().
 */
#include "Platform/LoginItems/XdgAutostartLoginItems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace Platform {

XdgAutostartLoginItems::XdgAutostartLoginItems(QString desktopId, QString name, QString executable)
    : m_desktopId(std::move(desktopId))
    , m_name(std::move(name))
    , m_executable(std::move(executable))
{
}

QString XdgAutostartLoginItems::filePath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + m_desktopId + QStringLiteral(".desktop");
}

QString XdgAutostartLoginItems::quotedExecArgument(const QString& argument)
{
    // Inside the quotes the shell-like characters take a backslash; then the value as a whole escapes
    // its backslashes once more, and a literal percent sign is doubled so it is not a field code.
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // This must follow the loop so that the backslashes added there are doubled too: a $ becomes
    // \$ in the loop and \\$ here, and a single backslash ends up as four.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool XdgAutostartLoginItems::isHidden(const QByteArray& contents)
{
    bool inEntry = false;
    for (const QByteArray& raw : contents.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            // Any other group header ends the entry, so a Hidden key in a later group is not
            // looked at.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || line.left(equals).trimmed() != "Hidden")
            continue;
        // The first Hidden key decides, and the comparison is exact: "Hidden = true" hides the
        // entry, "Hidden=True" does not.
        return line.mid(equals + 1).trimmed() == "true";
    }
    return false;
}

QString XdgAutostartLoginItems::fileContents() const
{
    QString escapedName = m_name;
    // A backslash starts an escape in a desktop entry's string, so a name holding \n would
    // otherwise be read as a line break.
    escapedName.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // No Hidden key is written, so registering over a hidden entry turns it on again.
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=") + escapedName +
           QStringLiteral("\nExec=") + quotedExecArgument(m_executable) +
           QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
}

LoginItems::Status XdgAutostartLoginItems::status()
{
    QFile file(filePath());
    // A folder, a dangling link or an unreadable file at this path also counts as not registered.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return Status::notRegistered;
    return isHidden(file.readAll()) ? Status::notRegistered : Status::enabled;
}

std::optional<QString> XdgAutostartLoginItems::registerItem()
{
    if (!QFileInfo(m_executable).isAbsolute())
        return QStringLiteral("the executable path %1 is not absolute").arg(m_executable);
    const QFileInfo folder(QFileInfo(filePath()).path());
    // Checked apart from mkpath(), which would only answer false without telling that a file is in
    // the way.
    if (folder.exists() && !folder.isDir())
        return QStringLiteral("%1 is not a folder").arg(folder.filePath());
    if (!QDir().mkpath(folder.filePath()))
        return QStringLiteral("cannot create the folder %1").arg(folder.filePath());
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failure leaves
    // an earlier entry whole. commit() also reports an error of the write() before it, whose
    // result is therefore not checked.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(filePath(), file.errorString());
    file.write(fileContents().toUtf8());
    if (!file.commit())
        return QStringLiteral("cannot write %1: %2").arg(filePath(), file.errorString());
    return std::nullopt;
}

std::optional<QString> XdgAutostartLoginItems::unregisterItem()
{
    QFile file(filePath());
    // exists() follows links and misses a dangling one, hence the second test; remove() then
    // deletes the link itself. With nothing there the call succeeds, so unregistering twice is no
    // error.
    if (!QFileInfo::exists(filePath()) && !QFileInfo(filePath()).isSymLink())
        return std::nullopt;
    if (!file.remove())
        return QStringLiteral("cannot remove %1: %2").arg(filePath(), file.errorString());
    return std::nullopt;
}

void XdgAutostartLoginItems::openSystemSettings()
{
    // Desktops show their autostart list in different places; the entry itself is all there is to manage.
}

} // namespace Platform
