#include "VelmorDiagnostics/TextCut.h"

#include <QTextBoundaryFinder>

namespace Velmor::TextCut {

namespace {

// The code-unit length of the first `count` grapheme clusters, or -1 when the text has no more than that.
qsizetype cutPosition(const QString& text, int count)
{
    // Every cluster holds at least one code unit, so a text this short can't be longer.
    if (text.size() <= count)
        return -1;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int clusters = 0;
    qsizetype position = 0;
    while (clusters < count) {
        position = finder.toNextBoundary();
        if (position < 0)
            return -1;
        ++clusters;
    }
    return position < text.size() ? position : -1;
}

} // namespace

QString prefix(const QString& text, int count)
{
    if (count <= 0)
        return {};
    const qsizetype position = cutPosition(text, count);
    return position < 0 ? text : text.left(position);
}

QString truncated(const QString& text, int count)
{
    const qsizetype position = count <= 0 ? (text.isEmpty() ? -1 : 0) : cutPosition(text, count);
    return position < 0 ? text : text.left(position) + QChar(0x2026);
}

} // namespace Velmor::TextCut
