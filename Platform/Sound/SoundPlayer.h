#pragma once

#include <QString>

namespace Platform {

// Plays short sound files. Playing never blocks the caller and never fails loudly: without an audio
// device sounds stay silent.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;

    // Plays the file at a volume from 0 to 1; the same file still playing starts again from the beginning
    // instead of sounding twice.
    virtual void play(const QString& filePath, double volume) = 0;
    // A player that found no working sound system stops trying (it would fail, and a sound library may
    // write to the standard error, at every sound); this lets the next sound try it again.
    virtual void retry() {}
};

} // namespace Platform
