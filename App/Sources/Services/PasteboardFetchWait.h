#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace Platform {
class Pasteboard;
}

namespace Pellorin {

// Waits for another application to fetch data of what the program wrote: an X11 paste target asks for
// the clipboard's data only after it has seen the key press, so replacing the contents sooner would
// paste the wrong thing. One paste is often several requests (the text, then an image the target might
// take, then the text again for the widget that inserts it), and a busy target spaces them out: the wait
// goes on until the requests have stopped for a moment. GUI thread only.
class PasteboardFetchWait : public QObject {
    Q_OBJECT
public:
    // How long the target has to be silent after a fetch before its paste counts as done. Longer than the
    // gap between the requests of one paste on a loaded machine; a quick target has finished long before
    // the paste service's own minimum wait runs out, so it costs such a target nothing.
    static constexpr std::chrono::milliseconds quietAfterFetch{150};

    // Calls `then` once on the GUI thread: when the pasteboard's served-request count has passed `since`
    // and no request has been served for `quiet` (at once when that is already so), or when `limit` has
    // passed. Never when the pasteboard goes first.
    static void start(Platform::Pasteboard& pasteboard, qint64 since, std::chrono::milliseconds limit,
                      std::function<void()> then, std::chrono::milliseconds quiet = quietAfterFetch);

private:
    PasteboardFetchWait(Platform::Pasteboard& pasteboard, qint64 since, std::chrono::milliseconds quiet,
                        std::function<void()> then);
    // Ends the wait once the fetches have been quiet long enough, else looks again when they will have been.
    void check();
    void finish();

    Platform::Pasteboard& m_pasteboard;
    qint64 m_since;
    std::chrono::milliseconds m_quiet;
    std::function<void()> m_then;
    QTimer m_quietTimer;
};

} // namespace Pellorin
