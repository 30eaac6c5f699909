#pragma once

#include "PellorinCore/AppRule.h"
#include "PellorinCore/CapturedClip.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <exception>
#include <optional>

namespace Pellorin {

// What the capture path asks of the history: copies stored, the rules that decide which applications'
// copies are kept, and whether the store can take copies at all just now. A view of the one store.
class ClipIngest {
public:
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
    virtual std::optional<IngestResult> ingest(const CapturedClip& clip, bool plainTextOnly) = 0;

    // A captured clip waiting to be stored.
    struct QueuedClip {
        CapturedClip clip;
        bool plainTextOnly = false;
    };
    // What became of one queued clip: what ingest would have answered for it alone, or the error that
    // kept it out (then nothing of it was stored).
    struct QueuedResult {
        std::optional<IngestResult> result;
        std::exception_ptr error;
    };
    // Stores clips that queued up while the store was busy in one transaction, in their order, each with
    // the result it would have had alone (duplicates among them and with the history bump as one by one).
    // A clip that fails is taken back alone; a failing commit fails them all.
    virtual QList<QueuedResult> ingest(const QList<QueuedClip>& clips) = 0;
    // Keeps copies that cannot be stored by this run (its schema steps were stopped) in a private file of
    // the data folder, after those kept already; the next start stores them first (storeKeptCopies).
    // Answers how many were kept (those beyond the file's limit are not). Throws FileError when none could
    // be; a store in memory keeps none.
    virtual qsizetype keepForNextStart(const QList<QueuedClip>& clips) = 0;
    // Stores the copies an earlier run kept, in their order, once the schema steps have ended, and removes
    // their file; answers how many were stored. Call before any new copy is stored. Throws a cancellation
    // when the steps were stopped (the copies stay kept). Into a history that went on in memory they are
    // not stored: they stay kept for a start with a sound file.
    virtual qsizetype storeKeptCopies() = 0;

    // All rules, ordered by application name (byte order).
    virtual QList<AppRule> appRules() const = 0;
    virtual void setAppRule(const AppRule& rule, const QDateTime& at) = 0;
    virtual void removeAppRule(const QString& bundleID, const QDateTime& at) = 0;

    // Whether the store went on in memory after meeting a damaged file.
    virtual bool isFallenBackToMemory() const = 0;
    // Whether the schema steps of a history file opened in the background still run. Meanwhile copies
    // and every other call that reads or writes the history wait for them to end, on their own thread;
    // appRules() answers at once (the rules' table is the same in every version), and observations
    // answer an empty value until the steps end, then the history's. Steps that fail leave the store in
    // memory, as a damaged file does (the damage listener is told).
    virtual bool isUpgrading() const = 0;
    // Returns once no schema step runs; throws a cancellation when they were stopped.
    virtual void awaitUpgrade() const = 0;
    // Whether the steps were stopped by the quit path: no copy can be stored by this run any more.
    virtual bool isUpgradeStopped() const = 0;

protected:
    ClipIngest() = default;
    ClipIngest(const ClipIngest&) = default;
    ClipIngest& operator=(const ClipIngest&) = default;
    ~ClipIngest() = default;
};

} // namespace Pellorin
