#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace Platform {

class Pasteboard;
class PasteboardItemDataProvider;

// One item of a pasteboard: an ordered list of type identifiers, each with bytes or with a provider that
// makes the bytes on request. Built by a writer and handed to Pasteboard::writeObjects(), or handed out
// by Pasteboard::pasteboardItems() for reading. Safe to use from several threads.
class PasteboardItem {
public:
    PasteboardItem() = default;
    PasteboardItem(const PasteboardItem&) = delete;
    PasteboardItem& operator=(const PasteboardItem&) = delete;

    // The item's types in the order they were first offered.
    QStringList types() const;
    bool hasType(const QString& type) const;

    // The bytes for the type, or absent. A type served by a provider asks the provider first when the
    // item is on a pasteboard and has no bytes for it yet.
    std::optional<QByteArray> data(const QString& type);

    // Offers the bytes (empty allowed) under the type; replaces earlier bytes of that type and keeps the
    // type's position.
    void setData(const QByteArray& data, const QString& type);
    // Offers the text as UTF-8.
    void setString(const QString& string, const QString& type);
    // Registers the provider for the types; false (and nothing changes) when there is no provider, no type,
    // or a type that already has bytes or a provider.
    bool setDataProvider(std::shared_ptr<PasteboardItemDataProvider> provider, const QStringList& types);

    // The provider registered for the type, if any.
    std::shared_ptr<PasteboardItemDataProvider> dataProvider(const QString& type) const;
    // Every distinct provider of the item, in registration order.
    QList<std::shared_ptr<PasteboardItemDataProvider>> dataProviders() const;

    // Set by the pasteboard that holds the item; providers are asked only while it is set.
    void attach(Pasteboard* pasteboard);
    Pasteboard* pasteboard() const;

private:
    struct Entry {
        QString type;
        std::optional<QByteArray> data;
        std::shared_ptr<PasteboardItemDataProvider> provider;
    };
    Entry* find(const QString& type);
    const Entry* find(const QString& type) const;

    mutable std::mutex m_mutex;
    QList<Entry> m_entries;
    Pasteboard* m_pasteboard = nullptr;
};

using PasteboardItemPtr = std::shared_ptr<PasteboardItem>;

} // namespace Platform
