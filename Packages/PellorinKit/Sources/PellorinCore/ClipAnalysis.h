#pragma once

#include "PellorinCore/ClipKind.h"

#include <QString>

#include <optional>

namespace Pellorin {

// What the classifier made of one clip: the item's kind, its card and search texts, its length and
// the content hash that detects duplicates.
struct ClipAnalysis {
    ClipKind kind = ClipKind::text;
    QString previewText;
    QString searchText;
    // Text kinds: characters of the whole text; files: number of files; images: absent.
    std::optional<qint64> textLength;
    QString contentHash;

    bool operator==(const ClipAnalysis&) const = default;
};

} // namespace Pellorin
