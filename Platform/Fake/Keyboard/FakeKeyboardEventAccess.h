/*
 * Answers the posting and listening permissions from two independent flags, which a request can
 * switch on.
 */
#pragma once

#include "Platform/Keyboard/KeyboardEventAccess.h"

namespace Platform {

// Access answers set by the test; counts the requests.
class FakeKeyboardEventAccess : public KeyboardEventAccess {
public:
    bool canPostEvents() override { return postAllowed; }
    bool canListenToEvents() override { return listenAllowed; }
    bool requestPostEvents() override
    {
        ++postRequests;
        // Granting comes before the return, so the same request already answers true. Without it
        // the request reports the preset flag, which starts out true.
        if (grantOnRequest)
            postAllowed = true;
        return postAllowed;
    }
    bool requestListenToEvents() override
    {
        ++listenRequests;
        if (grantOnRequest)
            listenAllowed = true;
        return listenAllowed;
    }

    bool postAllowed = true;
    bool listenAllowed = true;
    bool grantOnRequest = false;
    int postRequests = 0;
    int listenRequests = 0;
};

} // namespace Platform
