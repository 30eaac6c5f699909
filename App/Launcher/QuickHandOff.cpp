/*
 * Judges from the bare arguments whether a start can be handed to a running instance, then builds
 * and delivers the hand-off message. message() passes each argument through isPlainCommandURL(),
 * socketPath() finds where to send, and send() writes the bytes over a Unix stream socket. Nothing
 * is shared between these steps: the caller owns the buffers and passes the results along. A false
 * or noInstance result tells the caller to take the normal start.
 */
#include "QuickHandOff.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace Pellorin::QuickHandOff {

namespace {

constexpr char prefix[] = "pellorin://";
// The commands that take nothing after them; "open" takes anything.
constexpr const char* bareCommands[] = {"show", "hide", "toggle", "new-text", "settings"};

bool startsWithIgnoringCase(const char* text, const char* start)
{
    // `start` must be given in lower case, since only `text` is folded. A shorter `text` ends
    // safely: its terminating zero differs from the next expected character.
    for (; *start; ++text, ++start) {
        const char c = (*text >= 'A' && *text <= 'Z') ? char(*text - 'A' + 'a') : *text;
        if (c != *start)
            return false;
    }
    return true;
}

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

bool isPlainCommandURL(const char* argument)
{
    // Bytes above 0x7f are rejected whether char is signed (negative) or unsigned (above 0x7e).
    // Refusing control characters also keeps a newline out of a URL, which message() relies on to
    // separate them.
    for (const char* c = argument; *c; ++c)
        if (*c < 0x20 || *c > 0x7e)
            return false;
    if (!startsWithIgnoringCase(argument, prefix))
        return false;
    const char* command = argument + sizeof prefix - 1;
    const std::size_t length = std::strcspn(command, "/?#");
    if (length == 4 && std::strncmp(command, "open", 4) == 0)
        return true;
    const char* tail = command + length;
    if (*tail && std::strcmp(tail, "/") != 0)
        return false;
    // Comparing the lengths first keeps a mere beginning such as "new" from matching "new-text".
    for (const char* known : bareCommands)
        if (std::strlen(known) == length && std::strncmp(command, known, length) == 0)
            return true;
    return false;
}

bool message(int argc, const char* const* argv, char* buffer, std::size_t capacity, std::size_t& length)
{
    const std::size_t limit = capacity < messageLimit ? capacity : messageLimit;
    if (argc <= 1) {
        if (sizeof anotherStartMessage - 1 > limit)
            return false;
        std::memcpy(buffer, anotherStartMessage, sizeof anotherStartMessage - 1);
        length = sizeof anotherStartMessage - 1;
        return true;
    }
    std::size_t used = 0;
    for (int index = 1; index < argc; ++index) {
        if (!isPlainCommandURL(argv[index]))
            return false;
        const std::size_t size = std::strlen(argv[index]);
        // `used` never exceeds `limit`, so the subtraction can't wrap. The 1 is for the newline:
        // with a limit of 4096, a single URL may have 4095 characters.
        if (size + 1 > limit - used)
            return false;
        std::memcpy(buffer + used, argv[index], size);
        used += size;
        buffer[used++] = '\n';
    }
    length = used;
    return true;
}

bool socketPath(char* buffer, std::size_t capacity)
{
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    struct stat entry {};
    if (!folder || !*folder || ::stat(folder, &entry) != 0 || !S_ISDIR(entry.st_mode))
        return false;
    const int written = std::snprintf(buffer, capacity, "%s/pellorin.socket", folder);
    // snprintf returns the length it wanted to write, so a result equal to `capacity` already
    // means a cut-off path.
    return written > 0 && std::size_t(written) < capacity;
}

Outcome send(const char* path, const char* message, std::size_t size, int timeoutMs)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t pathLength = std::strlen(path);
    // A path the address can't hold is left to the long way, which knows how to report it.
    if (pathLength == 0 || pathLength >= sizeof address.sun_path)
        return Outcome::noInstance;
    // The terminating zero comes from the zeroed address and the length check above.
    std::memcpy(address.sun_path, path, pathLength);

    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        return Outcome::noInstance;
    // A listener whose queue is full makes connect and write wait: both wait this long at most.
    timeval timeout{};
    timeout.tv_sec = timeoutMs / 1000;
    // 1500 ms becomes 1 s and 500000 µs. A timeout of 0 would mean waiting without limit.
    timeout.tv_usec = (timeoutMs % 1000) * 1000;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    int connected = -1;
    do
        connected = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (connected != 0 && errno == EINTR);
    if (connected != 0)
        return Outcome::noInstance;

    std::size_t written = 0;
    while (written < size) {
        // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE would end the
        // process. A write may take only part, so the loop continues from `written`.
        const ssize_t count = ::send(socket.get(), message + written, size - written, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return Outcome::failed;
        written += std::size_t(count);
    }
    return Outcome::handedOver;
}

} // namespace Pellorin::QuickHandOff
