// pellorin-test-reaper <program> [arguments...]: runs one test (or a whole test run) so that nothing it
// starts outlives it. It becomes the subreaper of everything below it, so a process the test started and lost
// (a server left by a crash, a daemon that forked itself away) comes back to it instead of to init. When the
// program ends, by itself, by a crash or by a signal, whatever is still running below it gets a short while
// to end on its own (a client whose display just went away); the rest is named on standard error, killed,
// and fails the run. Its exit status is the program's, or 1 when the program passed but left something.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// How long what is left gets to end on its own once the program has ended.
constexpr auto grace = std::chrono::seconds(5);

pid_t program = -1;

void forward(int signalNumber)
{
    if (program > 0)
        ::kill(program, signalNumber);
}

// The parent pid from /proc/<pid>/stat, or -1 for a process that has ended (a zombie, reaped next); the
// command name may hold spaces and brackets, so the fields are read after the last ')'.
pid_t runningParentOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos)
        return -1;
    std::istringstream rest(text.substr(end + 1));
    char state = 0;
    pid_t parent = -1;
    rest >> state >> parent;
    return state == 'Z' ? -1 : parent;
}

std::string commandLine(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (char& c : text)
        if (c == '\0')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::vector<pid_t> children()
{
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid > 0 && *end == '\0' && runningParentOf(static_cast<pid_t>(pid)) == ::getpid())
            found.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return found;
}

// Reaps whatever has ended; false once nothing is left below this process.
bool reapEnded()
{
    for (;;) {
        const pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
        if (pid > 0)
            continue;
        return !(pid < 0 && errno == ECHILD);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program> [arguments...]\n", argv[0]);
        return 2;
    }
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::perror("pellorin-test-reaper: PR_SET_CHILD_SUBREAPER");
        return 2;
    }
    const pid_t self = ::getpid();
    program = ::fork();
    if (program < 0) {
        std::perror("pellorin-test-reaper: fork");
        return 2;
    }
    if (program == 0) {
        // Killed with this process (a test runner's timeout may end it with SIGKILL), so its own children,
        // which end with it, go too.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != self)
            ::_exit(127);
        ::execvp(argv[1], argv + 1);
        std::fprintf(stderr, "pellorin-test-reaper: cannot run %s: %s\n", argv[1], std::strerror(errno));
        ::_exit(127);
    }
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        std::signal(signalNumber, forward);

    // Orphans are reaped as they end, as init would: a test that waits for a process to be gone must not
    // find it lingering as a zombie here.
    int status = 0;
    for (;;) {
        int each = 0;
        const pid_t ended = ::waitpid(-1, &each, 0);
        if (ended == program) {
            status = each;
            break;
        }
        if (ended < 0 && errno != EINTR) {
            std::perror("pellorin-test-reaper: waitpid");
            return 2;
        }
    }

    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (reapEnded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::set<pid_t> named;
    // Killing a process hands its own children to this one: go on until nothing is left.
    while (reapEnded()) {
        for (const pid_t pid : children()) {
            if (named.empty())
                std::fprintf(stderr, "pellorin-test-reaper: %s left processes running:\n", argv[1]);
            if (named.insert(pid).second)
                std::fprintf(stderr, "  pid %d: %s\n", static_cast<int>(pid), commandLine(pid).c_str());
            ::kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    if (WIFSIGNALED(status)) {
        // Ended the way the program ended, so the runner reports the crash as such; no core of this one.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::signal(WTERMSIG(status), SIG_DFL);
        ::kill(::getpid(), WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    if (code == 0 && !named.empty())
        return 1;
    return code;
}
