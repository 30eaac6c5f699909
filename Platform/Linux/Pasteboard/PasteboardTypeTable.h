#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Platform::PasteboardTypeTable {

// The program's type identifiers and the X11 selection targets they travel as, which are the MIME types a
// Wayland offer carries too: both clipboards read and write through this one table. It serves both
// directions: reading picks the first offered of readTargets, writing offers all of writeTargets.
struct Mapping {
    QString type;
    QList<QByteArray> readTargets; // in order of preference
    QList<QByteArray> writeTargets;
};

const QList<Mapping>& table();

// The identifiers the table knows about.
inline const QString plainText = QStringLiteral("public.utf8-plain-text");
inline const QString fileURL = QStringLiteral("public.file-url");
inline const QString url = QStringLiteral("public.url");
inline const QString ownMarker = QStringLiteral("app.pellorin.own");

// Targets that describe the selection or its owner rather than hold content, formats private to the
// process that offers them, and formats bound to the document or page copied from (a name carrying a
// process id or a path, a link back into the document, the page's address): never read, never kept and
// never offered again. One table for the X11 targets and the Wayland MIME types alike.
bool isBookkeepingTarget(const QByteArray& target);

// The mapping whose readTargets include the target, if any.
const Mapping* mappingForTarget(const QByteArray& target);
// The mapping of a type identifier, if it has one.
const Mapping* mappingForType(const QString& type);

// The targets a type is offered under when written: the table's, or the identifier itself; none for a
// bookkeeping or private target.
QList<QByteArray> writeTargets(const QString& type);

// One read source: the type it yields and the target its bytes come from.
struct ReadSource {
    QString type;
    QByteArray target;
    bool operator==(const ReadSource&) const = default;
};

// The types an owner's target list yields, in the order the owner lists them: a mapped type at the
// position of its first offered target, read from its most preferred offered target; an unknown target
// under its own name; bookkeeping targets, duplicates and names that would shadow a mapped type left out.
QList<ReadSource> readSources(const QList<QByteArray>& offeredTargets);

// The URIs of a text/uri-list body: one per line, CRLF or LF, '#' comment lines and blank lines skipped.
QList<QByteArray> parseUriList(const QByteArray& body);
// The URIs of an x-special/gnome-copied-files body ("copy" or "cut", then one URI per line).
QList<QByteArray> parseGnomeCopiedFiles(const QByteArray& body);
bool isFileUri(const QByteArray& uri);

// Whether the target is plain text in UTF-16, which is kept converted to UTF-8 like every text.
bool isUtf16Target(const QByteArray& target);
// A UTF-16 text body (little-endian unless a byte order mark says otherwise) as UTF-8, without the NUL
// characters some owners end it with.
QByteArray utf8FromUtf16(const QByteArray& body);

// The first line of a text/x-moz-url body (UTF-16 as browsers write it, or UTF-8), as UTF-8.
QByteArray firstLineOfMozUrl(const QByteArray& body);

} // namespace Platform::PasteboardTypeTable
