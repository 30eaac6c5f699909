#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Velmor {

// The release notes shipped with the application: a small Markdown subset read line by line into
// releases (newest first, as written) and their titled sections of items.
struct Changelog {
    struct Section {
        QString title;
        QStringList items;
        bool operator==(const Section&) const = default;
    };

    struct Release {
        std::optional<QString> version;
        std::optional<QString> date;
        QList<Section> sections;

        // Unreleased releases share one identity, and so do releases written with the same version.
        QString id() const { return version.value_or(QStringLiteral("unreleased")); }
        bool isReleased() const { return version.has_value(); }
        bool operator==(const Release&) const = default;
    };

    QList<Release> releases;
    bool isEnglish = false;

    bool operator==(const Changelog&) const = default;

    // Never fails: lines it does not understand are skipped.
    static Changelog parse(const QString& text, bool english);
    static Release parseReleaseHeader(const QString& header);

    // The notes in `folder` (CHANGELOG.md, and CHANGELOG.en.md for English readers): absent when neither
    // file is there or the chosen one is not UTF-8.
    static std::optional<Changelog> bundled(const QString& folder, const QStringList& preferredLocalizations);
    // The application's own notes, from its resources, in the user's language.
    static std::optional<Changelog> bundled();
    // The languages the bundled notes come in, ordered by the user's preference.
    static QStringList preferredLocalizations(const QStringList& userLanguages);
    static bool isEnglishPath(const QString& path);

    // A file larger than this is not release notes and is not read.
    static constexpr qint64 maximumFileSize = 4 * 1024 * 1024;

    QList<Release> released() const;
    std::optional<Release> release(const QString& version) const;
    // Released releases above `after` and up to and including `upTo`, in file order.
    QList<Release> releasesAfter(const QString& after, const QString& upTo) const;
};

} // namespace Velmor
