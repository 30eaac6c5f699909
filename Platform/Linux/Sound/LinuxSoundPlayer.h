#pragma once

#include "Platform/Sound/SoundPlayer.h"

#include <QHash>
#include <QSet>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <functional>

struct ca_context;

namespace Platform {

// Sounds through libcanberra, on a thread of its own: connecting to the sound server can take a while.
// When no audio device can be opened, or a sound file that is there cannot be played (without a device,
// libcanberra's ALSA backend answers "not found" and libasound writes its errors to the standard error at
// every try), it logs one line and stays silent until retry().
class LinuxSoundPlayer : public SoundPlayer {
public:
    // Its log lines (from its own thread) are errors of the program's log.
    LinuxSoundPlayer();
    ~LinuxSoundPlayer() override;

    void play(const QString& filePath, double volume) override;
    void retry() override;

    // Blocks until every requested sound has been handed to the sound system (for tests).
    void waitForIdle();
    // False once the sound system failed, until retry().
    bool isAvailable() const { return !m_failed.load(); }

private:
    void playOnWorker(const QString& filePath, double volume);

    QThreadPool m_worker;
    // Touched by the worker only.
    ca_context* m_context = nullptr;
    QHash<QString, std::uint32_t> m_ids;
    QSet<QString> m_missingFiles;
    std::atomic<bool> m_failed{false};
};

} // namespace Platform
