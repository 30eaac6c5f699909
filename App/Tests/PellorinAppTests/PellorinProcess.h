#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace PellorinTest {

// The real pellorin binary, started with XDG folders of its own, looked at from outside: its log file,
// its settings file and its database (read with SQL, read-only).
class PellorinProcess {
public:
    PellorinProcess();
    ~PellorinProcess();

    QString root() const { return m_root.path(); }
    QString dataDirectory() const { return root() + QStringLiteral("/data/Pellorin"); }
    QString databasePath() const { return dataDirectory() + QStringLiteral("/Pellorin.sqlite"); }
    QString logPath() const { return root() + QStringLiteral("/state/Pellorin/pellorin.log"); }
    QString settingsPath() const { return root() + QStringLiteral("/config/Pellorin/Pellorin.conf"); }
    QString applicationsDirectory() const { return root() + QStringLiteral("/data/applications"); }

    // The environment the program runs in: this object's XDG folders and home, the test's display.
    QProcessEnvironment environment();
    // Starts the binary and waits for its start line in the log. Extra arguments go to the program.
    bool start(const QStringList& arguments = {});
    // The address-space limit (ulimit -v) the program gets from its next start on; 0: none.
    void setAddressSpaceLimit(quint64 bytes) { m_addressSpaceLimit = bytes; }
    // Sends the signal and waits for the process to end; answers whether it ended in time.
    bool stop(int signalNumber, int timeoutMs = 15000);
    QProcess& process() { return *m_process; }
    QByteArray standardError() const { return m_stderr; }

    QString log() const;
    bool waitForLog(const QString& text, int timeoutMs = 10000) const;

    // Rows of a query on the database, each column as text; empty when the database can't be read.
    QList<QStringList> query(const QString& sql) const;
    // Live items' preview texts, oldest insertion first.
    QStringList storedTexts() const;

    static QString binaryPath();
    // The line the program logs once it has started, as this build writes it (with the commit in a build
    // from a git checkout, without in one from a source archive).
    static QString startLine();

private:
    QTemporaryDir m_root;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_stderr;
    quint64 m_addressSpaceLimit = 0;
};

// Copies the text to the CLIPBOARD selection with xclip (which stays behind as the owner). With
// `confirm`, returns only once the copy is the clipboard's content, so that copies keep their order.
bool copyWithXclip(const QByteArray& text, const QString& target = QStringLiteral("UTF8_STRING"),
                   bool confirm = true);

// Opens the history panel with its default shortcut and answers once the panel holds the keyboard, so the
// next key reaches it. The program grabs the shortcut a moment after its start line, so a press that came
// too early is repeated; the panel takes the keyboard a moment after its window is shown, and a key sent
// in between would go to the window in front.
bool openPanelWithShortcut();

// A tray host (trayer) for as long as it lives.
class TrayHost {
public:
    TrayHost();
    ~TrayHost();
    bool isRunning() const;

private:
    QProcess m_process;
};

} // namespace PellorinTest
