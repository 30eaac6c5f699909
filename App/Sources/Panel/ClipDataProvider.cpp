/*
 * Produces the bytes of one piece of a drag, either ahead of time on a pool thread or at once on
 * the thread that asks. prefetch() leaves its results in a State it shares with the pool task;
 * data() and pngData() look there first, and data() falls back to load(), which does the store
 * reading for both paths. pngData() and writeFile() get their raw bytes through data(), so a
 * finished prefetch serves them too. A store error and a missing item look the same to the caller:
 * an absent value.
 */
#include "Panel/ClipDataProvider.h"

#include "Panel/DragFiles.h"
#include "PellorinCore/PasteboardTypes.h"
#include "PellorinStorage/ClipReading.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QThreadPool>

#include <mutex>

namespace Pellorin {

// Shared with the background read, which may outlive the drag.
struct ClipDataProvider::State {
    // Guards `prefetched` and `png`. It is held just to look or to store, not during a store read
    // or a conversion, so a request that comes mid-prefetch does not block on it.
    std::mutex dataLock;
    std::optional<QByteArray> prefetched;
    std::optional<QByteArray> png;
    // Guards `writtenFile` alone; the file itself is written with the lock released.
    std::mutex fileLock;
    std::optional<QString> writtenFile;
};

ClipDataProvider::ClipDataProvider(std::shared_ptr<ClipReading> store, Content content)
    : m_store(std::move(store))
    , m_content(std::move(content))
    , m_state(std::make_shared<State>())
{
}

// Static and free of members, so the pool task can run it on its own copies after the provider is
// gone. Exceptions end here because one that left a pool thread would end the program.
std::optional<QByteArray> ClipDataProvider::load(const ClipReading& store, const Content& content)
{
    try {
        switch (content.kind) {
        case Content::Kind::joinedText:
            return store.joinedPlainText(content.ids).toUtf8();
        case Content::Kind::text:
            if (content.ids.isEmpty())
                return std::nullopt;
            if (const auto text = store.plainText(content.ids.first()))
                return text->toUtf8();
            return std::nullopt;
        case Content::Kind::image:
            if (content.ids.isEmpty())
                return std::nullopt;
            for (const ClipRepresentation& representation : store.representations(content.ids.first())) {
                if (representation.type == content.type)
                    return representation.data;
            }
            return std::nullopt;
        }
    } catch (const std::exception&) {
        // A drop target gets nothing for this type; the drag itself goes on.
    }
    return std::nullopt;
}

// No format name is given, so the reader detects it from the bytes. PNG is lossless: the 80 sets
// the compression effort, not the picture quality.
std::optional<QByteArray> ClipDataProvider::asPNG(const QByteArray& data)
{
    QBuffer input;
    input.setData(data);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    QImage image;
    if (!reader.read(&image))
        return std::nullopt;
    QByteArray png;
    QBuffer output(&png);
    output.open(QIODevice::WriteOnly);
    // Fast over small: a drop target decodes it at once, and a large picture must not hold up the drop.
    if (!image.save(&output, "PNG", 80))
        return std::nullopt;
    return png;
}

// Just the first call counts: a later one with `alsoPNG` set does not add the conversion.
void ClipDataProvider::prefetch(bool alsoPNG)
{
    if (m_prefetchStarted)
        return;
    m_prefetchStarted = true;
    // Captures copies and shared pointers instead of `this`, which keeps the store and the State
    // alive until the task ends.
    QThreadPool::globalInstance()->start(
        [store = m_store, content = m_content, state = m_state, alsoPNG] {
            std::optional<QByteArray> data = load(*store, content);
            std::optional<QByteArray> png;
            if (alsoPNG && data && content.kind == Content::Kind::image &&
                content.type != PasteboardTypes::png)
                png = asPNG(*data);
            // Taken after the conversion, so data and PNG appear together. A PNG that pngData()
            // stored in the meantime stays, and a failed read leaves `prefetched` empty, so data()
            // tries the store again.
            const std::lock_guard lock(state->dataLock);
            if (!state->prefetched)
                state->prefetched = std::move(data);
            if (!state->png && png)
                state->png = std::move(png);
        },
        1); // ahead of background housekeeping: the user is waiting for the drop
}

// A fallback read is not kept: until the prefetch has delivered, each call reads the store anew.
std::optional<QByteArray> ClipDataProvider::data() const
{
    {
        const std::lock_guard lock(m_state->dataLock);
        if (m_state->prefetched)
            return m_state->prefetched;
    }
    return load(*m_store, m_content);
}

std::optional<QByteArray> ClipDataProvider::pngData() const
{
    if (m_content.kind != Content::Kind::image)
        return std::nullopt;
    {
        const std::lock_guard lock(m_state->dataLock);
        if (m_state->png)
            return m_state->png;
    }
    // Called with the lock released, since data() takes the same mutex and a std::mutex cannot be
    // locked twice by one thread.
    const std::optional<QByteArray> raw = data();
    if (!raw)
        return std::nullopt;
    std::optional<QByteArray> png = m_content.type == PasteboardTypes::png ? raw : asPNG(*raw);
    if (png) {
        const std::lock_guard lock(m_state->dataLock);
        if (!m_state->png)
            m_state->png = png;
    }
    return png;
}

std::optional<QString> ClipDataProvider::writeFile()
{
    {
        const std::lock_guard lock(m_state->fileLock);
        if (m_state->writtenFile)
            return m_state->writtenFile;
    }
    if (m_content.kind != Content::Kind::image)
        return std::nullopt;
    const std::optional<QByteArray> bytes = data();
    if (!bytes)
        return std::nullopt;
    // Each write gets a folder of its own, so two threads here do not collide. A failure is not
    // remembered; the next request tries again.
    const std::optional<QString> file = DragFiles::write(*bytes, m_content.fileName);
    if (!file)
        return std::nullopt;
    const std::lock_guard lock(m_state->fileLock);
    // Two threads asking at once: the first file written is the one every request gets.
    if (!m_state->writtenFile)
        m_state->writtenFile = file;
    return m_state->writtenFile;
}

} // namespace Pellorin
