/*
 * Answers each resource request with an empty value and counts it.
 */
#include "Preview/PreviewTextDocument.h"

namespace Pellorin {

QVariant PreviewTextDocument::loadResource(int type, const QUrl& name)
{
    Q_UNUSED(type);
    Q_UNUSED(name);
    ++m_resourceRequests;
    return {};
}

} // namespace Pellorin
