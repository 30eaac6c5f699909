#pragma once

// The connection helpers moved to the shared X11 layer; this name stays for the code that includes it.
#include "Platform/X11/X11Connection.h"
