/*
 * Runs an external desktop program inside its own set of folders on a given session bus, and looks
 * into the database of a PellorinProcess to see what was kept of a copy. The constructor only
 * prepares the process; start() launches it, output() gathers its text, and stop(), which the
 * destructor also calls, ends its whole process group. The free functions open the database file
 * with SQLite on a short-lived connection per call, beside whatever the program has open. Rows
 * read by storedRepresentations() go to storedCopyFaults(), which turns them into one readable
 * line of faults.
 */
#include "RealApplication.h"

#include "PellorinProcess.h"
#include "TestSupport/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sqlite3.h>

#include <csignal>
#include <unistd.h>

namespace PellorinTest {

RealApplication::RealApplication(const QString& program, const QStringList& arguments,
                                 const QString& busAddress, const QString& platform)
{
    const QString root = m_root.path();
    for (const char* folder : {"home", "config", "data", "cache", "state", "runtime", "files"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(folder));
    // The XDG rules want the runtime folder open to its owner alone (mode 0700), and mkpath leaves
    // the mode to the umask.
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Starting from the test's own environment keeps PATH, DISPLAY and the like; the inserts below
    // replace just what must not leak in from the user's session.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
    // libwayland looks up a relative WAYLAND_DISPLAY in this folder, so the compositor's socket
    // must be reachable from here or be named by an absolute path.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    // No accessibility bus to look for, and GLib settings that need no dconf service on the bus.
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GTK_A11Y"), QStringLiteral("none"));
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // LC_ALL would override the LANG set above.
    environment.remove(QStringLiteral("LC_ALL"));
    // Whatever is not exactly "wayland" runs as an X11 client, for GTK and Qt alike.
    const bool wayland = platform == QStringLiteral("wayland");
    environment.insert(QStringLiteral("GDK_BACKEND"),
                       wayland ? QStringLiteral("wayland") : QStringLiteral("x11"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       wayland ? QStringLiteral("wayland") : QStringLiteral("xcb"));
    m_process.setProcessEnvironment(environment);
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.setWorkingDirectory(folder());
    // Error output joins standard output, so output() sees both in one stream.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own: the program and whatever it starts (a terminal's shell) end together.
    m_process.setChildProcessModifier([] { ::setsid(); });
}

RealApplication::~RealApplication()
{
    stop();
}

bool RealApplication::isInstalled(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// True means the program was launched, not that its window or clipboard is ready. A missing
// program gives false.
bool RealApplication::start()
{
    m_process.start();
    return m_process.waitForStarted(10000);
}

void RealApplication::stop()
{
    // A finished process has the id 0, and kill(-0) would signal the test's own process group.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Read before any waiting, as the id is gone once the process ends. The setsid() call made the
    // child a group leader, so its process id is also the group's id.
    const auto group = static_cast<pid_t>(m_process.processId());
    ::kill(-group, SIGTERM);
    // Three seconds to end politely, then the kill that cannot be ignored; a stubborn program
    // costs at most about six seconds.
    if (!m_process.waitForFinished(3000)) {
        ::kill(-group, SIGKILL);
        m_process.waitForFinished(3000);
    }
    // What is left of the group (a terminal's command) is not waited for, but goes too.
    ::kill(-group, SIGKILL);
}

// readAll() empties the process's buffer, so the text is collected here and each call returns
// everything since the start. New text arrives only while the event loop or a waitFor call runs.
QByteArray RealApplication::output()
{
    m_output += m_process.readAll();
    return m_output;
}

// An unreadable file and an empty one both give an empty array.
QByteArray fileContents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Takes the newest item not marked deleted whose preview text matches exactly, with its
// representations in their stored order. No such item and a database that cannot be opened both
// give an empty list.
QList<StoredRepresentation> storedRepresentations(const PellorinProcess& app, const QString& previewText)
{
    QList<StoredRepresentation> representations;
    sqlite3* db = nullptr;
    const QByteArray uri = "file:" + app.databasePath().toUtf8() + "?mode=ro";
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        // SQLite can hand back a connection even when opening fails, so it is closed here too;
        // closing null does nothing.
        sqlite3_close(db);
        return representations;
    }
    // The running program may hold a lock, so a busy database is retried for up to two seconds.
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* statement = nullptr;
    const char* sql =
        "SELECT r.type, r.inlineData, r.blobHash FROM clip_representation r "
        "WHERE r.itemID = (SELECT id FROM clip_item WHERE deletedAt IS NULL AND previewText = ?1 "
        "ORDER BY rowid DESC LIMIT 1) ORDER BY r.sortIndex";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        const QByteArray text = previewText.toUtf8();
        sqlite3_bind_text(statement, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            StoredRepresentation representation;
            representation.type =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            if (sqlite3_column_type(statement, 1) != SQLITE_NULL) {
                representation.data = QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, 1)),
                                                 sqlite3_column_bytes(statement, 1));
            } else if (const auto* hash = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2))) {
                // Content not held inline lies in a file named by its hash, in a folder named by
                // the first two characters: "3fa9" is read from Blobs/3f/3fa9.
                const QString name = QString::fromLatin1(hash);
                representation.data = fileContents(app.dataDirectory() + QStringLiteral("/Blobs/") +
                                                   name.left(2) + QLatin1Char('/') + name);
            }
            representations << representation;
        }
    }
    // The statement goes first, because sqlite3_close() refuses to close a connection that still
    // has one.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return representations;
}

