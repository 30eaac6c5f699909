// Preloaded into pellorin by the crash-report tests: the first database the program opens crashes it, in
// the middle of its start, as a fault there would. The program itself carries no way to crash on request.
#include <csignal>

extern "C" __attribute__((visibility("default"))) int sqlite3_open_v2(const char*, void**, int, const char*)
{
    std::raise(SIGSEGV);
    return 1; // SQLITE_ERROR, should the signal be ignored
}
