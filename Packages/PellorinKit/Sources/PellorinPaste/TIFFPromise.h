#pragma once

#include "Platform/Pasteboard/PasteboardItemDataProvider.h"

#include <QByteArray>

#include <memory>

namespace Pellorin {

// Offers a TIFF of an image stored only as PNG, converted only when a receiving application asks for
// TIFF. The PNG bytes are shared with the stored representation, never re-encoded up front.
class TIFFPromise : public Platform::PasteboardItemDataProvider,
                    public std::enable_shared_from_this<TIFFPromise> {
public:
    explicit TIFFPromise(QByteArray pngData);

    const QByteArray& pngData() const { return m_pngData; }

    // Sets the item's TIFF data when TIFF is asked for and the PNG converts; otherwise sets nothing, so
    // the receiver gets no data.
    void provideData(Platform::Pasteboard& pasteboard, Platform::PasteboardItem& item,
                     const QString& type) override;
    // Hands itself back to the writer, later on the GUI thread.
    void finishedWithDataProvider(Platform::Pasteboard& pasteboard) override;

private:
    const QByteArray m_pngData;
};

} // namespace Pellorin
