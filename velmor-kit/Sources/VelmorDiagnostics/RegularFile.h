#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Velmor::RegularFile {

// The whole content of a regular file of at most `limit` bytes. A FIFO, device, socket, directory or a
// symbolic link at the last path component answers nothing without blocking, and so does a file that
// is (or grows) larger than the limit while it is read. `openError`, when given, receives the errno of
// an open that failed (ENOENT: there is no such file), else 0.
std::optional<QByteArray> read(const QString& path, qint64 limit, int* openError = nullptr);

// Whether the path names a regular file itself (not through a symbolic link) and its size.
std::optional<qint64> size(const QString& path);

} // namespace Velmor::RegularFile
