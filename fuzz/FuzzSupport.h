#pragma once

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace PellorinFuzz {

// Image plugins and the MIME database look for a Qt application; one is made once per fuzzing process.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "pellorin-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

// A broken promise of the code under test: stop here so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

} // namespace PellorinFuzz
