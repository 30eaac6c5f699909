#pragma once

#include "Platform/Pasteboard/PasteboardItem.h"

#include <QList>
#include <QSet>

#include <optional>

namespace Platform {

class Pasteboard;

// One read of one clipboard change, as a window system's clipboard carries it out: what the change offers,
// then the data the reader asks for, from what was taken early and from the change's owner while it still
// serves.
class ChangeReadSession {
public:
    virtual ~ChangeReadSession() = default;

    // The change's items as Pasteboard::pasteboardItems() hands them out; absent when nothing is offered.
    // Contents that carry a refused type are listed as one item, and nothing is fetched for them.
    virtual std::optional<QList<PasteboardItemPtr>> items(Pasteboard& pasteboard,
                                                          const QSet<QString>& refusedTypes) = 0;
    // Whether an answer showed that the change's owner had already handed the clipboard on.
    virtual bool sawOwnerChange() const = 0;
    // The change this session reads.
    virtual qint64 changeCount() const = 0;
};

} // namespace Platform
