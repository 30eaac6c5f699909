#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace Pellorin {

// Runs the command a pellorin: URL names: scripts, links and the desktop's URL handler reach the panel
// and the windows through it. The command is the URL's host exactly as written: URL classes lower-case
// hosts, so "pellorin://OPEN" would otherwise run "open". A URL is outside input and is taken only whole
// and plain: "pellorin://<command>", with at most a trailing "/". An unknown command, a user, a port, a
// path, a query, a fragment or a control character (a line break would let one argument carry two
// commands) is refused with a log line, never guessed at. "open" alone is lenient about the rest of the
// link (user, port, path, query, fragment), since it is what links built by other programs ask for and
// it changes nothing; control characters refuse it too.
class URLCommandRouter {
public:
    // Where the commands go. The model fills these with its panel and windows, made on first use.
    struct Targets {
        std::function<void(bool takeFocus)> showPanel;
        std::function<void()> hidePanel;
        std::function<bool()> isPanelVisible;
        std::function<void()> showNewText;
        std::function<void()> showSettings;
    };

    static const QString scheme; // "pellorin"

    explicit URLCommandRouter(Targets targets);

    // Runs the command of one URL; a refused URL does nothing but log why.
    void handle(const QString& url);

    // Why the URL is no command this program runs, in a few words; absent when it is one.
    static std::optional<QString> refusal(const QString& url);
    // The URL as it may be quoted in a log line or on a terminal: control characters escaped, cut short.
    static QString quoted(const QString& url);

    // Whether the text is a URL of our scheme (the scheme compared without regard to case).
    static bool isCommandURL(const QString& text);
    // The host of a URL as written (percent-encoding and letter case kept), without user and port; absent
    // when the URL has no authority or an empty host.
    static std::optional<QString> host(const QString& url);

private:
    Targets m_targets;
};

} // namespace Pellorin
