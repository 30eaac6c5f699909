#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Pellorin {

// The folder of payload files: the payload with digest H lies at <directory>/<first two of H>/H, so
// equal payloads share one file. Files are only ever created whole (written aside, then renamed) and
// removed whole, never changed in place.
struct BlobStore {
    QString directory;

    // A digest as the store writes it: exactly 64 lowercase hexadecimal characters.
    static bool isValidDigest(const QString& hash);
    // The file of a digest; absent (with a log line) for a name that is not a digest, so nothing read
    // from the database can reach outside the folder.
    std::optional<QString> path(const QString& hash) const;

    // Writes the bytes unless the digest's file already exists; answers whether this call created it.
    // Folders are created 0700 and never followed through a symbolic link; the file is 0600, and a link
    // planted at its name is replaced, never written through. Throws FileError (folder, write, disk
    // full); a failed write leaves no file under the digest's name.
    bool write(const QByteArray& data, const QString& hash) const;
    // The file's bytes, or absent when it cannot be read whole. A symbolic link at the name is not
    // followed, and nothing larger than the largest payload the store takes is read.
    std::optional<QByteArray> read(const QString& hash) const;
    // Whether a regular file is at the digest's path.
    bool exists(const QString& hash) const;
    // Removes the file; answers whether it is gone now. Never throws.
    bool remove(const QString& hash) const;

    bool operator==(const BlobStore&) const = default;
};

} // namespace Pellorin
