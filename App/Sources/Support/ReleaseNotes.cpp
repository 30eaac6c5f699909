#include "Support/ReleaseNotes.h"

// The release notes are compiled into the application library; a static library's resources must be
// registered by hand, and only outside any namespace.
static void registerReleaseNotes()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(ReleaseNotes);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace Pellorin {

std::optional<Velmor::Changelog> bundledReleaseNotes()
{
    registerReleaseNotes();
    return Velmor::Changelog::bundled();
}

} // namespace Pellorin
