#include "Platform/Linux/LoginItems/XdgAutostartLoginItems.h"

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
    quoted = escapedValue(quoted);
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

namespace {

// A value of the [Desktop Entry] group, or nothing when the key is absent there.
std::optional<QByteArray> entryValue(const QByteArray& contents, const QByteArray& key)
{
    bool inEntry = false;
    for (const QByteArray& raw : contents.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || line.left(equals).trimmed() != key)
            continue;
        return line.mid(equals + 1).trimmed();
    }
    return std::nullopt;
}

// An entry is a few hundred bytes; a larger file is not one this program wrote or a desktop would write.
constexpr qint64 maximumEntrySize = 64 * 1024;

} // namespace

bool XdgAutostartLoginItems::isSwitchedOff(const QByteArray& contents)
{
    // GNOME's Startup Applications switches an entry off with its own key and leaves the file in place.
    return entryValue(contents, "Hidden") == QByteArray("true") ||
           entryValue(contents, "X-GNOME-Autostart-enabled") == QByteArray("false");
}

QString XdgAutostartLoginItems::escapedValue(const QString& value)
{
    // A line break left as it is would end the value and start a line of its own.
    QString escaped;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else
            escaped += c;
    }
    return escaped;
}

QString XdgAutostartLoginItems::fileContents() const
{
    // TryExec is a plain string value, not an Exec line: the value escapes apply, no quoting.
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=") + escapedValue(m_name) +
           QStringLiteral("\nTryExec=") + escapedValue(m_executable) + QStringLiteral("\nExec=") +
           quotedExecArgument(m_executable) +
           QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
}

LoginItems::Status XdgAutostartLoginItems::status()
{
    QFile file(filePath());
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return Status::notRegistered;
    const QByteArray contents = file.read(maximumEntrySize + 1);
    if (contents.size() > maximumEntrySize)
        return Status::notRegistered;
    return isSwitchedOff(contents) ? Status::notRegistered : Status::enabled;
}

std::optional<QString> XdgAutostartLoginItems::registerItem()
{
    if (!QFileInfo(m_executable).isAbsolute())
        return QStringLiteral("the executable path %1 is not absolute").arg(m_executable);
    const QFileInfo folder(QFileInfo(filePath()).path());
    if (folder.exists() && !folder.isDir())
        return QStringLiteral("%1 is not a folder").arg(folder.filePath());
    if (!QDir().mkpath(folder.filePath()))
        return QStringLiteral("cannot create the folder %1").arg(folder.filePath());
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
