#include "QuickHandOff.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <unistd.h>

// The `pellorin` command. A start that only hands pellorin: URLs (or nothing) to the running Pellorin is done
// here; every other start loads the program from beside this file and runs it in this same process, so the
// running Pellorin keeps this executable's path and name (the desktop entry's Exec, the autostart entry,
// a relaunch and `ps` all see `pellorin`).
namespace {

// Where the program is installed, relative to the folder of this executable: <prefix>/bin and
// <prefix>/lib/pellorin, or App/ and lib/pellorin in a build tree.
constexpr char programLibrary[] = "/../lib/pellorin/pellorin-program.so";

int runProgram(int argc, char** argv)
{
    char path[PATH_MAX + sizeof programLibrary];
    const ssize_t length = ::readlink("/proc/self/exe", path, PATH_MAX);
    char* slash = length > 0 ? static_cast<char*>(::memrchr(path, '/', std::size_t(length))) : nullptr;
    if (!slash) {
        std::fputs("Pellorin: cannot find where the pellorin command is installed (is /proc mounted?)\n",
                   stderr);
        return 1;
    }
    std::memcpy(slash, programLibrary, sizeof programLibrary);
    // Bound lazily and global, as when the program was the executable itself: its functions stay named in
    // a crash report, and the plugins Qt loads later find what they expect.
    void* program = ::dlopen(path, RTLD_LAZY | RTLD_GLOBAL);
    if (!program) {
        std::fprintf(stderr, "Pellorin: cannot load the program: %s\n", ::dlerror());
        return 1;
    }
    using Main = int (*)(int, char**);
    const auto run = reinterpret_cast<Main>(::dlsym(program, "pellorinMain"));
    if (!run) {
        std::fprintf(stderr, "Pellorin: %s is not a Pellorin program\n", path);
        return 1;
    }
    return run(argc, argv);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace Pellorin;
    char text[QuickHandOff::messageLimit];
    std::size_t size = 0;
    char socket[PATH_MAX];
    if (QuickHandOff::message(argc, argv, text, sizeof text, size) &&
        QuickHandOff::socketPath(socket, sizeof socket)) {
        switch (QuickHandOff::send(socket, text, size)) {
        case QuickHandOff::Outcome::noInstance:
            break;
        case QuickHandOff::Outcome::failed:
            std::fputs("Pellorin: the running Pellorin did not take the URLs\n", stderr);
            return 1;
        case QuickHandOff::Outcome::handedOver:
            if (argc <= 1)
                std::fputs("Pellorin is already running: its settings window is shown.\n", stdout);
            return 0;
        }
    }
    return runProgram(argc, argv);
}
