#pragma once

#include <QString>

namespace Velmor {

// The inline part of Markdown that release-note items use, as rich text for a label: `code`,
// **strong**, *emphasis* (or with underscores) and [links](https://…). Every character of the item is
// escaped before markup is added, and only http and https addresses become links (anything else keeps its
// label as plain text). A marker without its closing partner is shown as written.
namespace InlineMarkdown {

QString toHtml(const QString& text);
// True for an absolute http or https address with a host.
bool isWebLink(const QString& address);

} // namespace InlineMarkdown

} // namespace Velmor
