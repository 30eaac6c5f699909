#pragma once

#include "VelmorDiagnostics/ReportEvent.h"

#include <QVariant>

namespace Velmor::ReportScrubber {

inline constexpr int messageLength = 500;    // characters of an event's message
inline constexpr int breadcrumbLength = 300; // characters of a breadcrumb's message

// Everything that could name the user leaves the event: the user record and the server name are cleared,
// home folders are replaced by "~" in every text, path and map value, and long texts are cut.
ReportEvent scrub(ReportEvent event);

// Home folders replaced in the message, cut to breadcrumbLength characters and "…".
ReportEvent::Breadcrumb scrubBreadcrumb(ReportEvent::Breadcrumb breadcrumb);

// Texts redacted, maps and lists redacted value by value (keys kept), other values unchanged.
QVariant redactingValue(const QVariant& value);
QVariantMap redactingAll(const QVariantMap& map);

} // namespace Velmor::ReportScrubber
