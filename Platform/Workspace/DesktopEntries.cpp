#include "Platform/Workspace/DesktopEntries.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace Platform {

namespace {

// How often a missed class may trigger a new scan (an application installed while we run).
constexpr qint64 rescanAfterSeconds = 30;

// A desktop file is a few kilobytes; anything much larger is not one, and is not read whole.
constexpr qint64 maximumFileSize = 1024 * 1024;

struct Parsed {
    QString name;
    QString startupWMClass;
    QString icon;
    QString type;
    bool hidden = false;
    bool noDisplay = false;
};

// Reads the keys we need from the [Desktop Entry] group; other groups (actions) are skipped.
std::optional<Parsed> parse(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumFileSize)
        return std::nullopt;
    // The size may change between the look and the read: the read itself is bounded too.
    const QByteArray contents = file.read(maximumFileSize + 1);
    if (contents.size() > maximumFileSize)
        return std::nullopt;
    Parsed parsed;
    bool inEntry = false;
    bool hasEntry = false;
    for (const QByteArray& raw : contents.split('\n')) {
        const QByteArray line = raw.trimmed();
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
        else if (key == "Type")
            parsed.type = value;
        else if (key == "Hidden")
            parsed.hidden = value == QLatin1String("true");
        else if (key == "NoDisplay")
            parsed.noDisplay = value == QLatin1String("true");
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

QList<DesktopEntries::Indexed> DesktopEntries::scan() const
{
    QList<Indexed> entries;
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
            const bool inMenu = !parsed->noDisplay && parsed->type == QLatin1String("Application");
            entries.append({{id, parsed->name}, parsed->startupWMClass, parsed->icon, inMenu});
        }
    }
    return entries;
}

void DesktopEntries::rescan()
{
    m_scannedAt = QDateTime::currentDateTimeUtc();
    m_entries = scan();
}

QList<DesktopEntries::Entry> DesktopEntries::menuEntries() const
{
    QList<Entry> result;
    for (const Indexed& indexed : scan()) {
        if (!indexed.inMenu)
            continue;
        Entry entry = indexed.entry;
        if (entry.name.isEmpty())
            entry.name = entry.id;
        result.append(entry);
    }
    std::stable_sort(result.begin(), result.end(), [](const Entry& a, const Entry& b) {
        const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a.id < b.id;
    });
    return result;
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
