#pragma once

#include <QString>

namespace Platform {

class Pasteboard;
class PasteboardItem;

// Produces an item's data only when an application asks for it (an expensive conversion is never done
// for a paste that does not want that type).
class PasteboardItemDataProvider {
public:
    virtual ~PasteboardItemDataProvider() = default;

    // An application asks for one of the types the provider was registered for: set the item's data for
    // that type, or leave it unset to offer nothing. Runs on the thread that serves the request (the GUI
    // thread for the X11 clipboard).
    virtual void provideData(Pasteboard& pasteboard, PasteboardItem& item, const QString& type) = 0;

    // The pasteboard will never ask this provider again (its contents were replaced or cleared). Called
    // once per written item that holds the provider.
    virtual void finishedWithDataProvider(Pasteboard& pasteboard) = 0;
};

} // namespace Platform
