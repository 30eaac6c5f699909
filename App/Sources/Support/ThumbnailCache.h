#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

namespace Pellorin {

// Decoded thumbnails by payload hash, bounded by their pixel memory. A payload is read and decoded off
// the GUI thread, once at a time however many views ask for it; a payload that cannot be read or decoded
// is not remembered, so a later request tries again. GUI thread only, except the reads it starts.
class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    // Reads a payload file's bytes by hash; called off the GUI thread, must be safe there.
    using Loader = std::function<std::optional<QByteArray>(const QString& hash)>;
    using Completion = std::function<void(const std::optional<QImage>& image)>;

    static constexpr qint64 defaultCostLimit = 64LL * 1024 * 1024;
    // A stored thumbnail is small; a payload that decodes larger is scaled down while it is read, so a
    // hostile or mistaken file cannot take the cache's whole budget in one image.
    static constexpr int maxDecodedSide = 1024;

    explicit ThumbnailCache(Loader loader, qint64 costLimit = defaultCostLimit, QObject* parent = nullptr);
    ~ThumbnailCache() override;

    // The decoded image when it is cached.
    std::optional<QImage> cached(const QString& hash) const;
    // The image, now when cached, else once its load ends (nothing when it fails). `context` ends the
    // wait early when it is destroyed.
    void image(const QString& hash, QObject* context, Completion done);
    // Starts a load unless the image is cached or already loading; imageLoaded tells when it is in.
    void request(const QString& hash);
    bool isLoading(const QString& hash) const { return m_loading.contains(hash); }

    // Pixel count × 4, the cost an image takes of the budget.
    static qint64 cost(const QImage& image);
    qint64 totalCost() const { return m_cache.totalCost(); }
    qint64 costLimit() const { return m_cache.maxCost(); }
    int loadsStarted() const { return m_loadsStarted; }

    // Forgets every decoded image; loads in flight still end as asked.
    void clear() { m_cache.clear(); }
    // Waits for the loads in flight to end (tests, shutdown).
    void waitForLoads();

signals:
    void imageLoaded(const QString& hash);
    void imageFailed(const QString& hash);

private:
    struct Waiter {
        QPointer<QObject> context;
        bool hasContext = false;
        Completion done;
    };
    void finish(const QString& hash, const std::optional<QImage>& image);
    static std::optional<QImage> decode(const QByteArray& data);

    Loader m_loader;
    QCache<QString, QImage> m_cache;
    QHash<QString, QList<Waiter>> m_loading;
    QThreadPool m_pool;
    int m_loadsStarted = 0;
};

} // namespace Pellorin
