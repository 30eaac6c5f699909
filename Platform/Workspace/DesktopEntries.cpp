#include "Platform/Workspace/DesktopEntries.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QStandardPaths>

namespace Platform {

namespace {

// How often a missed class may trigger a new scan (an application installed while we run).
constexpr qint64 rescanAfterSeconds = 30;

struct Parsed {
    QString name;
    QString startupWMClass;
    QString icon;
    bool hidden = false;
};

// Reads the keys we need from the [Desktop Entry] group; other groups (actions) are skipped.
std::optional<Parsed> parse(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > 1024 * 1024)
        return std::nullopt;
    Parsed parsed;
    bool inEntry = false;
    bool hasEntry = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
            hasEntry = hasEntry || inEntry;
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QString value = QString::fromUtf8(line.mid(equals + 1).trimmed());
        if (key == "Name")
            parsed.name = value;
        else if (key == "StartupWMClass")
            parsed.startupWMClass = value;
        else if (key == "Icon")
            parsed.icon = value;
        else if (key == "Hidden")
            parsed.hidden = value == QLatin1String("true");
    }
    if (!hasEntry)
        return std::nullopt;
    return parsed;
}

} // namespace

DesktopEntries::DesktopEntries(QStringList applicationDirs)
    : m_dirs(std::move(applicationDirs))
{
    if (m_dirs.isEmpty()) {
        for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
            m_dirs.append(dir + QStringLiteral("/applications"));
    }
}

void DesktopEntries::rescan()
{
    m_entries.clear();
    m_scannedAt = QDateTime::currentDateTimeUtc();
    QSet<QString> seen; // an id in a more important folder hides the same id further down
    for (const QString& dir : m_dirs) {
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QString id = path.mid(dir.size() + 1);
            id.chop(8); // ".desktop"
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id))
                continue;
            seen.insert(id);
            const std::optional<Parsed> parsed = parse(path);
            if (!parsed || parsed->hidden)
                continue;
            m_entries.append({{id, parsed->name}, parsed->startupWMClass, parsed->icon});
        }
    }
}

std::optional<DesktopEntries::Entry> DesktopEntries::entryForWindowClass(const QString& windowClass,
                                                                         const QString& instance)
{
    if (windowClass.isEmpty() && instance.isEmpty())
        return std::nullopt;
    const auto find = [&]() -> std::optional<Entry> {
        for (const QString& key : {windowClass, instance}) {
            if (key.isEmpty())
                continue;
            for (const Indexed& indexed : m_entries) {
                if (indexed.startupWMClass == key)
                    return indexed.entry;
            }
        }
        for (const QString& key : {windowClass, instance}) {
            if (key.isEmpty())
                continue;
            for (const Indexed& indexed : m_entries) {
                if (indexed.entry.id.compare(key, Qt::CaseInsensitive) == 0)
                    return indexed.entry;
            }
        }
        return std::nullopt;
    };
    if (!m_scannedAt.isValid())
        rescan();
    if (std::optional<Entry> entry = find())
        return entry;
    if (m_scannedAt.secsTo(QDateTime::currentDateTimeUtc()) < rescanAfterSeconds)
        return std::nullopt;
    rescan();
    return find();
}

QString DesktopEntries::iconForID(const QString& id)
{
    if (id.isEmpty())
        return {};
    const auto find = [&]() -> std::optional<QString> {
        for (const Indexed& indexed : m_entries) {
            if (indexed.entry.id == id)
                return indexed.icon;
        }
        return std::nullopt;
    };
    if (!m_scannedAt.isValid())
        rescan();
    if (std::optional<QString> icon = find())
        return *icon;
    if (m_scannedAt.secsTo(QDateTime::currentDateTimeUtc()) < rescanAfterSeconds)
        return {};
    rescan();
    return find().value_or(QString());
}

} // namespace Platform
