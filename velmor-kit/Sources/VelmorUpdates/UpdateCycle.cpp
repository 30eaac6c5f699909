/*
 * Runs one update check: it downloads the feed, then the signature file next to it, verifies the
 * signature and only then parses the feed. fetch() does both downloads and hands the body to the
 * next step through a member pointer. m_reply names the download in progress and m_finished closes
 * the cycle, so late signals are ignored and the cycle ends in either succeeded or failed. One
 * timer, started in start(), covers both downloads.
 */
#include "VelmorUpdates/UpdateCycle.h"

#include "VelmorUpdates/UpdateSignature.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace Velmor {

UpdateCycle::UpdateCycle(QNetworkAccessManager* network, UpdateConfiguration configuration,
                         std::chrono::milliseconds deadline, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_configuration(std::move(configuration))
    , m_deadline(deadline)
{
}

// Ends a running download without emitting failed.
UpdateCycle::~UpdateCycle()
{
    stopReply();
}

void UpdateCycle::start()
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this,
            [this] { fail(Failure::timeout, QStringLiteral("Обновления: лента не пришла вовремя")); });
    m_timer->start(m_deadline);
    fetch(m_configuration.feedURL, UpdateFeed::maximumSize, &UpdateCycle::feedArrived);
}

void UpdateCycle::fetch(const QUrl& url, qsizetype limit, void (UpdateCycle::*done)(const QByteArray&))
{
    QNetworkRequest request(url);
    // With this policy a redirect waits until redirectAllowed() is emitted, which gives the
    // handler below the chance to check each target first.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // Skips the cache, so the feed and its signature are both fetched from the network.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader, QCoreApplication::applicationName() +
                                                            QLatin1Char('/') +
                                                            QCoreApplication::applicationVersion());
    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;
    // Without its signature file the feed can't be trusted, however the file went missing.
    const bool isSignature = done == &UpdateCycle::signatureArrived;
    // The same error means different things for the two files: a 404 for the feed is reported as
    // network, a 404 for the signature as badSignature. An insecure redirect keeps its own kind
    // for both.
    const auto failFetch = [this, isSignature](Failure failure, const QString& reason) {
        if (isSignature && failure != Failure::timeout && failure != Failure::insecureRedirect)
            fail(Failure::badSignature, QStringLiteral("Обновления: подписи ленты нет (%1)").arg(reason));
        else
            fail(failure, reason);
    };

    connect(reply, &QNetworkReply::redirected, this, [this, reply, failFetch](const QUrl& target) {
        if (UpdateConfiguration::isSecureAddress(target))
            emit reply->redirectAllowed();
        else
            failFetch(Failure::insecureRedirect,
                      QStringLiteral("Обновления: лента перенаправлена на адрес не по https"));
    });
    // The body is counted as it arrives, whatever the headers announce (a chunked or unannounced body has
    // no length to judge): Qt holds no more than the limit before it stops reading from the network, and
    // what we took is never more than one byte past it.
    reply->setReadBufferSize(limit + 1);
    // Said again once the answer has begun: the network thread may not have made its side of the reply
    // when the first word reached it, and would then read on without a bound.
    connect(reply, &QNetworkReply::metaDataChanged, reply,
            [reply, limit] { reply->setReadBufferSize(limit + 1); });
    auto body = std::make_shared<QByteArray>();
    // Reads up to one byte past the limit, which is enough to notice an oversized body. With a
    // limit of 100 and 100 bytes taken, one more byte is asked for; if it comes, the size is 101
    // and the cycle fails.
    const auto take = [reply, limit, body, failFetch] {
        *body += reply->read(limit + 1 - body->size());
        if (body->size() > limit) {
            failFetch(Failure::tooLarge, QStringLiteral("Обновления: ответ больше %1 байт").arg(limit));
            return false;
        }
        return true;
    };
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, take] {
        if (!m_finished && reply == m_reply)
            take();
    });
    // Stops early when the announced length is already too large. An unknown length is reported as
    // -1 and passes, leaving the byte count to decide.
    connect(reply, &QNetworkReply::downloadProgress, this, [limit, failFetch](qint64, qint64 total) {
        if (total > limit)
            failFetch(Failure::tooLarge, QStringLiteral("Обновления: ответ больше %1 байт").arg(limit));
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, done, failFetch, take, body] {
        if (m_finished || reply != m_reply)
            return;
        // Collects what is still buffered since the last readyRead; without this the end of the
        // body could be missing.
        if (!take())
            return;
        // Cleared before the next step runs, because feedArrived() starts a second download that
        // sets m_reply again.
        m_reply = nullptr;
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            failFetch(Failure::network,
                      QStringLiteral("Обновления: сеть ответила ошибкой %1").arg(int(reply->error())));
            return;
        }
        // A reply without a status code reads as 0 and fails like any other code than 200.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200) {
            failFetch(Failure::network, QStringLiteral("Обновления: сервер ответил %1").arg(status));
            return;
        }
        (this->*done)(*body);
    });
}

void UpdateCycle::feedArrived(const QByteArray& bytes)
{
    // The raw bytes are kept because the signature covers them exactly as received.
    m_feed = bytes;
    fetch(UpdateConfiguration::signatureURL(m_configuration.feedURL), UpdateSignature::maximumFileSize,
          &UpdateCycle::signatureArrived);
}

void UpdateCycle::signatureArrived(const QByteArray& bytes)
{
    // Parsing waits until the signature has matched, so the parser doesn't see bytes that the key
    // didn't sign.
    const std::optional<QByteArray> signature = UpdateSignature::signature(bytes);
    if (!signature || !UpdateSignature::verify(m_feed, *signature, m_configuration.publicKey)) {
        fail(Failure::badSignature, QStringLiteral("Обновления: подпись ленты не сходится"));
        return;
    }
    QString why;
    const std::optional<UpdateFeed> feed = UpdateFeed::parse(m_feed, &why);
    if (!feed) {
        fail(Failure::badFeed, QStringLiteral("Обновления: лента не читается: ") + why);
        return;
    }
    // The cycle is closed and the timer stopped before the signal goes out, so a receiver finds it
    // finished and no timeout can follow.
    m_finished = true;
    m_timer->stop();
    emit succeeded(*feed);
}

// The first failure wins: later calls return at once, so a size error seen by two handlers is
// reported once.
void UpdateCycle::fail(Failure failure, const QString& reason)
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_timer)
        m_timer->stop();
    stopReply();
    emit failed(failure, reason);
}

void UpdateCycle::stopReply()
{
    // abort() emits finished synchronously, so m_reply is cleared and the signals are disconnected
    // first; otherwise the handler would run for a download that was given up. The reply is
    // deleted later because this may be running inside one of its own signals.
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

} // namespace Velmor
