#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace Pellorin {

// The desktop's thumbnailers: the programs that the entries in <data dir>/thumbnailers/*.thumbnailer name
// for MIME types (a PDF's first page, a video's frame, an office document's picture). The entry for the
// file's type is run as a program of its own, never through a shell, with its arguments filled in; it
// writes a picture into a private folder, which is read back bounded and made into our thumbnail. A
// program that fails or writes no picture gives nothing.
//
// A thumbnailer reads a file the user merely copied, so it runs boxed in. Under bubblewrap (when it is
// installed and works here) it sees the system's programs and libraries read-only, the input file
// read-only, the output folder, and a private /tmp of its own; not the rest of the home folder, not the
// network, not the other processes, and it gets a clean environment. Without bubblewrap it gets the clean
// environment and limits on processor time, address space and file size alone. Either way it gets no
// more than its time, and every process it starts (in the background, in a session of its own) ends with
// it, when the time is up or the program quits. Slow: call it from background work.
class DesktopThumbnailer {
public:
    struct Options {
        // Folders holding the *.thumbnailer entries, the first one's entry winning for a type.
        QStringList folders;
        std::chrono::milliseconds timeLimit{10000};
        // A picture larger than this is not read.
        qint64 outputSizeLimit = 16 * 1024 * 1024;
        // The size the thumbnailer is asked for (%s), in pixels: the largest a card shows.
        int requestedSize = 720;
        // Whether to box it in with bubblewrap when that is installed and works (tests of the limits that
        // hold without it turn it off).
        bool useBubblewrap = true;
        // Processor time, address space and the size of each file it writes.
        std::chrono::seconds cpuLimit{10};
        qint64 addressSpaceLimit = qint64(1) << 30;
    };

    struct Entry {
        QString path;
        QString tryExec;
        QString exec;
        QStringList mimeTypes;
    };

    explicit DesktopThumbnailer(Options options);

    // The entries of $XDG_DATA_HOME and $XDG_DATA_DIRS, as the desktop finds them.
    static const DesktopThumbnailer& system();
    static QStringList systemFolders();

    // A PNG thumbnail of the file whose longer side is at most `maxPixelSize`; nothing when no entry
    // matches its type, or the thumbnailer fails, hangs or writes something that is no picture.
    std::optional<QByteArray> thumbnailPNG(const QString& realPath, int maxPixelSize) const;

    // The entry that serves the MIME type (or one of its aliases), whose program is installed.
    std::optional<Entry> entryFor(const QString& mimeType) const;

    // An entry's text, bounded by the caller; nothing when it has no [Thumbnailer Entry] with Exec.
    static std::optional<Entry> parseEntry(const QByteArray& contents);
    // The Exec line split into arguments as desktop entries quote them, with %i, %u, %o, %s and %% filled
    // in; nothing for a line that does not split (an open quote) or names no program.
    static std::optional<QStringList> arguments(const QString& exec, const QString& input,
                                                const QString& output, int size);

    // The quit: kills the thumbnailers running, with all they started, and runs none from now on.
    static void stopAll();
    // For tests that go on after a quit was tried: thumbnailers run again.
    static void allowAgainAfterStop();
    // Whether bubblewrap is installed and can set up a box here (asked once).
    static bool bubblewrapWorks();
    // The command line that runs the program boxed in: bubblewrap's, with the program and its arguments
    // at the end. `input` is bound read-only, `outputFolder` writable.
    static QStringList boxedCommand(const QStringList& command, const QString& input,
                                    const QString& outputFolder);

private:
    Options m_options;
    QList<Entry> m_entries;
};

} // namespace Pellorin
