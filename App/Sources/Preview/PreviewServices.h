#pragma once

#include <QSize>
#include <QString>
#include <QUrl>

#include <memory>

namespace Platform {
class FileManager;
}

namespace Pellorin {

class ClipReading;
class IconProvider;
class ThumbnailCache;

// What the preview's views take from the rest of the program.
struct PreviewServices {
    std::shared_ptr<ClipReading> store;
    // May be null: headers then show the kind's symbol, file items no thumbnail.
    IconProvider* icons = nullptr;
    ThumbnailCache* thumbnails = nullptr;
    // Shows a file selected in the user's file manager; may be null: files then cannot be shown.
    Platform::FileManager* fileManager = nullptr;
    // The largest picture the preview shows, in device pixels.
    QSize imageBox{1640, 1120};
};

} // namespace Pellorin
