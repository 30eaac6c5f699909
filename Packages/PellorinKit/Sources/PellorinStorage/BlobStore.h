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

    // Writes the bytes unless something already exists at the digest's path. Folders are created 0700,
    // the file 0600. Throws FileError (folder, write, disk full); a failed write leaves no file under
    // the digest's name.
    void write(const QByteArray& data, const QString& hash) const;
    // The file's bytes, or absent when it cannot be read whole.
    std::optional<QByteArray> read(const QString& hash) const;
    bool exists(const QString& hash) const;
    // Removes the file; answers whether it is gone now. Never throws.
    bool remove(const QString& hash) const;

    bool operator==(const BlobStore&) const = default;
};

} // namespace Pellorin
