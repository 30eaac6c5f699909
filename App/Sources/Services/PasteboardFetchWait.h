#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace Platform {
class Pasteboard;
}

namespace Pellorin {

// Waits for another application to fetch data of what the program wrote: an X11 paste target asks for
// the clipboard's data only after it has seen the key press, so replacing the contents sooner would
// paste the wrong thing. GUI thread only.
class PasteboardFetchWait : public QObject {
    Q_OBJECT
public:
    // Calls `then` once on the GUI thread: when the pasteboard's served-request count has passed `since`
    // (at once when it already has), or when `limit` has passed. Never when the pasteboard goes first.
    static void start(Platform::Pasteboard& pasteboard, qint64 since, std::chrono::milliseconds limit,
                      std::function<void()> then);

private:
    PasteboardFetchWait(Platform::Pasteboard& pasteboard, std::function<void()> then);
    void finish();

    std::function<void()> m_then;
};

} // namespace Pellorin
