#pragma once

#include "PellorinCore/AppRule.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace Pellorin {

// What the capture service does with a copied clip.
enum class CaptureDecision {
    record,              // the whole clip
    recordPlainTextOnly, // only its plain text and file URLs
    ignore,              // nothing
};

inline size_t qHash(CaptureDecision decision, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(decision), seed);
}

// Turns the user's per-application rules into a decision for the application in front.
namespace CaptureFilter {

// An absent source (our own window, or no front application) is always recorded. Otherwise the first
// rule whose bundle identifier equals the source, ignoring case, decides; no match records. (A source is
// a desktop-file id, or a window's class or instance name, which programs spell as they like.)
CaptureDecision decision(const std::optional<QString>& source, const QList<AppRule>& rules);

} // namespace CaptureFilter

} // namespace Pellorin
