#pragma once

#include "PellorinCore/ClipKind.h"

#include <QByteArrayView>
#include <QString>

namespace Pellorin::ContentHasher {

// Content hash of an item: lowercase hex SHA-256 of the kind's name, one zero byte and the data,
// fed in one pass without joining them.
QString hash(ClipKind kind, QByteArrayView data);
// Data hash: lowercase hex SHA-256 of the bytes alone; names payload files.
QString hash(QByteArrayView data);

} // namespace Pellorin::ContentHasher
