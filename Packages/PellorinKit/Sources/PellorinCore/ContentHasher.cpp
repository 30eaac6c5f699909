#include "PellorinCore/ContentHasher.h"

#include <QCryptographicHash>

namespace Pellorin::ContentHasher {

namespace {

// Feeds large payloads in slices so that no step needs more than the slice in cache.
void feed(QCryptographicHash& digest, QByteArrayView data)
{
    constexpr qsizetype slice = 1 << 20;
    for (qsizetype offset = 0; offset < data.size(); offset += slice)
        digest.addData(data.sliced(offset, std::min(slice, data.size() - offset)));
}

} // namespace

QString hash(ClipKind kind, QByteArrayView data)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    const QByteArray name = ClipKinds::rawValue(kind).toUtf8();
    digest.addData(name);
    const char zero = 0;
    digest.addData(QByteArrayView(&zero, 1));
    feed(digest, data);
    return QString::fromLatin1(digest.result().toHex());
}

QString hash(QByteArrayView data)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    feed(digest, data);
    return QString::fromLatin1(digest.result().toHex());
}

} // namespace Pellorin::ContentHasher
