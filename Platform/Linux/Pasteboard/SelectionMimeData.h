#pragma once

#include "Platform/Pasteboard/PasteboardItem.h"

#include <QMimeData>
#include <QPointer>

namespace Platform {

class Pasteboard;

// What a write offers: the items' types under their X11 targets (Wayland MIME types), on Qt's clipboard
// under X11 or served by the Wayland clipboard, with each target's bytes made only when another application
// asks (so a provider's conversion runs on request). A selection holds one item:
// several items go out as one file list when all are files, else as the first item.
class SelectionMimeData : public QMimeData {
public:
    SelectionMimeData(Pasteboard* pasteboard, QList<PasteboardItemPtr> items);
    // Qt drops the data when the clipboard is cleared, written again or taken by another application;
    // from then on no provider is asked again.
    ~SelectionMimeData() override;

    // This data is replaced by an identical copy (a repeated write): its providers stay in use.
    void keepProvidersOnRelease() { m_keepProviders = true; }

    QStringList formats() const override;
    bool hasFormat(const QString& format) const override;

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override;

private:
    QString typeForFormat(const QString& format) const;
    std::optional<QByteArray> bytesFor(const QString& format) const;
    QList<QByteArray> fileUrls() const;

    QPointer<Pasteboard> m_pasteboard;
    QList<PasteboardItemPtr> m_items;
    bool m_allFiles = false;
    bool m_keepProviders = false;
};

} // namespace Platform
