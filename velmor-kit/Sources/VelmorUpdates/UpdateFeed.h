#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace Velmor {

// The update feed: an XML list of releases, each with its version, its date and the https page the user
// downloads it from.
//
//   <updates>
//     <release version="1.2.0" date="2026-12-01" page="https://example.org/pellorin/1.2.0">
//       <notes>What changed, in plain text.</notes>
//     </release>
//   </updates>
//
// The bytes reach the parser only after their signature was verified, but a signed feed is still checked
// as outside input: no DTD, bounded sizes, and releases with a version that is not plain ASCII numbers
// or a page that is not https are skipped with a log line.
struct UpdateFeed {
    struct Release {
        QString version;
        QString date;
        QUrl page;
        QString notes;
        bool operator==(const Release&) const = default;
    };

    QList<Release> releases;

    static constexpr qsizetype maximumSize = 1024 * 1024;
    static constexpr qsizetype maximumReleases = 1000;
    static constexpr qsizetype maximumVersionLength = 64;
    static constexpr qsizetype maximumNotesLength = 16 * 1024;

    // Absent, with the reason in `error`, when the bytes are not a feed.
    static std::optional<UpdateFeed> parse(const QByteArray& bytes, QString* error = nullptr);

    // Digits separated by single dots, ASCII only.
    static bool isPlainVersion(const QString& text);
    // Compares two plain versions numerically, piece by piece (missing pieces are 0): <0, 0 or >0.
    static int compareVersions(const QString& lhs, const QString& rhs);

    // The releases newer than `current`, newest first.
    QList<Release> newerThan(const QString& current) const;
};

} // namespace Velmor
