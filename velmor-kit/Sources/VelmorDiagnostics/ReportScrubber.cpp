/*
 * Takes an event by value, clears or rewrites its fields in place and returns it. Paths and texts
 * go through Log's redaction, and the messages of the event and its breadcrumbs are also cut. Map
 * values are walked recursively by redactingAll() and redactingValue(), which call each other.
 */
#include "VelmorDiagnostics/ReportScrubber.h"

#include "VelmorDiagnostics/Log.h"
#include "VelmorDiagnostics/TextCut.h"

namespace Velmor::ReportScrubber {

namespace {

void redact(std::optional<QString>& text)
{
    if (text)
        text = Log::redactingUserPaths(*text);
}

void scrubStackTrace(std::optional<ReportEvent::StackTrace>& trace)
{
    if (!trace)
        return;
    for (auto& frame : trace->frames) {
        redact(frame.package);
        redact(frame.fileName);
    }
}

} // namespace

ReportEvent scrub(ReportEvent event)
{
    // The record itself stays, with its fields absent, so the event still shows that it had a
    // user.
    if (event.user) {
        event.user->ipAddress.reset();
        event.user->email.reset();
        event.user->username.reset();
    }
    event.serverName.reset();
    // Redaction comes before the cut: cutting first could split a home folder's path, and the
    // remainder might no longer be recognised.
    if (event.message)
        event.message = TextCut::truncated(Log::redactingUserPaths(*event.message), messageLength);
    for (auto& exception : event.exceptions) {
        redact(exception.value);
        scrubStackTrace(exception.stackTrace);
    }
    for (auto& thread : event.threads)
        scrubStackTrace(thread.stackTrace);
    scrubStackTrace(event.stackTrace);
    for (auto& image : event.images)
        redact(image.codeFile);
    for (auto& breadcrumb : event.breadcrumbs)
        breadcrumb = scrubBreadcrumb(std::move(breadcrumb));
    event.extra = redactingAll(event.extra);
    // Iterating a QMap this way yields its values, so the context names stay as they are.
    for (auto& context : event.contexts)
        context = redactingAll(context);
    return event;
}

ReportEvent::Breadcrumb scrubBreadcrumb(ReportEvent::Breadcrumb breadcrumb)
{
    if (breadcrumb.message)
        breadcrumb.message =
            TextCut::truncated(Log::redactingUserPaths(*breadcrumb.message), breadcrumbLength);
    return breadcrumb;
}

QVariant redactingValue(const QVariant& value)
{
    // Nesting is followed to its end: for a map holding a list of texts, redactingAll() passes the
    // list here, and the list passes each text here again.
    switch (value.typeId()) {
    case QMetaType::QString:
        return Log::redactingUserPaths(value.toString());
    case QMetaType::QStringList: {
        QStringList list = value.toStringList();
        for (QString& text : list)
            text = Log::redactingUserPaths(text);
        return list;
    }
    case QMetaType::QVariantMap:
        return redactingAll(value.toMap());
    case QMetaType::QVariantHash: {
        QVariantHash hash = value.toHash();
        // Only values are replaced, never keys, so the iterator stays valid.
        for (auto it = hash.begin(); it != hash.end(); ++it)
            it.value() = redactingValue(it.value());
        return hash;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant& element : list)
            element = redactingValue(element);
        return list;
    }
    default:
        // Numbers and booleans, for example, come back as they are.
        return value;
    }
}

QVariantMap redactingAll(const QVariantMap& map)
{
    QVariantMap result;
    for (auto it = map.begin(); it != map.end(); ++it)
        result.insert(it.key(), redactingValue(it.value()));
    return result;
}

} // namespace Velmor::ReportScrubber
