#include "Platform/Workspace/DesktopEntries.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QFile>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <functional>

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
    QString program;
    bool isClientOrDaemon = false;
    bool isTerminalEmulator = false;
    bool hidden = false;
    bool noDisplay = false;
};

// The file name of the program an Exec line runs: its first word (quotes kept together), past an "env"
// and the variables it sets. Field codes and arguments do not matter here.
QString programOf(const QString& exec)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inWord = true;
        } else if (c == QLatin1Char('\\') && quoted && i + 1 < exec.size()) {
            word += exec.at(++i);
        } else if (c.isSpace() && !quoted) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    qsizetype at = 0;
    if (at < words.size() &&
        (words.at(at) == QLatin1String("env") || words.at(at).endsWith(QLatin1String("/env")))) {
        ++at;
        while (at < words.size() &&
               (words.at(at).contains(QLatin1Char('=')) || words.at(at).startsWith(QLatin1Char('-'))))
            ++at;
    }
    if (at >= words.size())
        return {};
    const QString& program = words.at(at);
    return program.mid(program.lastIndexOf(QLatin1Char('/')) + 1);
}

// Whether an Exec line starts a client of a program already running (emacsclient, footclient) or its
// server: such an entry shares the program's window class but never opens a window of its own kind.
bool runsClientOrDaemon(const QString& exec)
{
    static const QRegularExpression pattern(
        QStringLiteral("(^|[\\s/\"])[\\w.-]*client(\\s|\"|$)|\\s--(server|daemon|bg-daemon|fg-daemon)\\b"));
    return pattern.match(exec).hasMatch();
}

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
        else if (key == "Exec") {
            parsed.program = programOf(value);
            parsed.isClientOrDaemon = runsClientOrDaemon(value);
        } else if (key == "Categories")
            parsed.isTerminalEmulator =
                value.split(QLatin1Char(';')).contains(QLatin1String("TerminalEmulator"));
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
            entries.append({{id, parsed->name, parsed->isTerminalEmulator},
                            parsed->startupWMClass,
                            parsed->icon,
                            parsed->program,
                            inMenu,
                            parsed->isClientOrDaemon});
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

std::optional<DesktopEntries::Indexed>
DesktopEntries::lookUp(const std::function<std::optional<Indexed>()>& find)
{
    if (!m_scannedAt.isValid())
        rescan();
    if (std::optional<Indexed> found = find())
        return found;
    if (m_scannedAt.secsTo(QDateTime::currentDateTimeUtc()) < rescanAfterSeconds)
        return std::nullopt;
    rescan();
    return find();
}

std::optional<DesktopEntries::Indexed> DesktopEntries::indexedForID(const QString& id) const
{
    // The exact id first: two files whose ids differ by case alone are two applications.
    for (const Indexed& indexed : m_entries) {
        if (indexed.entry.id == id)
            return indexed;
    }
    for (const Indexed& indexed : m_entries) {
        if (indexed.entry.id.compare(id, Qt::CaseInsensitive) == 0)
            return indexed;
    }
    return std::nullopt;
}

std::optional<DesktopEntries::Entry> DesktopEntries::entryForWindow(const WindowMarks& marks)
{
    if (marks.isEmpty())
        return std::nullopt;
    QStringList ids;
    for (QString id : marks.applicationIds) {
        // KDE's property may carry the file name rather than the id.
        if (id.endsWith(QLatin1String(".desktop")))
            id.chop(8);
        if (!id.isEmpty())
            ids.append(id);
    }
    QStringList names;
    for (const QString& name : {marks.windowClass, marks.instance}) {
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    const auto lastPart = [](const QString& id) { return id.mid(id.lastIndexOf(QLatin1Char('.')) + 1); };
    // Where several entries share a window class, the one whose Exec runs the window's program (the
    // class or instance, which X11 programs set to their executable's name) names it; a client or daemon
    // entry only when no other entry matches by any step (a program that is itself called a client).
    const auto runsWindowProgram = [&](const Indexed& indexed) {
        return std::any_of(names.begin(), names.end(), [&](const QString& name) {
            return !indexed.program.isEmpty() && indexed.program.compare(name, Qt::CaseInsensitive) == 0;
        });
    };
    const auto firstMatch = [&](const std::function<bool(const Indexed&, const QString&)>& matches,
                                bool clients) -> std::optional<Indexed> {
        for (const QString& name : std::as_const(names)) {
            const Indexed* best = nullptr;
            for (const Indexed& indexed : std::as_const(m_entries)) {
                if (indexed.isClientOrDaemon != clients || !matches(indexed, name))
                    continue;
                if (runsWindowProgram(indexed))
                    return indexed;
                best = best ? best : &indexed;
            }
            if (best)
                return *best;
        }
        return std::nullopt;
    };
    const auto find = [&]() -> std::optional<Indexed> {
        for (const QString& id : std::as_const(ids)) {
            if (std::optional<Indexed> indexed = indexedForID(id))
                return indexed;
        }
        const std::function<bool(const Indexed&, const QString&)> steps[] = {
            [](const Indexed& indexed, const QString& name) { return indexed.startupWMClass == name; },
            [](const Indexed& indexed, const QString& name) {
                return !indexed.startupWMClass.isEmpty() &&
                       indexed.startupWMClass.compare(name, Qt::CaseInsensitive) == 0;
            },
            [](const Indexed& indexed, const QString& name) {
                return indexed.entry.id.compare(name, Qt::CaseInsensitive) == 0;
            },
            [&](const Indexed& indexed, const QString& name) {
                return lastPart(indexed.entry.id).compare(name, Qt::CaseInsensitive) == 0;
            },
            [](const Indexed& indexed, const QString& name) {
                return !indexed.program.isEmpty() && indexed.program.compare(name, Qt::CaseInsensitive) == 0;
            },
        };
        for (const bool clients : {false, true}) {
            for (const auto& step : steps) {
                if (std::optional<Indexed> indexed = firstMatch(step, clients))
                    return indexed;
            }
        }
        return std::nullopt;
    };
    const std::optional<Indexed> found = lookUp(find);
    if (!found)
        return std::nullopt;
    return found->entry;
}

std::optional<DesktopEntries::Entry> DesktopEntries::entryForWindowClass(const QString& windowClass,
                                                                         const QString& instance)
{
    return entryForWindow({{}, windowClass, instance});
}

std::optional<DesktopEntries::Entry> DesktopEntries::entryForID(const QString& id)
{
    if (id.isEmpty())
        return std::nullopt;
    const std::optional<Indexed> found = lookUp([&] { return indexedForID(id); });
    if (!found)
        return std::nullopt;
    return found->entry;
}

QString DesktopEntries::iconForID(const QString& id)
{
    if (id.isEmpty())
        return {};
    const std::optional<Indexed> found = lookUp([&] { return indexedForID(id); });
    return found ? found->icon : QString();
}

} // namespace Platform
