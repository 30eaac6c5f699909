/*
 * Builds the parameter marks for an SQL IN list; a count of zero gives an empty text.
 */
#include "PellorinStorage/Chunked.h"

#include <QString>

namespace Pellorin {

QString placeholders(qsizetype count)
{
    QString text;
    // Three values need three marks and two commas, five characters of the six reserved.
    text.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i) {
        if (i)
            text.append(u',');
        text.append(u'?');
    }
    return text;
}

} // namespace Pellorin
