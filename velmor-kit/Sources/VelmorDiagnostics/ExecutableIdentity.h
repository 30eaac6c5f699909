#pragma once

#include <QByteArray>

namespace Velmor {

// What tells one build of the running program from another when the build names no commit (one made from
// a source archive): the build id the linker writes into the executable, a hash of its contents. A crash
// is symbolised only against the very build that crashed, so two such builds must not share a name.
class ExecutableIdentity {
public:
    ExecutableIdentity() = delete;

    // "id:" and the executable's build id in hex, at most maxLength bytes; empty when it has none.
    static QByteArray buildId(int maxLength);
    // The build as given when it names one, else buildId(maxLength).
    static QByteArray orBuildId(const QByteArray& build, int maxLength);
};

} // namespace Velmor