bool addIgnoreRule(const PellorinProcess& app, const QString& bundleID, const QString& appName)
{
    sqlite3* db = nullptr;
    // Without the create flag, a missing database is a failure instead of a new empty file.
    if (sqlite3_open_v2(app.databasePath().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    bool added = false;
    // A row that conflicts on a unique key is replaced. The time is UTC with milliseconds, seconds
    // reading like 07.250.
    const char* sql = "INSERT OR REPLACE INTO app_rule (bundleID, appName, action, modifiedAt) "
                      "VALUES (?1, ?2, 'ignore', strftime('%Y-%m-%d %H:%M:%f', 'now'))";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        const QByteArray id = bundleID.toUtf8();
        const QByteArray name = appName.toUtf8();
        sqlite3_bind_text(statement, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        // An INSERT yields no rows, so success is SQLITE_DONE; a lock outlasting the timeout
        // leaves this false.
        added = sqlite3_step(statement) == SQLITE_DONE;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return added;
}

bool isBookkeepingOrPrivateType(const QString& type)
{
    // Written out here rather than taken from the program: the test says what a copy's content is not.
    static const QStringList bookkeeping{QStringLiteral("TARGETS"),
                                         QStringLiteral("MULTIPLE"),
                                         QStringLiteral("TIMESTAMP"),
                                         QStringLiteral("SAVE_TARGETS"),
                                         QStringLiteral("DELETE"),
                                         QStringLiteral("INSERT_SELECTION"),
                                         QStringLiteral("INSERT_PROPERTY"),
                                         QStringLiteral("LENGTH"),
                                         QStringLiteral("LIST_LENGTH"),
                                         QStringLiteral("HOSTNAME"),
                                         QStringLiteral("HOST_NAME"),
                                         QStringLiteral("IP_ADDRESS"),
                                         QStringLiteral("USER"),
                                         QStringLiteral("CLASS"),
                                         QStringLiteral("NAME"),
                                         QStringLiteral("CLIENT_WINDOW"),
                                         QStringLiteral("OWNER_OS"),
                                         QStringLiteral("PROCESS"),
                                         QStringLiteral("TASK"),
                                         QStringLiteral("FILE_NAME"),
                                         QStringLiteral("CHARACTER_POSITION"),
                                         QStringLiteral("LINE_NUMBER"),
                                         QStringLiteral("COLUMN_NUMBER"),
                                         QStringLiteral("SPAN"),
                                         QStringLiteral("GTK_TEXT_BUFFER_CONTENTS"),
                                         QStringLiteral("application/x-gtk-text-buffer-rich-text"),
                                         QStringLiteral("text/x-moz-url-priv")};
    // Case is ignored throughout: "targets" and "Application/X-Qt-Image" match, "text/plain" does
    // not.
    return bookkeeping.contains(type, Qt::CaseInsensitive) ||
           type.startsWith(QStringLiteral("application/x-qt-"), Qt::CaseInsensitive) ||
           type.startsWith(QStringLiteral("application/x-gtk-"), Qt::CaseInsensitive);
}

// An empty result means the copy was stored as expected. An empty list yields "no plain text among
// 0 representations".
QString storedCopyFaults(const QList<StoredRepresentation>& representations, const QByteArray& text)
{
    QStringList faults;
    bool plainText = false;
    for (const StoredRepresentation& representation : representations) {
        if (isBookkeepingOrPrivateType(representation.type)) {
            faults << QStringLiteral("%1 stored (%2 bytes)")
                          .arg(representation.type)
                          .arg(representation.data.size());
        } else if (representation.type == QStringLiteral("public.utf8-plain-text")) {
            // Set before the comparison, so wrong text is reported as differing and not as missing
            // too.
            plainText = true;
            if (representation.data != text)
                faults << QStringLiteral("the plain text differs: %1")
                              .arg(QString::fromStdString(describeBytes(representation.data)));
        }
    }
    if (!plainText)
        faults << QStringLiteral("no plain text among %1 representations").arg(representations.size());
    return faults.join(QStringLiteral("; "));
}

std::string describeBytes(const QByteArray& bytes)
{
    // The inner call gets 80 bytes, below the limit, so it recurses just once: 201 bytes become
    // "201 bytes starting " and the first 80.
    if (bytes.size() > 200)
        return std::to_string(bytes.size()) + " bytes starting " + describeBytes(bytes.left(80));
    // Bytes outside letters, digits and the listed signs are escaped, a line break as %0A, which
    // keeps binary data printable in a test message.
    return QString::fromLatin1(bytes.toPercentEncoding(" :/.-_,")).toStdString();
}

} // namespace PellorinTest
