#pragma once

#include "Platform/Sound/SoundPlayer.h"

#include <QHash>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <functional>

struct ca_context;

namespace Platform {

// Sounds through libcanberra, on a thread of its own: connecting to the sound server can take a while.
// When no audio device can be opened it logs one line and stays silent from then on.
class LinuxSoundPlayer : public SoundPlayer {
public:
    // `warn` receives the player's log lines (from its own thread); qWarning when empty.
    explicit LinuxSoundPlayer(std::function<void(const QString&)> warn = {});
    ~LinuxSoundPlayer() override;

    void play(const QString& filePath, double volume) override;

    // Blocks until every requested sound has been handed to the sound system (for tests).
    void waitForIdle();
    // False once opening the audio device failed.
    bool isAvailable() const { return !m_failed.load(); }

private:
    void playOnWorker(const QString& filePath, double volume);

    std::function<void(const QString&)> m_warn;
    bool m_warnedPlayFailure = false;
    QThreadPool m_worker;
    // Touched by the worker only.
    ca_context* m_context = nullptr;
    QHash<QString, std::uint32_t> m_ids;
    std::atomic<bool> m_failed{false};
};

} // namespace Platform
