#pragma once

#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace Pellorin {

class ClipStore;
class IconProvider;
class ThumbnailCache;

// What the preview's views take from the rest of the program.
struct PreviewServices {
    std::shared_ptr<ClipStore> store;
    // May be null: headers then show the kind's symbol, file items no thumbnail.
    IconProvider* icons = nullptr;
    ThumbnailCache* thumbnails = nullptr;
    // Shows the file selected in the user's file manager.
    std::function<void(const QString& path)> revealFile;
    std::function<void(const QUrl& url)> openURL;
    // The largest picture the preview shows, in device pixels.
    QSize imageBox{1640, 1120};
};

} // namespace Pellorin
