#pragma once

#include "VelmorUpdates/UpdateConfiguration.h"
#include "VelmorUpdates/UpdateFeed.h"

#include <QObject>
#include <QPointer>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace Velmor {

// One look at the feed: fetch it and its signature (each bounded in size, all within one deadline, never
// redirected to an address that is not secure), verify the signature, and only then parse it.
// Finishes exactly once, with `succeeded` or `failed`, on the GUI thread.
class UpdateCycle : public QObject {
    Q_OBJECT
public:
    enum class Failure {
        network = 1,
        timeout = 2,
        tooLarge = 3,
        insecureRedirect = 4,
        badSignature = 5,
        badFeed = 6,
        notConfigured = 7,
    };

    static inline const QString errorDomain = QStringLiteral("VelmorUpdates");

    UpdateCycle(QNetworkAccessManager* network, UpdateConfiguration configuration,
                std::chrono::milliseconds deadline, QObject* parent = nullptr);
    ~UpdateCycle() override;

    void start();

signals:
    void succeeded(const Velmor::UpdateFeed& feed);
    void failed(Velmor::UpdateCycle::Failure failure, const QString& reason);

private:
    void fetch(const QUrl& url, qsizetype limit, void (UpdateCycle::*done)(const QByteArray&));
    void feedArrived(const QByteArray& bytes);
    void signatureArrived(const QByteArray& bytes);
    void fail(Failure failure, const QString& reason);
    void stopReply();

    QNetworkAccessManager* m_network;
    UpdateConfiguration m_configuration;
    std::chrono::milliseconds m_deadline;
    QTimer* m_timer = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_feed;
    bool m_finished = false;
};

} // namespace Velmor
