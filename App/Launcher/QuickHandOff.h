#pragma once

#include <cstddef>

// What the `pellorin` command does before the program proper is loaded: a start that only carries
// pellorin: URLs (or nothing at all) is handed to the running Pellorin over its instance socket. It uses
// the C library alone, so that a command bound to a key opens the panel about as fast as the program's own
// shortcut: loading Qt, ICU, fontconfig and the display libraries costs several times the whole hand-off.
// Whatever it is not sure of goes the long way, to the program, which hands off (or refuses) by the same
// rules and says why.
namespace Pellorin::QuickHandOff {

enum class Outcome {
    noInstance, // nobody listens there (or the path can't be a socket): start normally
    handedOver, // the whole message was written and the socket closed
    failed,     // an instance answered but did not take the whole message
};

// Largest message a later start may send, in bytes (what the running instance reads at most).
constexpr std::size_t messageLimit = 4096;
// What a start without URLs sends.
constexpr char anotherStartMessage[] = "another-start\n";

// Whether `argument` is a pellorin: URL the program certainly runs as it stands: printable ASCII, one of
// the commands with nothing after it, or "open" with anything after it. Others may still be sound (a user
// or a port before "open", text beyond ASCII); the program judges those.
bool isPlainCommandURL(const char* argument);

// The message for a start with these arguments (its own path first): the URLs one per line, or
// anotherStartMessage without any. False when an argument is not a plain command URL or the message would
// not fit in `capacity` or messageLimit; `length` is then unchanged.
bool message(int argc, const char* const* argv, char* buffer, std::size_t capacity, std::size_t& length);

// $XDG_RUNTIME_DIR/pellorin.socket when that variable names a folder. False otherwise: the program's own
// rule for where the socket lives then applies.
bool socketPath(char* buffer, std::size_t capacity);

// Connects to the socket at `path` (waiting at most `timeoutMs` for a busy listener) and writes the
// message; the instance reads until the end of the stream, so closing is what makes the message whole.
Outcome send(const char* path, const char* message, std::size_t size, int timeoutMs = 1000);

} // namespace Pellorin::QuickHandOff
