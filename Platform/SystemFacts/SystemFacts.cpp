#include "Platform/SystemFacts/SystemFacts.h"

#include "Platform/SystemFacts/LinuxSystemFacts.h"

#include <mutex>
#include <vector>

namespace Platform {

namespace {
std::mutex sharedMutex;
std::shared_ptr<const SystemFacts> sharedFacts;
} // namespace

const SystemFacts& SystemFacts::shared()
{
    std::lock_guard lock(sharedMutex);
    if (!sharedFacts)
        sharedFacts = std::make_shared<LinuxSystemFacts>();
    return *sharedFacts;
}

void SystemFacts::setShared(std::shared_ptr<const SystemFacts> facts)
{
    // A replaced value stays alive: a reference handed out before may still be in use on another thread.
    static std::vector<std::shared_ptr<const SystemFacts>> retired;
    std::lock_guard lock(sharedMutex);
    if (sharedFacts)
        retired.push_back(sharedFacts);
    sharedFacts = std::move(facts);
}

} // namespace Platform
