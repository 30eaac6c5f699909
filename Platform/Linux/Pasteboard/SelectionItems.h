#pragma once

#include "Platform/Pasteboard/PasteboardItem.h"
#include "Platform/Linux/Pasteboard/PasteboardTypeTable.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Platform {

class Pasteboard;
class PasteboardItemDataProvider;

namespace SelectionItems {

using Fetch = std::function<std::optional<QByteArray>(const QByteArray& target)>;
// The provider that serves a type's bytes on request, given the target (or MIME type) each type comes from.
using MakeProvider =
    std::function<std::shared_ptr<PasteboardItemDataProvider>(QHash<QString, QByteArray> targetsByType)>;

// The items of one copy, from the read sources its offer yields (X11 targets and Wayland MIME types alike):
// the first item keeps the offer's order and has every type, and each further file of a file copy is an
// item of its own. The file list is fetched at once, since it decides the item count; a copy that offers a
// refused type never has it fetched. Every other type is served by the provider on request.
QList<PasteboardItemPtr> fromSources(Pasteboard& pasteboard,
                                     const QList<PasteboardTypeTable::ReadSource>& sources,
                                     const QSet<QString>& refusedTypes, const Fetch& fetch,
                                     const MakeProvider& makeProvider);

} // namespace SelectionItems

} // namespace Platform
