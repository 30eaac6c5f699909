/*
 * Holds one report as a plain value that is copied, changed and compared without any shared state.
 * The client fills it, hooks may rewrite it, and toJson() turns it into the document. Optional
 * fields keep "not known" apart from "empty", and the JSON keeps that difference.
 */
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace Velmor {

// One error report as the reporting client sends it: a JSON document.
struct ReportEvent {
    // A new level also needs its name in levelName(), which otherwise answers "error".
    enum class Level { info, warning, error };

    struct User {
        std::optional<QString> ipAddress;
        std::optional<QString> email;
        std::optional<QString> username;
        bool operator==(const User&) const = default;
    };
    struct Frame {
        std::optional<QString> package;
        std::optional<QString> fileName;
        std::optional<QString> function;
        bool operator==(const Frame&) const = default;
    };
    struct StackTrace {
        std::vector<Frame> frames;
        bool operator==(const StackTrace&) const = default;
    };
    struct Exception {
        QString type;
        std::optional<QString> value;
        std::optional<StackTrace> stackTrace;
        bool operator==(const Exception&) const = default;
    };
    struct Thread {
        qint64 id = 0;
        std::optional<StackTrace> stackTrace;
        bool operator==(const Thread&) const = default;
    };
    struct Image {
        std::optional<QString> codeFile;
        bool operator==(const Image&) const = default;
    };
    struct Breadcrumb {
        QDateTime timestamp;
        Level level = Level::info;
        QString category;
        std::optional<QString> message;
        bool operator==(const Breadcrumb&) const = default;
    };
    // The bytes are held raw; contentType decides only in toJson() how they are written.
    struct Attachment {
        QByteArray bytes;
        QString fileName;
        QString contentType;
        bool operator==(const Attachment&) const = default;
    };

    QString eventId;
    QDateTime timestamp;
    // The client's prepare() doesn't set the level, so a report is an error unless `configure` or
    // the hook changes it.
    Level level = Level::error;
    std::optional<QString> message;
    QString environment;
    std::optional<User> user;
    std::optional<QString> serverName;
    std::vector<Exception> exceptions;
    std::vector<Thread> threads;
    std::optional<StackTrace> stackTrace;
    std::vector<Image> images;
    std::vector<Breadcrumb> breadcrumbs;
    QStringList fingerprint;
    QMap<QString, QString> tags;
    QVariantMap extra;
    QMap<QString, QVariantMap> contexts;
    std::vector<Attachment> attachments;

    // Compares every field, the identifier and time included, so two events prepared from the same
    // message differ. The nested types define their own equality because this default needs it.
    bool operator==(const ReportEvent&) const = default;

    static QString levelName(Level level);
    // The document that is sent. Attachments of text types are carried as text, others in Base64.
    QJsonObject toJson() const;
};

} // namespace Velmor
