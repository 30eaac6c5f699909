#include "Composition/InstanceHandOff.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace Pellorin::InstanceHandOff {

namespace {

// Closes the descriptor however the hand-off ends.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

Outcome send(const QString& path, const QByteArray& message, int timeoutMs)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // A path the address can't hold is left to the long way, which knows how to report it.
    if (native.isEmpty() || native.size() >= qsizetype(sizeof(address.sun_path)))
        return Outcome::noInstance;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));

    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        return Outcome::noInstance;
    // A listener whose queue is full makes connect and write wait: both wait this long at most.
    timeval timeout{};
    timeout.tv_sec = timeoutMs / 1000;
    timeout.tv_usec = (timeoutMs % 1000) * 1000;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    int connected = -1;
    do
        connected = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (connected != 0 && errno == EINTR);
    if (connected != 0)
        return Outcome::noInstance;

    qsizetype written = 0;
    while (written < message.size()) {
        const ssize_t count = ::send(socket.get(), message.constData() + written,
                                     size_t(message.size() - written), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return Outcome::failed;
        written += count;
    }
    // The instance reads until the end of the stream: closing is what tells it the message is whole.
    return Outcome::handedOver;
}

} // namespace Pellorin::InstanceHandOff
