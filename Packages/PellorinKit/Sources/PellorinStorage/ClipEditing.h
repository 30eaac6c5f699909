#pragma once

#include "PellorinStorage/ClipReading.h"
#include "PellorinCore/Pinboard.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace Pellorin {

// The user's own changes to the history: typed and edited texts, titles, uses and deletions of items, and
// the pinboards with what is pinned to them. Whoever changes items shows them too, so it reads as
// ClipReading does. A view of the one store.
class ClipEditing : public ClipReading {
public:
    // Text the user typed, stored like a copy of it (an equal live item is bumped instead); then titled
    // unless it has a title already, and pinned. Absent when the text is nothing worth storing.
    virtual std::optional<QUuid> addText(const QString& text, const std::optional<QString>& title,
                                         const std::optional<QUuid>& pinboardID, const QDateTime& at) = 0;
    // Replaces a live item's content with the text; a missing or tombstoned item is left alone.
    virtual void updateText(const QUuid& itemID, const QString& text, const QDateTime& at) = 0;
    // Turns a file item that holds one file URL into an image item showing the file's image.
    virtual bool attachImage(const QByteArray& image, const QString& type, const QUuid& fileItemID,
                             const QDateTime& at) = 0;
    // Gives a file item without a preview this finished thumbnail, stored as it is.
    virtual bool setThumbnail(const QByteArray& thumbnail, const QUuid& fileItemID, const QDateTime& at) = 0;

    // Records a use of a live item; writes no change-log row.
    virtual void markUsed(const QUuid& itemID, const QDateTime& at) = 0;
    // Sets the trimmed title; an empty or absent one clears it.
    virtual void rename(const QUuid& itemID, const std::optional<QString>& title, const QDateTime& at) = 0;
    // Tombstones the live items among the identifiers; their unused payload files go after the commit.
    virtual void deleteItems(const QList<QUuid>& itemIDs, const QDateTime& at) = 0;

    // The live pinboards, in their order.
    virtual QList<Pinboard> pinboards() const = 0;
    virtual std::unique_ptr<Observation> pinboardsStream(QObject* receiver,
                                                         ValueHandler<QList<Pinboard>> onValue,
                                                         ErrorHandler onError = {}) const = 0;
    virtual Pinboard createPinboard(const QString& name, const std::optional<QString>& colorHex,
                                    const QDateTime& at) = 0;
    virtual void updatePinboard(const QUuid& pinboardID, const std::optional<QString>& name,
                                const std::optional<QString>& colorHex, const QDateTime& at) = 0;
    virtual void deletePinboard(const QUuid& pinboardID, const QDateTime& at) = 0;
    // Pins the item at the front of the pinboard; nothing happens when either is not live.
    virtual void add(const QUuid& itemID, const QUuid& pinboardID, const QDateTime& at) = 0;
    virtual void remove(const QUuid& itemID, const QUuid& pinboardID, const QDateTime& at) = 0;
    // For every item with a live pinboard entry: the pinboards it is on.
    using PinnedItems = QHash<QUuid, QSet<QUuid>>;
    virtual std::unique_ptr<Observation> pinnedItemsStream(QObject* receiver,
                                                           ValueHandler<PinnedItems> onValue,
                                                           ErrorHandler onError = {}) const = 0;

protected:
    ClipEditing() = default;
    ClipEditing(const ClipEditing&) = default;
    ClipEditing& operator=(const ClipEditing&) = default;
    ~ClipEditing() = default;
};

} // namespace Pellorin
