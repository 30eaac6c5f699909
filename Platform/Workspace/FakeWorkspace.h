#pragma once

#include "Platform/Workspace/Workspace.h"

namespace Platform {

// The application in front is whatever the test sets; the test emits the sleep and session signals.
class FakeWorkspace : public Workspace {
    Q_OBJECT
public:
    using Workspace::Workspace;

    std::optional<RunningApplication> frontmostApplication() override
    {
        ++frontmostQueries;
        return frontmost;
    }

    std::optional<RunningApplication> frontmost;
    int frontmostQueries = 0;
};

} // namespace Platform
