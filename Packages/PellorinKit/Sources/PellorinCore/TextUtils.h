#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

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

struct UTF8Measure {
    qsizetype clusters = 0; // grapheme clusters of the whole text
    QString head;           // the first `headClusters` of them (the whole text when it has no more)
    bool blank = true;      // nothing but white space and line breaks
};
// One pass over UTF-8 bytes that never holds the whole text decoded: a huge text costs only its head and
// a small window. Nothing when the bytes are not valid UTF-8; decode those with decodeUTF8().
std::optional<UTF8Measure> measureUTF8(QByteArrayView bytes, qsizetype headClusters);

} // namespace Pellorin::TextUtils
