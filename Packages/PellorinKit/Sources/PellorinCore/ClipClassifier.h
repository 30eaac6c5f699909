#pragma once

#include "PellorinCore/CapturedClip.h"
#include "PellorinCore/ClipAnalysis.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace Pellorin::ClipClassifier {

// Characters (grapheme clusters) kept for a card and for the search index of a text item.
inline constexpr qsizetype previewLimit = 2000;
inline constexpr qsizetype searchLimit = 200000;

// The kind, texts and content hash of a clip, or nothing when it holds nothing worth storing.
std::optional<ClipAnalysis> analyse(const CapturedClip& clip);

// The clip's file URLs in flavor order; texts that are no URL or not a file URL are left out.
QList<QUrl> fileURLs(const CapturedClip& clip);
// The bytes of a file-URL flavor as a file URL: UTF-8, parsed tolerantly (a raw space in a path is
// taken), and of the file scheme; absent for anything else. The one rule for taking a copy for files
// and for reading stored file URLs back.
std::optional<QUrl> fileURL(const QByteArray& data);
// The text of the first plain-text flavor, else of the first URL flavor, untrimmed.
std::optional<QString> plainText(const CapturedClip& clip);

// True when the URL's file-name extension names an image type.
bool isImageFile(const QUrl& url);
// An http or https URL without white space whose host has a dot or is localhost.
bool isWebURL(QStringView text);
// A #rgb / #rrggbb / #rrggbbaa or rgb(...) / rgba(...) text, as a whole.
bool isColor(QStringView text);

struct ColorComponents {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const ColorComponents&) const = default;
};
// Red, green, blue and alpha of a colour text as fractions (not clamped), or nothing.
std::optional<ColorComponents> colorComponents(QStringView text);

} // namespace Pellorin::ClipClassifier
