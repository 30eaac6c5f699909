/*
 * Reads and decodes images on worker threads and hands them back on the thread that owns the
 * cache. A request marks its hash in m_loading and starts a worker, which ends by queueing a call
 * to finish; that stores the image, emits a signal and answers the waiters. Workers touch neither
 * m_loading nor m_cache, which is why these need no lock.
 */
#include "Support/ThumbnailCache.h"

#include "VelmorDiagnostics/Log.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPointer>

namespace Pellorin {

ThumbnailCache::ThumbnailCache(Loader loader, qint64 costLimit, QObject* parent)
    : QObject(parent)
    , m_loader(std::move(loader))
    , m_cache(costLimit)
{
    m_pool.setMaxThreadCount(2);
    m_pool.setObjectName(QStringLiteral("ThumbnailCache"));
}

// Loads not yet started are dropped and running ones are waited for, so the members outlive each
// worker. Waiters still registered are not called.
ThumbnailCache::~ThumbnailCache()
{
    m_pool.clear();
    m_pool.waitForDone();
}

// Widened before multiplying, so large sides cannot overflow an int. An image of 1024 × 1024 costs
// 4 MiB, so the default limit holds 16 of them.
qint64 ThumbnailCache::cost(const QImage& image)
{
    return qint64(image.width()) * image.height() * 4;
}

std::optional<QImage> ThumbnailCache::cached(const QString& hash) const
{
    if (const QImage* image = m_cache.object(hash))
        return *image;
    return std::nullopt;
}

// When the image is cached, `done` runs before this call returns; callers must be ready for that.
void ThumbnailCache::image(const QString& hash, QObject* context, Completion done)
{
    if (std::optional<QImage> image = cached(hash)) {
        done(image);
        return;
    }
    request(hash);
    // Appending after the request loses nothing: finish arrives through the event queue, not
    // during this call. hasContext is kept apart because a QPointer reads null both for no context
    // and for a destroyed one.
    m_loading[hash].append({context, context != nullptr, std::move(done)});
}

void ThumbnailCache::request(const QString& hash)
{
    if (hash.isEmpty() || m_loading.contains(hash) || m_cache.contains(hash))
        return;
    m_loading.insert(hash, {});
    ++m_loadsStarted;
    QPointer<ThumbnailCache> self(this);
    Loader loader = m_loader;
    m_pool.start([self, loader, hash] {
        std::optional<QImage> image;
        try {
            if (const std::optional<QByteArray> data = loader(hash))
                image = decode(*data);
        } catch (const std::exception& error) {
            Velmor::Log::warn(
                QStringLiteral("Thumbnail load failed: %1").arg(QString::fromUtf8(error.what())));
        } catch (...) {
            Velmor::Log::warn(QStringLiteral("Thumbnail load failed"));
        }
        if (self)
            QMetaObject::invokeMethod(
                self.data(),
                [self, hash, image] {
                    if (self)
                        self->finish(hash, image);
                },
                Qt::QueuedConnection);
    });
}

// Only the longer side counts: 4000 × 3000 is read as 1024 × 768.
std::optional<QImage> ThumbnailCache::decode(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > maxDecodedSide)
        reader.setScaledSize(size.scaled(maxDecodedSide, maxDecodedSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Painting converts to this format anyway; doing it here keeps that off the GUI thread.
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
    return image;
}

void ThumbnailCache::finish(const QString& hash, const std::optional<QImage>& image)
{
    // Taken out before any callback runs, so a slot or waiter may ask for the same hash again.
    const QList<Waiter> waiters = m_loading.take(hash);
    std::optional<QImage> answer = cached(hash);
    if (!answer && image) {
        answer = image;
        // QCache deletes an object at once when its cost exceeds the whole limit, so the answer
        // comes from the loaded image and is not read back.
        m_cache.insert(hash, new QImage(*image), cost(*image));
    }
    if (answer)
        emit imageLoaded(hash);
    else
        emit imageFailed(hash);
    for (const Waiter& waiter : waiters) {
        if (waiter.hasContext && !waiter.context)
            continue;
        waiter.done(answer);
    }
}

void ThumbnailCache::waitForLoads()
{
    m_pool.waitForDone();
    // The workers have only posted their results by now; this delivers them without an event loop.
    // It must run on the thread that owns the cache.
    QCoreApplication::sendPostedEvents(this);
}

} // namespace Pellorin
