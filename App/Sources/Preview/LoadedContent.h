#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace Pellorin {

// What the preview reads of one item off the GUI thread: the full text (cut), the rendering of a rich
// text, the picture (decoded and already fitted to the preview) or the files.
struct LoadedContent {
    std::optional<QString> text;
    // The HTML of a rich-text item, when it has one and its text was not cut.
    std::optional<QString> html;
    std::optional<QByteArray> imageData;
    QImage image;
    QStringList filePaths;
};

} // namespace Pellorin
