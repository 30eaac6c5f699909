/*
 * Decides whether update checks can run and with which feed address and key. make() checks the
 * build values, the key and then the address, and stops at the first that fails; isSecureAddress()
 * is the address rule.
 */
#include "VelmorUpdates/UpdateConfiguration.h"

#include "VelmorUpdates/UpdateSignature.h"

#include <QHostAddress>

namespace Velmor {

bool UpdateConfiguration::isSecureAddress(const QUrl& url)
{
    // User names and passwords in the address are refused for https too.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QUrl UpdateConfiguration::signatureURL(const QUrl& feedURL)
{
    QUrl url = feedURL;
    // Only the path grows and the query stays: /feed.json?a=1#b becomes /feed.json.sig?a=1.
    url.setPath(feedURL.path() + QStringLiteral(".sig"));
    url.setFragment(QString());
    return url;
}

std::optional<UpdateConfiguration> UpdateConfiguration::make(const QString& buildFeedURL,
                                                             const QString& buildPublicKey,
                                                             const std::optional<QString>& feedOverride,
                                                             QString* why)
{
    // The reason is written only on failure and only if the caller passed a place for it.
    const auto off = [why](const QString& reason) -> std::optional<UpdateConfiguration> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (buildFeedURL.isEmpty() || buildPublicKey.isEmpty())
        return off(
            QStringLiteral("Обновления: в BuildInfo нет feedURL или updatePublicKey — проверка выключена"));
    const std::optional<QByteArray> key = UpdateSignature::publicKey(buildPublicKey.toLatin1());
    if (!key)
        return off(QStringLiteral("Обновления: открытый ключ не 32 байта в base64 — проверка выключена"));
    // The override replaces just the address; the key still comes from the build. Strict parsing
    // makes a malformed address invalid instead of repairing it, and an empty override fails the
    // check below.
    const QUrl feed(feedOverride.value_or(buildFeedURL), QUrl::StrictMode);
    if (!isSecureAddress(feed))
        return off(QStringLiteral("Обновления: адрес ленты не https — проверка выключена"));
    return UpdateConfiguration{feed, *key};
}

} // namespace Velmor
