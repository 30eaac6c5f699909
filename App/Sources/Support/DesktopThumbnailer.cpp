#include "Support/DesktopThumbnailer.h"

#include "PellorinCore/ThumbnailMaker.h"
#include "VelmorDiagnostics/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <unistd.h>

namespace Pellorin {

namespace {

// An entry is a few hundred bytes; a larger file is no thumbnailer entry.
constexpr qint64 entrySizeLimit = 64 * 1024;

} // namespace

DesktopThumbnailer::DesktopThumbnailer(Options options)
    : m_options(std::move(options))
{
    QStringList seen;
    for (const QString& folder : std::as_const(m_options.folders)) {
        const QDir dir(folder);
        const QStringList names =
            dir.entryList({QStringLiteral("*.thumbnailer")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString& name : names) {
            // A name in an earlier folder hides the same name in a later one, as with other desktop entries.
            if (seen.contains(name))
                continue;
            seen.append(name);
            const std::optional<QByteArray> contents =
                Velmor::RegularFile::read(dir.filePath(name), entrySizeLimit);
            if (!contents)
                continue;
            if (std::optional<Entry> entry = parseEntry(*contents)) {
                entry->path = dir.filePath(name);
                m_entries.append(*entry);
            }
        }
    }
}

QStringList DesktopThumbnailer::systemFolders()
{
    QStringList folders;
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders.append(data + QStringLiteral("/thumbnailers"));
    return folders;
}

const DesktopThumbnailer& DesktopThumbnailer::system()
{
    static const DesktopThumbnailer thumbnailer(Options{.folders = systemFolders()});
    return thumbnailer;
}

std::optional<DesktopThumbnailer::Entry> DesktopThumbnailer::parseEntry(const QByteArray& contents)
{
    Entry entry;
    bool inEntry = false;
    for (const QByteArray& raw : contents.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inEntry = line == "[Thumbnailer Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inEntry || line.startsWith('#') || equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QString value = QString::fromUtf8(line.mid(equals + 1).trimmed());
        if (key == "TryExec")
            entry.tryExec = value;
        else if (key == "Exec")
            entry.exec = value;
        else if (key == "MimeType")
            entry.mimeTypes = value.split(u';', Qt::SkipEmptyParts);
    }
    if (entry.exec.isEmpty() || entry.mimeTypes.isEmpty())
        return std::nullopt;
    return entry;
}

std::optional<QStringList> DesktopThumbnailer::arguments(const QString& exec, const QString& input,
                                                         const QString& output, int size)
{
    QStringList result;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype at = 0; at < exec.size(); ++at) {
        const QChar c = exec[at];
        if (quoted) {
            if (c == u'\\' && at + 1 < exec.size()) {
                current += exec[++at];
            } else if (c == u'"') {
                quoted = false;
            } else {
                current += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t') {
            if (inArgument)
                result.append(current);
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c == u'"') {
            quoted = true;
        } else if (c == u'%' && at + 1 < exec.size()) {
            // Each field code becomes part of one argument: a path with spaces stays one argument.
            const QChar code = exec[++at];
            if (code == u'i')
                current += input;
            else if (code == u'u')
                current += QString::fromUtf8(QUrl::fromLocalFile(input).toEncoded());
            else if (code == u'o')
                current += output;
            else if (code == u's')
                current += QString::number(size);
            else if (code == u'%')
                current += u'%';
        } else {
            current += c;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArgument)
        result.append(current);
    if (result.isEmpty() || result.first().isEmpty())
        return std::nullopt;
    return result;
}

std::optional<DesktopThumbnailer::Entry> DesktopThumbnailer::entryFor(const QString& mimeType) const
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(mimeType);
    QStringList names{mimeType};
    if (type.isValid())
        names += type.aliases();
    for (const Entry& entry : m_entries) {
        if (!std::any_of(names.cbegin(), names.cend(),
                         [&](const QString& name) { return entry.mimeTypes.contains(name); }))
            continue;
        const QString program = entry.tryExec.isEmpty() ? entry.exec.section(u' ', 0, 0) : entry.tryExec;
        const bool installed = QFileInfo(program).isAbsolute()
                                   ? QFileInfo(program).isExecutable()
                                   : !QStandardPaths::findExecutable(program).isEmpty();
        if (installed)
            return entry;
    }
    return std::nullopt;
}

std::optional<QByteArray> DesktopThumbnailer::thumbnailPNG(const QString& realPath, int maxPixelSize) const
{
    if (m_entries.isEmpty() || !QFileInfo(realPath).isFile())
        return std::nullopt;
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(realPath);
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    const std::optional<Entry> entry = entryFor(type.name());
    if (!entry)
        return std::nullopt;

    // A folder of our own (0700) for the picture, removed with all in it.
    const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/pellorin-thumbnail-XXXXXX"));
    if (!folder.isValid())
        return std::nullopt;
    const QString output = folder.filePath(QStringLiteral("thumbnail.png"));
    const std::optional<QStringList> argv = arguments(entry->exec, realPath, output, m_options.requestedSize);
    if (!argv)
        return std::nullopt;

    QProcess process;
    process.setProgram(argv->first());
    process.setArguments(argv->mid(1));
    process.setWorkingDirectory(folder.path());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // A group of its own, so that a thumbnailer that hangs is killed with whatever it started.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start();
    if (!process.waitForStarted(int(m_options.timeLimit.count())))
        return std::nullopt;
    const pid_t group = pid_t(process.processId());
    if (!process.waitForFinished(int(m_options.timeLimit.count()))) {
        ::kill(-group, SIGKILL);
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    const std::optional<QByteArray> picture = Velmor::RegularFile::read(output, m_options.outputSizeLimit);
    if (!picture)
        return std::nullopt;
    std::optional<ThumbnailMaker::Result> made = ThumbnailMaker::thumbnail(*picture, maxPixelSize);
    if (!made)
        return std::nullopt;
    return made->pngData;
}

} // namespace Pellorin
