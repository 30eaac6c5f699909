#pragma once

#include "PellorinStorage/BlobStore.h"
#include "PellorinStorage/Database/Database.h"
#include "PellorinStorage/Database/ValueObservation.h"
#include "PellorinStorage/TiffHashCache.h"
#include "PellorinCore/AppRule.h"
#include "PellorinCore/CapturedClip.h"
#include "PellorinCore/ClipItem.h"
#include "PellorinCore/ClipRepresentation.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace Pellorin {

struct ClipQuery;
struct RepresentationRecord;
struct BlobRecord;
namespace ThumbnailMaker {
struct Result;
}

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

    // MARK: Ingest

    struct IngestResult {
        enum class Kind { inserted, updated };
        Kind kind = Kind::inserted;
        QUuid id;

        static IngestResult inserted(const QUuid& id) { return {Kind::inserted, id}; }
        static IngestResult updated(const QUuid& id) { return {Kind::updated, id}; }
        const QUuid& itemID() const { return id; }
        bool operator==(const IngestResult&) const = default;
    };

    // Normalises, classifies and stores one captured clip, or makes the live item with the same
    // content the most recently used one. Absent when the clip holds nothing worth storing.
    std::optional<IngestResult> ingest(const CapturedClip& clip, bool plainTextOnly);

    // MARK: Reading

    template <typename T>
    using ValueHandler = std::function<void(const T&)>;
    using ErrorHandler = std::function<void(const Velmor::Error&)>;

    // The item with that identifier, live or tombstoned.
    std::optional<ClipItem> item(const QUuid& id) const;
    QList<ClipItem> items(const ClipQuery& query) const;
    // The live result of the query: first value, then each changed one, on receiver's thread.
    std::unique_ptr<Observation> itemsStream(const ClipQuery& query, QObject* receiver,
                                             ValueHandler<QList<ClipItem>> onValue, ErrorHandler onError = {}) const;
    QList<ClipRepresentation> representations(const QUuid& itemID) const;
    std::optional<ClipRepresentation> representation(const QUuid& itemID, const QStringList& preferring) const;
    std::optional<QString> plainText(const QUuid& itemID) const;
    QString joinedPlainText(const QList<QUuid>& itemIDs) const;
    QStringList representationTypes(const QUuid& itemID) const;
    QList<QUrl> fileURLs(const QUuid& itemID) const;
    QList<ClipItem> recentlyDeleted(const QDateTime& since) const;
    // The bytes of a payload file by name; absent for any failure, silently.
    std::optional<QByteArray> blobData(const QString& name) const;

    // MARK: Application rules

    // All rules, ordered by application name (byte order).
    QList<AppRule> appRules() const;
    void setAppRule(const AppRule& rule, const QDateTime& at);
    void removeAppRule(const QString& bundleID, const QDateTime& at);

    Database& writer() const { return *m_writer; }
    const BlobStore& blobs() const { return m_blobs; }
    const QString& deviceID() const { return m_deviceID; }
    TiffHashCache& tiffHashCache() const { return m_tiffHashCache; }

    // The history query as one statement: live items, optionally of one pinboard (in its order), of
    // some kinds, from one application and found by the search text; most recently used first.
    static QList<ClipItem> fetchItems(Connection& db, const ClipQuery& query);
    // Starts an observation of any fetch over `tables` on this store's database.
    template <typename T>
    std::unique_ptr<Observation> observe(QSet<QString> tables, std::function<T(Connection&)> fetch, QObject* receiver,
                                         ValueHandler<T> onValue, ErrorHandler onError) const
    {
        return Pellorin::observe<T>(m_writer, std::move(tables), std::move(fetch), receiver, std::move(onValue),
                                    std::move(onError));
    }
    // A flavor's bytes: inline, else its payload file read whole; absent (logged) when the file is
    // missing or not the size the row records.
    std::optional<QByteArray> payload(const RepresentationRecord& record) const;
    QHash<QUuid, QString> plainTexts(const QList<QUuid>& itemIDs) const;

    static void writeChangeLog(Connection& db, const QString& entity, const QString& entityID, const QString& op,
                               const QDateTime& at);
    // The text form of an identifier in the change log: upper-case, hyphenated, 36 characters.
    static QString changeLogID(const QUuid& id);

private:
    std::optional<QUuid> bump(Connection& db, const QString& contentHash, const CapturedClip& clip,
                              bool requireImage = false) const;
    void writeMissingBlobs(const QList<BlobRecord>& records, const CapturedClip& clip,
                           const std::optional<ThumbnailMaker::Result>& thumbnail) const;

    std::shared_ptr<Database> m_writer;
    BlobStore m_blobs;
    QString m_deviceID;
    mutable TiffHashCache m_tiffHashCache;
};

} // namespace Pellorin
