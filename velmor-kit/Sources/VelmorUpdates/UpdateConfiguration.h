#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace Velmor {

// Where the feed is and the key that signs it, from the build; the user default
// "velmorkit.updates.feedURL" replaces the build's address when it is set (also when it is empty).
struct UpdateConfiguration {
    QUrl feedURL;
    QByteArray publicKey;

    static inline const QString feedOverrideKey = QStringLiteral("velmorkit.updates.feedURL");

    // Absent, with the log line that says why, when checks can't run: no address or key, an address that
    // is not https, or a key that is not 32 bytes.
    static std::optional<UpdateConfiguration> make(const QString& buildFeedURL, const QString& buildPublicKey,
                                                   const std::optional<QString>& feedOverride, QString* why);

    // https, or plain http to this machine itself (127.0.0.0/8, ::1, localhost), where nobody can listen in.
    static bool isSecureAddress(const QUrl& url);
    // The signature file's address: the feed's path with ".sig" added.
    static QUrl signatureURL(const QUrl& feedURL);
};

} // namespace Velmor
