/*
 * Keeps one Processes object for the whole program: shared() creates a LinuxProcesses on first use
 * unless setShared() has installed another.
 */
#include "Platform/Processes/Processes.h"

#include "Platform/Processes/LinuxProcesses.h"

#include <vector>

namespace Platform {

namespace {
std::shared_ptr<Processes>& sharedProcesses()
{
    static std::shared_ptr<Processes> processes;
    return processes;
}
} // namespace

Processes& Processes::shared()
{
    auto& processes = sharedProcesses();
    if (!processes)
        processes = std::make_shared<LinuxProcesses>();
    return *processes;
}

void Processes::setShared(std::shared_ptr<Processes> processes)
{
    // Replaced objects are kept here, so references handed out by shared() stay valid.
    static std::vector<std::shared_ptr<Processes>> retired;
    if (sharedProcesses())
        retired.push_back(sharedProcesses());
    sharedProcesses() = std::move(processes);
}

} // namespace Platform
