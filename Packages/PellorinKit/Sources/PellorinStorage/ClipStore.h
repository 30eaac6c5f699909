#pragma once

#include "PellorinStorage/BlobStore.h"
#include "PellorinStorage/Database/Database.h"
#include "PellorinStorage/TiffHashCache.h"

#include <QString>

#include <memory>

namespace Pellorin {

// The persistent history: one SQLite database and a folder of payload files beside it. Shared by all
// its users and safe to call from any thread. Every operation is synchronous: it returns when its
// work has committed (or its read has finished), and throws the database layer's or the file
// system's error unchanged. Each mutation is one write transaction.
class ClipStore {
public:
    // Payloads up to this many bytes live in their representation's row; larger ones in payload files.
    static constexpr qint64 inlineLimit = 65536;

    struct Statistics {
        qint64 itemCount = 0;  // live items
        qint64 totalBytes = 0; // sum of their byteSize
        bool operator==(const Statistics&) const = default;
    };

    // The store in `directory` ("Pellorin.sqlite" and "Blobs" inside it), creating the folder (0700)
    // and the database (0600) when missing. Throws; on failure nothing on disk is overwritten.
    static std::shared_ptr<ClipStore> open(const QString& directory, const QString& deviceID);
    // The fallback: an in-memory database; payload files in a fresh "pellorin-<UUID>" temporary folder.
    static std::shared_ptr<ClipStore> inMemory(const QString& deviceID);
    // Runs the schema migrations on `writer`; throws when one fails (no store is made then).
    ClipStore(std::shared_ptr<Database> writer, const QString& blobDirectory, const QString& deviceID);

    // The database-layer configuration of both factories: every connection gets
    // "PRAGMA secure_delete = ON" and the SQL function pellorin_lower.
    static Database::Configuration configuration();

    Statistics statistics() const;

    Database& writer() const { return *m_writer; }
    const BlobStore& blobs() const { return m_blobs; }
    const QString& deviceID() const { return m_deviceID; }
    TiffHashCache& tiffHashCache() const { return m_tiffHashCache; }

private:
    std::shared_ptr<Database> m_writer;
    BlobStore m_blobs;
    QString m_deviceID;
    mutable TiffHashCache m_tiffHashCache;
};

} // namespace Pellorin
