#pragma once

#include "Platform/Sound/SoundPlayer.h"

#include <QList>

#include <utility>

namespace Platform {

// Records what would have been played.
class FakeSoundPlayer : public SoundPlayer {
public:
    void play(const QString& filePath, double volume) override { played.append({filePath, volume}); }

    QList<std::pair<QString, double>> played;
};

} // namespace Platform
