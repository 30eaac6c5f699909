#include "Panel/ClipDrag.h"

#include "Panel/DragFiles.h"
#include "Panel/PinboardDrop.h"
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinStorage/ClipStore.h"
#include "VelmorDiagnostics/Log.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QUrl>

namespace Pellorin::ClipDrag {

using Velmor::Log;

QByteArray encodeItemReference(const QList<QUuid>& ids)
{
    QJsonArray array;
    for (const QUuid& id : ids)
        array.append(id.toString(QUuid::WithoutBraces).toUpper());
    return QJsonDocument(QJsonObject{{QStringLiteral("ids"), array}}).toJson(QJsonDocument::Compact);
}

namespace {

QByteArray asPNG(const QByteArray& data)
{
    QImage image;
    if (!image.loadFromData(data))
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "PNG") ? png : QByteArray();
}

} // namespace

std::unique_ptr<QMimeData> mimeData(const QList<ClipItem>& items, const ClipStore& store)
{
    if (items.isEmpty())
        return nullptr;
    DragFiles::removeStale();
    QList<QUuid> ids;
    for (const ClipItem& item : items)
        ids.append(item.id);
    auto data = std::make_unique<QMimeData>();
    try {
        if (std::all_of(items.cbegin(), items.cend(),
                        [](const ClipItem& item) { return item.isTextLike(); })) {
            data->setText(store.joinedPlainText(ids));
        } else {
            QList<QUrl> urls;
            QByteArray firstImage;
            int imageNumber = 0;
            for (const ClipItem& item : items) {
                if (item.kind == ClipKind::image) {
                    const QStringList types = store.representationTypes(item.id);
                    const auto& preference = PasteboardTypes::imagePreference();
                    const auto type = std::find_if(preference.cbegin(), preference.cend(),
                                                   [&](const QString& t) { return types.contains(t); });
                    if (type == preference.cend())
                        continue;
                    ++imageNumber;
                    const auto representation = store.representation(item.id, {*type});
                    if (!representation)
                        continue;
                    if (const auto file = DragFiles::write(representation->data,
                                                           DragFiles::fileName(item, *type, imageNumber)))
                        urls.append(QUrl::fromLocalFile(*file));
                    if (firstImage.isEmpty())
                        firstImage = *type == PasteboardTypes::png ? representation->data
                                                                   : asPNG(representation->data);
                } else if (item.kind == ClipKind::file) {
                    urls.append(store.fileURLs(item.id));
                } else if (const auto text = store.plainText(item.id)) {
                    if (!data->hasText())
                        data->setText(*text);
                }
            }
            if (!urls.isEmpty())
                data->setUrls(urls);
            if (!firstImage.isEmpty())
                data->setData(QStringLiteral("image/png"), firstImage);
        }
    } catch (const std::exception& error) {
        Log::error(QStringLiteral("Drag data failed: ") + Log::describe(error));
    }
    if (data->formats().isEmpty())
        return nullptr;
    data->setData(PinboardDrop::itemReferenceType, encodeItemReference(ids));
    return data;
}

} // namespace Pellorin::ClipDrag
