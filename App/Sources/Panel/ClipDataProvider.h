#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace Pellorin {

class ClipReading;

// One piece of a drag's data, read from the store when a drop target asks for it. The first pieces of
// a drag start reading in the background as the drag starts, so a drop seldom waits on the store; a
// request that comes before that read has finished reads on its own. Safe to ask from any thread.
class ClipDataProvider {
public:
    struct Content {
        enum class Kind {
            joinedText, // the plain texts of all `ids`, joined by line feeds
            text,       // the plain text of the one item
            image,      // the item's stored representation of `type`, also as the file `fileName`
        };
        Kind kind = Kind::text;
        QList<QUuid> ids;
        QString type;
        QString fileName;
    };

    ClipDataProvider(std::shared_ptr<ClipReading> store, Content content);

    const Content& content() const { return m_content; }

    // Starts reading the data off the calling thread; `alsoPNG` converts an image that is not a PNG
    // as well. Nothing waits for it.
    void prefetch(bool alsoPNG = false);
    bool prefetchStarted() const { return m_prefetchStarted; }
    // The data, as prefetched or read now; absent when the store has none (store errors included).
    std::optional<QByteArray> data() const;
    // An image's data as PNG, converted when it is stored in another format.
    std::optional<QByteArray> pngData() const;
    // An image's drag file, written on the first request and the same path on every later one.
    std::optional<QString> writeFile();

    // Reads the content's data from the store; absent on a store error or when there is none.
    static std::optional<QByteArray> load(const ClipReading& store, const Content& content);
    static std::optional<QByteArray> asPNG(const QByteArray& data);

private:
    struct State;
    std::shared_ptr<ClipReading> m_store;
    Content m_content;
    std::shared_ptr<State> m_state;
    bool m_prefetchStarted = false;
};

} // namespace Pellorin
