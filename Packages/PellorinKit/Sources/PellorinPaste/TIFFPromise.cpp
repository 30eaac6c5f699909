#include "PellorinPaste/TIFFPromise.h"

#include "PellorinCore/PasteboardTypes.h"
#include "PellorinCore/ThumbnailMaker.h"
#include "PellorinPaste/PasteboardWriter.h"
#include "Platform/Pasteboard/PasteboardItem.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace Pellorin {

TIFFPromise::TIFFPromise(QByteArray pngData)
    : m_pngData(std::move(pngData))
{
}

void TIFFPromise::provideData(Platform::Pasteboard&, Platform::PasteboardItem& item, const QString& type)
{
    if (type != PasteboardTypes::tiff)
        return;
    if (const std::optional<QByteArray> tiff = ThumbnailMaker::convertToTIFF(m_pngData))
        item.setData(*tiff, PasteboardTypes::tiff);
}

void TIFFPromise::finishedWithDataProvider(Platform::Pasteboard&)
{
    // A weak reference: a promise no one holds any more is not in the active list, and its address may
    // already belong to a promise of a newer write.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = weak_from_this()] {
            if (const std::shared_ptr<TIFFPromise> promise = weak.lock())
                PasteboardWriter::release(*promise);
        },
        Qt::QueuedConnection);
}

} // namespace Pellorin
