#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace Pellorin::TextUtils {

// Text from outside (pasteboard bytes, payload files) as UTF-8. Never fails: every invalid sequence
// becomes one U+FFFD (the maximal-subpart rule of the Unicode standard), a leading byte order mark is
// kept as U+FEFF, and embedded NUL bytes stay. `lossless` tells whether the bytes were valid UTF-8, in
// which case encoding the text as UTF-8 gives back exactly the same bytes.
QString decodeUTF8(QByteArrayView bytes, bool* lossless = nullptr);

// Number of user-perceived characters (extended grapheme clusters).
qsizetype graphemeCount(QStringView text);

// UTF-16 offset just after the first `clusters` grapheme clusters (the text's size when it has fewer).
qsizetype graphemeOffset(QStringView text, qsizetype clusters);

// The first `clusters` grapheme clusters. A text that is short enough comes back shared, not copied.
QString graphemePrefix(const QString& text, qsizetype clusters);

} // namespace Pellorin::TextUtils
