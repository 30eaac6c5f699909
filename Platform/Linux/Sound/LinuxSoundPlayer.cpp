/*
 * Plays sound files through libcanberra on a one-thread pool, so play() returns at once and
 * requests run in the order they were made. The first request to reach the worker opens the
 * context and later ones reuse it. A failure of the sound system sets m_failed, which turns away
 * new and already queued requests until retry() clears it. A missing file is logged once per path
 * and leaves the flag alone.
 */
#include "Platform/Linux/Sound/LinuxSoundPlayer.h"

#include "Platform/SystemLog/LogFileWriter.h"

#include <QFileInfo>

#include <canberra.h>

#include <cmath>
#include <utility>

namespace Platform {

namespace {

void warn(const QString& line)
{
    LogFileWriter::write(QStringLiteral("app.pellorin.mac"), QStringLiteral("sound"), LogLevel::Error, line);
}

} // namespace

LinuxSoundPlayer::LinuxSoundPlayer()
{
    // With a single thread, the context, the ids and the set of missing files need no lock.
    m_worker.setMaxThreadCount(1);
    // The context lives as long as the player, so the worker thread must not expire under it.
    m_worker.setExpiryTimeout(-1);
}

LinuxSoundPlayer::~LinuxSoundPlayer()
{
    // Queued requests hold this and use the context, so they must finish before either goes away.
    m_worker.waitForDone();
    if (m_context)
        ca_context_destroy(m_context);
}

void LinuxSoundPlayer::waitForIdle()
{
    m_worker.waitForDone();
}

void LinuxSoundPlayer::play(const QString& filePath, double volume)
{
    if (m_failed.load())
        return;
    m_worker.start([this, filePath, volume] { playOnWorker(filePath, volume); });
}

void LinuxSoundPlayer::retry()
{
    m_failed = false;
}

void LinuxSoundPlayer::playOnWorker(const QString& filePath, double volume)
{
    // Requests queued before an earlier one failed arrive here with the flag set; without this
    // second look each would try the device again and log another line.
    if (m_failed.load())
        return;
    if (!m_context) {
        ca_context* context = nullptr;
        int result = ca_context_create(&context);
        if (result == CA_SUCCESS) {
            ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Pellorin", CA_PROP_APPLICATION_ID,
                                    "pellorin", nullptr);
            result = ca_context_open(context);
        }
        if (result != CA_SUCCESS) {
            if (context)
                ca_context_destroy(context);
            m_failed = true;
            warn(QStringLiteral("No audio device for sounds (%1); sounds stay silent until the sound "
                                "settings change")
                     .arg(QString::fromUtf8(ca_strerror(result))));
            return;
        }
        m_context = context;
    }
    const auto found = m_ids.constFind(filePath);
    // Entries are never removed, so size plus one is always a free id: the third distinct file
    // gets 3 and keeps it.
    const std::uint32_t id = found != m_ids.constEnd() ? *found : std::uint32_t(m_ids.size() + 1);
    m_ids.insert(filePath, id);
    // Cancelling by the file's id stops only an earlier run of the same sound, which then starts
    // over; other files play on.
    ca_context_cancel(m_context, id);
    // The linear volume becomes decibels: 1.0 gives 0, 0.5 gives about -6.02, and values above 1.0
    // are held at 0. Zero has no finite logarithm, so it and negative values get -96.
    const double decibels = volume > 0 ? 20.0 * std::log10(std::min(volume, 1.0)) : -96.0;
    const QByteArray file = filePath.toUtf8();
    const QByteArray gain = QByteArray::number(decibels, 'f', 2);
    const int result =
        ca_context_play(m_context, id, CA_PROP_MEDIA_FILENAME, file.constData(), CA_PROP_CANBERRA_VOLUME,
                        gain.constData(), CA_PROP_MEDIA_ROLE, "event", nullptr);
    if (result == CA_SUCCESS || result == CA_ERROR_CANCELED)
        return;
    // A file that is not there is the file's fault; one that is there and still fails is the sound
    // system's, and trying again at every copy only repeats the failure (and libasound's complaints).
    if (result == CA_ERROR_NOTFOUND && !QFileInfo(filePath).isReadable()) {
        if (!m_missingFiles.contains(filePath)) {
            m_missingFiles.insert(filePath);
            warn(QStringLiteral("No sound file at %1").arg(filePath));
        }
        return;
    }
    m_failed = true;
    warn(QStringLiteral("No audio device for sounds (a sound could not be played: %1); sounds stay silent "
                        "until the sound settings change")
             .arg(QString::fromUtf8(ca_strerror(result))));
}

} // namespace Platform
