#pragma once

#include "Panel/ClipDataProvider.h"

#include <QByteArray>
#include <QList>
#include <QMimeData>
#include <QUrl>

#include <memory>

namespace Pellorin {

// The one data object a drag of cards hands over. Its types are fixed when the drag starts; the data
// behind them is produced only when a drop target asks, from the drag's providers, so a drag that is
// never dropped reads nothing it did not prefetch and writes no file.
class ClipDragMimeData : public QMimeData {
    Q_OBJECT
public:
    // One dragged item's share, in drag order: a provider (text, image) or the files of a file item.
    struct Entry {
        std::shared_ptr<ClipDataProvider> provider;
        QList<QUrl> fileURLs;
    };

    ClipDragMimeData(QList<Entry> entries, QByteArray itemReference);

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

    const QList<Entry>& entries() const { return m_entries; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QByteArray joinedText() const;
    QByteArray uriList() const;
    QByteArray firstImageAsPNG() const;

    QList<Entry> m_entries;
    QByteArray m_itemReference;
    QStringList m_formats;
};

} // namespace Pellorin
