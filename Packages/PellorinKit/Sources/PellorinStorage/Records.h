#pragma once

#include "PellorinStorage/Database/SqlValue.h"
#include "PellorinCore/AppRule.h"
#include "PellorinCore/ClipItem.h"
#include "PellorinCore/Pinboard.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace Pellorin {

class Connection;
class Row;

// The store's row records: one field per column, named like the column, encoded as SqlValue encodes.
// Reading a row takes each field from the column of its name; an absent-able field reads NULL or a
// column the query did not select as absent, any other field throws RowDecodingError for NULL, a
// missing column or a value it cannot decode. The records never leave the store.

struct ItemRecord {
    QUuid id;
    QString kind;
    std::optional<QString> title;
    QString previewText;
    std::optional<qint64> textLength;
    QString contentHash;
    qint64 byteSize = 0;
    std::optional<QString> sourceAppBundleID;
    std::optional<QString> sourceAppName;
    std::optional<QString> thumbnailHash;
    std::optional<qint64> imageWidth;
    std::optional<qint64> imageHeight;
    QDateTime createdAt;
    QDateTime modifiedAt;
    QDateTime lastUsedAt;
    qint64 useCount = 1;
    QString deviceID;
    std::optional<QDateTime> deletedAt;
    std::optional<qint64> searchRowID;
    // What the search index reads in place of the title and the preview text, where they differ
    // (SearchIndex).
    std::optional<QString> searchTitle;
    std::optional<QString> searchBody;

    ItemRecord() = default;
    ItemRecord(const ClipItem& item, std::optional<qint64> searchRowID);
    static ItemRecord fromRow(const Row& row);
    // The columns of clip_item, each named with its table, that a model item is made of: all but the
    // search texts, which can be as long as the text itself. A row of them reads without searchTitle and
    // searchBody.
    static const QString& itemColumns();
    // The model item, or absent (with a log line) when the stored kind is none the program knows.
    std::optional<ClipItem> item() const;

    void insert(Connection& db) const;
    // Writes every column by primary key.
    void update(Connection& db) const;
    static std::optional<ItemRecord> fetch(Connection& db, const QUuid& id);
    bool operator==(const ItemRecord&) const = default;
};

struct RepresentationRecord {
    QUuid id;
    QUuid itemID;
    QString type;
    std::optional<QByteArray> inlineData;
    std::optional<QString> blobHash;
    qint64 byteSize = 0;
    qint64 entryIndex = 0;
    qint64 sortIndex = 0;

    static RepresentationRecord fromRow(const Row& row);
    void insert(Connection& db) const;
    bool operator==(const RepresentationRecord&) const = default;
};

struct BlobRecord {
    QString hash;
    qint64 byteSize = 0;
    QDateTime createdAt;

    static BlobRecord fromRow(const Row& row);
    // Leaves an existing record of the same digest as it is (with its earlier createdAt).
    void insertIgnoringExisting(Connection& db) const;
    bool operator==(const BlobRecord&) const = default;
};

struct PinboardRecord {
    QUuid id;
    QString name;
    QString colorHex;
    std::optional<QString> icon;
    QString sortKey;
    QString zoneName;
    bool isShared = false;
    QDateTime createdAt;
    QDateTime modifiedAt;
    QString deviceID;
    std::optional<QDateTime> deletedAt;

    PinboardRecord() = default;
    explicit PinboardRecord(const Pinboard& pinboard);
    static PinboardRecord fromRow(const Row& row);
    Pinboard pinboard() const;
    void insert(Connection& db) const;
    void update(Connection& db) const;
    static std::optional<PinboardRecord> fetch(Connection& db, const QUuid& id);
    bool operator==(const PinboardRecord&) const = default;
};

struct PinboardEntryRecord {
    QUuid id;
    QUuid pinboardID;
    QUuid itemID;
    QString sortKey;
    QDateTime addedAt;
    QDateTime modifiedAt;
    std::optional<QDateTime> deletedAt;

    static PinboardEntryRecord fromRow(const Row& row);
    void insert(Connection& db) const;
    void update(Connection& db) const;
    bool operator==(const PinboardEntryRecord&) const = default;
};

struct AppRuleRecord {
    QString bundleID;
    QString appName;
    QString action;
    QDateTime modifiedAt;

    AppRuleRecord() = default;
    AppRuleRecord(const AppRule& rule, const QDateTime& modifiedAt);
    static AppRuleRecord fromRow(const Row& row);
    // The model rule, or absent (with a log line) for an action the program does not know.
    std::optional<AppRule> rule() const;
    bool operator==(const AppRuleRecord&) const = default;
};

} // namespace Pellorin
