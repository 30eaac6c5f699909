#pragma once

#include "Platform/Pasteboard/PasteboardItem.h"
#include "Platform/Pasteboard/PasteboardItemDataProvider.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace Platform {

class PasteboardHistory;

// The system-wide clipboard that every application shares, seen as a list of items with typed data.
// Type identifiers are the program's own vocabulary ("public.utf8-plain-text", "public.png", ...); an
// implementation translates them to and from what its system uses.
//
// Threads: changeCount() may be asked from any thread. pasteboardItems() and the items' data() may run on
// any one thread at a time (the capture's read thread). clearContents() and writeObjects() run on the GUI
// thread; the providers of written items are asked on the GUI thread.
class Pasteboard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Pasteboard() override = default;

    // A number that changes with every change of contents, this program's own clears and writes included.
    virtual qint64 changeCount() const = 0;
    // Whether changeCountChanged() follows every move of the change count (the system tells of each
    // change), so a watcher need not ask the count on a short period. Any thread.
    virtual bool reportsEveryChange() const { return false; }

    // The current items in pasteboard order, or absent when nothing is offered. Reading their data may
    // wait on the application that owns the clipboard, so it never runs on the GUI thread.
    virtual std::optional<QList<PasteboardItemPtr>> pasteboardItems() = 0;

    // Empties the pasteboard; the change count has moved when this returns.
    virtual void clearContents() = 0;

    // Offers the items (each with bytes or providers). True when the system accepted them; then the change
    // count has moved. The pasteboard keeps the items and asks their providers on request, until the next
    // clear or write, or until another application takes the clipboard, when each provider is told it is
    // finished.
    virtual bool writeObjects(const QList<PasteboardItemPtr>& items) = 0;
    // Offers what the latest writeObjects() wrote as the primary selection too, for the programs that
    // paste from there (terminals on Shift+Insert). False when the clipboard no longer holds that write or
    // the system has no primary selection we may set.
    virtual bool offerWrittenAsPrimary() { return false; }

    // The user's clipboard privacy choice for this program: 0 not chosen, 1 ask each time, 2 always allow,
    // 3 always deny. Systems without such a choice answer 2.
    virtual int accessBehavior() const = 0;

    // Types whose mere presence means the content must not be read (secrets, the program's own writes).
    // An implementation that must fetch data to list the items (a file list) skips that fetch when the
    // contents carry one of these; the types themselves are always listed.
    virtual void setRefusedTypes(const QSet<QString>& types) { Q_UNUSED(types); }

    // What this pasteboard knows of earlier changes and of the switches of windows between them (early
    // reads, window-change counts, the owner of a change): null where the system offers none, and then the
    // current contents are all there is to read. Lives as long as the pasteboard. Any thread.
    virtual PasteboardHistory* history() { return nullptr; }

    // How many times another application has fetched data of what this program wrote. X11 applications
    // fetch a paste's data only after the key press, so whoever replaces the contents right after a
    // synthetic paste first waits for this to move. Safe from any thread.
    qint64 servedRequestCount() const { return m_servedRequests.load(); }
    // When the latest of those fetches was served (the clock's epoch before the first). A target asks for
    // one paste's data in several requests, so whoever replaces the contents also waits for them to stop.
    // Safe from any thread; moves before servedRequestCount() does.
    std::chrono::steady_clock::time_point lastServedRequestAt() const
    {
        return std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(m_lastServedAt.load()));
    }
    // Called by an implementation each time it hands our written data to another application.
    void noteServedRequest();

signals:
    // The contents changed (the change count moved). Delivered on the pasteboard object's thread, possibly
    // once for several changes; the change count is the truth.
    void changeCountChanged();
    // Another application has fetched data of our written contents; servedRequestCount() has moved.
    // Emitted on the thread that served the request (the GUI thread for the X11 clipboard).
    void requestServed();
    // The active window changed; history()->frontChangeCount() has moved (a pasteboard with no history never
    // emits it). Delivered on the pasteboard object's thread.
    void frontChanged();

private:
    std::atomic<qint64> m_servedRequests{0};
    std::atomic<std::chrono::steady_clock::rep> m_lastServedAt{0};
};

} // namespace Platform
