/*
 * Turns a report into the JSON document that is posted. toJson() builds it from the top down, with
 * small helpers for optional texts, stack traces and times. Absent optional fields and empty lists
 * of exceptions, threads and images leave their key out, while breadcrumbs, tags, extra, contexts
 * and attachments are written even when empty.
 */
#include "VelmorDiagnostics/ReportEvent.h"

#include <QJsonArray>

namespace Velmor {

namespace {

// Only an absent value is skipped; an empty text is present and is written as "".
void setIfPresent(QJsonObject& object, const QString& key, const std::optional<QString>& value)
{
    if (value)
        object.insert(key, *value);
}

QJsonObject stackTraceJson(const ReportEvent::StackTrace& trace)
{
    QJsonArray frames;
    // Frames keep their order, and one with no known field still takes its place as an empty
    // object.
    for (const auto& frame : trace.frames) {
        QJsonObject object;
        setIfPresent(object, QStringLiteral("package"), frame.package);
        setIfPresent(object, QStringLiteral("filename"), frame.fileName);
        setIfPresent(object, QStringLiteral("function"), frame.function);
        frames.append(object);
    }
    return {{QStringLiteral("frames"), frames}};
}

QString timestampText(const QDateTime& time)
{
    // Times of any zone come out in UTC: 14:30 at UTC+3 becomes 11:30:00.000Z.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

QString ReportEvent::levelName(Level level)
{
    switch (level) {
    case Level::info:
        return QStringLiteral("info");
    case Level::warning:
        return QStringLiteral("warning");
    case Level::error:
        return QStringLiteral("error");
    }
    // Reached only by a value outside the enumeration, which is reported as an error. The switch
    // has no default, so a compiler can warn when a new level isn't named here.
    return QStringLiteral("error");
}

QJsonObject ReportEvent::toJson() const
{
    QJsonObject json{
        {QStringLiteral("event_id"), eventId},
        {QStringLiteral("timestamp"), timestampText(timestamp)},
        {QStringLiteral("level"), levelName(level)},
        {QStringLiteral("platform"), QStringLiteral("linux")},
        {QStringLiteral("environment"), environment},
        {QStringLiteral("fingerprint"), QJsonArray::fromStringList(fingerprint)},
    };
    setIfPresent(json, QStringLiteral("message"), message);
    setIfPresent(json, QStringLiteral("server_name"), serverName);
    // A user record whose three fields are all absent gives an empty object, not a missing key.
    // Scrubbed events that had a user look like this.
    if (user) {
        QJsonObject object;
        setIfPresent(object, QStringLiteral("ip_address"), user->ipAddress);
        setIfPresent(object, QStringLiteral("email"), user->email);
        setIfPresent(object, QStringLiteral("username"), user->username);
        json.insert(QStringLiteral("user"), object);
    }
    if (!exceptions.empty()) {
        QJsonArray array;
        for (const auto& exception : exceptions) {
            QJsonObject object{{QStringLiteral("type"), exception.type}};
            setIfPresent(object, QStringLiteral("value"), exception.value);
            // An absent trace leaves the key out; a present trace without frames gives an object
            // with an empty "frames" array.
            if (exception.stackTrace)
                object.insert(QStringLiteral("stacktrace"), stackTraceJson(*exception.stackTrace));
            array.append(object);
        }
        json.insert(QStringLiteral("exceptions"), array);
    }
    if (!threads.empty()) {
        QJsonArray array;
        for (const auto& thread : threads) {
            QJsonObject object{{QStringLiteral("id"), thread.id}};
            if (thread.stackTrace)
                object.insert(QStringLiteral("stacktrace"), stackTraceJson(*thread.stackTrace));
            array.append(object);
        }
        json.insert(QStringLiteral("threads"), array);
    }
    // This is the event's own trace, separate from those written inside its exceptions and
    // threads.
    if (stackTrace)
        json.insert(QStringLiteral("stacktrace"), stackTraceJson(*stackTrace));
    if (!images.empty()) {
        QJsonArray array;
        for (const auto& image : images) {
            QJsonObject object;
            setIfPresent(object, QStringLiteral("code_file"), image.codeFile);
            array.append(object);
        }
        json.insert(QStringLiteral("images"), array);
    }
    // Breadcrumbs go out in the order of the vector, which the client fills oldest first.
    QJsonArray crumbs;
    for (const auto& crumb : breadcrumbs) {
        QJsonObject object{{QStringLiteral("timestamp"), timestampText(crumb.timestamp)},
                           {QStringLiteral("level"), levelName(crumb.level)},
                           {QStringLiteral("category"), crumb.category}};
        setIfPresent(object, QStringLiteral("message"), crumb.message);
        crumbs.append(object);
    }
    json.insert(QStringLiteral("breadcrumbs"), crumbs);
    QJsonObject tagObject;
    for (auto it = tags.begin(); it != tags.end(); ++it)
        tagObject.insert(it.key(), it.value());
    json.insert(QStringLiteral("tags"), tagObject);
    json.insert(QStringLiteral("extra"), QJsonObject::fromVariantMap(extra));
    // Each context becomes a nested object under its own name, so two contexts may use the same
    // inner keys without clashing.
    QJsonObject contextObject;
    for (auto it = contexts.begin(); it != contexts.end(); ++it)
        contextObject.insert(it.key(), QJsonObject::fromVariantMap(it.value()));
    json.insert(QStringLiteral("contexts"), contextObject);
    QJsonArray attachmentArray;
    for (const auto& attachment : attachments) {
        // Only the start of the type counts and its case matters: "text/plain; charset=utf-8" is
        // carried as text, "application/json" in Base64. The "encoding" value and the data below
        // both follow this flag, so a reader can tell how to decode the bytes.
        const bool text = attachment.contentType.startsWith(QLatin1String("text/"));
        attachmentArray.append(QJsonObject{
            {QStringLiteral("filename"), attachment.fileName},
            {QStringLiteral("content_type"), attachment.contentType},
            {QStringLiteral("encoding"), text ? QStringLiteral("utf-8") : QStringLiteral("base64")},
            {QStringLiteral("data"),
             text ? QString::fromUtf8(attachment.bytes) : QString::fromLatin1(attachment.bytes.toBase64())},
        });
    }
    json.insert(QStringLiteral("attachments"), attachmentArray);
    return json;
}

} // namespace Velmor
