#include "VelmorDiagnostics/ReportTransport.h"

#include "VelmorDiagnostics/Log.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

namespace Velmor {

namespace {
const char* const statusTakenProperty = "velmorStatusTaken";
} // namespace

ReportTransport& ReportTransport::shared()
{
    // Kept for the whole process (a late flush or count must not meet a deleted object), and living on
    // the GUI thread, whose event loop carries its requests, whichever thread asks first.
    static ReportTransport* const transport = [] {
        auto* created = new ReportTransport;
        if (QCoreApplication* app = QCoreApplication::instance(); app && created->thread() != app->thread())
            created->moveToThread(app->thread());
        // The network layer runs a thread of its own, which must end before the application object does:
        // one still delivering events past it reads what the application took down, and the program
        // crashed on its way out.
        qAddPostRoutine([] { shared().endNetwork(); });
        return created;
    }();
    return *transport;
}

void ReportTransport::endNetwork()
{
    // Its replies go with it, unfinished: none of them counts any more.
    delete m_network;
    m_network = nullptr;
    if (m_inFlight.exchange(0) > 0)
        emit idle();
}

ReportTransport::ReportTransport(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
}

ReportTransport::~ReportTransport() = default;

bool ReportTransport::post(const QUrl& endpoint, const QByteArray& json)
{
    if (!m_network || m_inFlight.load() >= maxInFlight)
        return false;
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(int(std::chrono::milliseconds(requestTimeout).count()));
    ++m_inFlight;
    QNetworkReply* reply = m_network->post(request, json);
    // Only the status counts. The request ends as soon as the status is known, so an answer's body is never
    // read: bounding the body by the reply's read buffer alone held only while the GUI thread kept up with
    // the network thread, and on a starved machine hundreds of megabytes of an endless answer were read
    // ahead.
    reply->setReadBufferSize(answerLimit);
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        reply->setReadBufferSize(answerLimit);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool redirect = status >= 300 && status < 400; // followed by the network layer, not final
        if (status >= 200 && !redirect && !reply->property(statusTakenProperty).isValid()) {
            reply->setProperty(statusTakenProperty, status);
            reply->abort();
        }
    });
    // What arrives before the abort is read and dropped, never kept.
    connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->skip(reply->bytesAvailable()); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
    return true;
}

void ReportTransport::finished(QNetworkReply* reply)
{
    reply->deleteLater();
    // A request we ended once its status was known has that status as its whole outcome.
    const QVariant taken = reply->property(statusTakenProperty);
    const int status =
        taken.isValid() ? taken.toInt() : reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if ((reply->error() == QNetworkReply::NoError || taken.isValid()) && status >= 200 && status < 300) {
        ++m_delivered;
    } else {
        // The error's name, not its text: Qt's text quotes the whole address, and an address may hold a key.
        const QString failure =
            status > 0 ? QStringLiteral("HTTP %1").arg(status)
                       : QString::fromLatin1(
                             QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error()));
        {
            std::lock_guard lock(m_failureMutex);
            m_lastFailure = failure;
        }
        ++m_failed;
        Log::warn(QStringLiteral("Отчёт об ошибке не доставлен: %1").arg(failure));
    }
    if (--m_inFlight == 0)
        emit idle();
}

bool ReportTransport::waitForIdle(std::chrono::milliseconds timeout)
{
    if (m_inFlight.load() == 0)
        return true;
    if (QThread::currentThread() != thread()) {
        // Another thread can't run our event loop: watch the count until the time is up.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (m_inFlight.load() > 0 && std::chrono::steady_clock::now() < deadline)
            QThread::msleep(10);
        return m_inFlight.load() == 0;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &ReportTransport::idle, &loop, &QEventLoop::quit);
    timer.start(timeout);
    loop.exec();
    return m_inFlight.load() == 0;
}

ReportTransport::Counts ReportTransport::counts() const
{
    std::lock_guard lock(m_failureMutex);
    return {m_delivered.load(), m_failed.load(), m_inFlight.load(), m_lastFailure};
}

} // namespace Velmor
