#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace Velmor {

// The log's file on disk: appended to line by line (opened for appending only, never truncated, created
// 0600 in a 0700 folder), rotated to "<base>.old.log" when it has grown past the size limit or is older
// than the age limit. Used from one thread at a time (the log's queue); never throws.
class LogFile {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr qint64 maxBytes = 2'000'000;
    static constexpr std::chrono::seconds maxAge{7 * 24 * 60 * 60};

    // The file is <directory>/<baseName>.log. The clock stands in for the current time (tests).
    LogFile(QString directory, QString baseName, Clock clock = {});

    const QString& directory() const { return m_directory; }
    QString path() const;
    QString oldPath() const;

    // Rotates when due, then appends the bytes; recreates a folder that has disappeared. Answers 0 or the
    // errno of the failure (the bytes are then lost).
    int append(const QByteArray& bytes);

    // Moves the file to the old name (replacing it) when it is too big or too old. Answers whether it did.
    bool rotateIfNeeded();

    // When the file came to be: its birth time where the file system keeps one, else the timestamp that
    // starts its first line; absent when neither can be read.
    static std::optional<std::chrono::system_clock::time_point> creationTime(const QString& path);
    // The time of a log line's leading "YYYY-MM-DDTHH:MM:SS.mmmZ".
    static std::optional<std::chrono::system_clock::time_point> lineTime(const QByteArray& line);

    // The last `lines` lines of at most the last `window` bytes of the file (the partial first line of the
    // window dropped), invalid UTF-8 replaced by U+FFFD; absent when the file can't be read or is empty.
    static std::optional<QString> tail(const QString& path, int lines, quint64 window);

    // Creates the folder and its missing parents with mode 0700. Answers whether it exists afterwards.
    static bool makeFolder(const QString& path);

private:
    std::chrono::system_clock::time_point now() const;

    QString m_directory;
    QString m_baseName;
    Clock m_clock;
};

} // namespace Velmor
