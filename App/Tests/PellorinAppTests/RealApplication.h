#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace PellorinTest {

class PellorinProcess;

// A desktop program from the distribution (an editor, a terminal) run as a test's fixture, as a user would
// run it: on the test's display, but with a home and XDG folders of its own, the test's private session bus
// (so no bus is started on demand and no other instance answers), no accessibility bus and its settings in
// memory. It runs in a process group of its own, which is ended with the object, also when the test fails.
class RealApplication {
public:
    // `busAddress`: the session bus it joins; `platform`: "x11" or "wayland", for the toolkits' own choice.
    RealApplication(const QString& program, const QStringList& arguments, const QString& busAddress,
                    const QString& platform);
    ~RealApplication();
    RealApplication(const RealApplication&) = delete;
    RealApplication& operator=(const RealApplication&) = delete;

    bool start();
    void stop();
    qint64 processId() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // A folder of the program's own for the files it opens and writes.
    QString folder() const { return m_root.path() + QStringLiteral("/files"); }
    // What the program wrote on its standard output and error, for a failure message.
    QByteArray output();
    // Whether the program is on the PATH: the tests need its Debian package (scripts/debian-packages.txt).
    static bool isInstalled(const QString& program);

private:
    QTemporaryDir m_root;
    QProcess m_process;
    QByteArray m_output;
};

// A file's bytes, or an empty array when it cannot be read.
QByteArray fileContents(const QString& path);

// One stored representation of a live item: its type and its bytes (inline or from its payload file).
struct StoredRepresentation {
    QString type;
    QByteArray data;
};
// The representations of the newest live item whose preview text is `previewText`; empty when none is.
QList<StoredRepresentation> storedRepresentations(const PellorinProcess& app, const QString& previewText);

// Adds an "ignore" rule for the application id to the stopped program's database, as the excluded
// applications picker stores it. Answers whether the row went in.
bool addIgnoreRule(const PellorinProcess& app, const QString& bundleID, const QString& appName);

// The types a copy may carry that are the source's bookkeeping or private to its process, never content: X
// selection targets that describe the owner or the transfer, and toolkits' in-process formats.
bool isBookkeepingOrPrivateType(const QString& type);

// What is wrong with a stored copy of the text: a bookkeeping or private type among its representations, a
// plain text that differs from the text, or none at all. Empty when nothing is.
QString storedCopyFaults(const QList<StoredRepresentation>& representations, const QByteArray& text);

// The bytes in a failure message: percent-encoded, and cut short when long.
std::string describeBytes(const QByteArray& bytes);

} // namespace PellorinTest
