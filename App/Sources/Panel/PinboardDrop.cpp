/*
 * Reads item references out of dragged mime data and adds the items to a pinboard through the
 * store. itemIDs checks the format and passes the raw bytes to decode, whose list of identifiers
 * is the form pin takes. Unreadable input gives an empty list, not an error.
 */
#include "Panel/PinboardDrop.h"

#include "PellorinStorage/ClipEditing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

namespace Pellorin::PinboardDrop {

bool carriesItemReferences(const QMimeData* data)
{
    return data && data->hasFormat(itemReferenceType);
}

QList<QUuid> itemIDs(const QMimeData* data)
{
    if (!carriesItemReferences(data))
        return {};
    return decode(data->data(itemReferenceType));
}

QList<QUuid> decode(const QByteArray& payload)
{
    if (payload.size() > maxReferenceBytes)
        return {};
    // Bytes that are not JSON give a null document, neither object nor array, so the loops below
    // have nothing to visit.
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    // One reference, or a list of them when several drag items each carry one.
    QJsonArray references;
    if (document.isObject())
        references.append(document.object());
    else if (document.isArray())
        references = document.array();
    QList<QUuid> ids;
    for (const QJsonValue& reference : references) {
        for (const QJsonValue& value : reference.toObject().value(QStringLiteral("ids")).toArray()) {
            const QUuid id(value.toString());
            // A string that is not a UUID parses to the null id and is dropped.
            if (!id.isNull())
                ids.append(id);
        }
    }
    return ids;
}

void pin(ClipEditing& store, const QList<QUuid>& itemIDs, const QUuid& pinboardID,
         const std::function<QDateTime()>& now,
         const std::function<void(const QString& operation, const std::exception& error)>& report)
{
    // For A, B, C the calls add C, B, then A, which leaves A on top.
    for (qsizetype i = itemIDs.size() - 1; i >= 0; --i) {
        try {
            store.add(itemIDs[i], pinboardID, now());
        } catch (const std::exception& error) {
            if (report)
                report(QStringLiteral("Pinning item"), error);
        }
    }
}

} // namespace Pellorin::PinboardDrop
