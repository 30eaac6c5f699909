#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace Pellorin {

// Runs the command a pellorin: URL names: scripts, links and the desktop's URL handler reach the panel
// and the windows through it. The command is the URL's host exactly as written: URL classes lower-case
// hosts, so "pellorin://OPEN" would otherwise run "open".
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

    // Runs the command of one URL; a URL without a host or with an unknown one does nothing.
    void handle(const QString& url);

    // Whether the text is a URL of our scheme (the scheme compared without regard to case).
    static bool isCommandURL(const QString& text);
    // The host of a URL as written (percent-encoding and letter case kept), without user and port; absent
    // when the URL has no authority or an empty host.
    static std::optional<QString> host(const QString& url);

private:
    Targets m_targets;
};

} // namespace Pellorin
