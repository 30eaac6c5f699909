#pragma once

#include "TestSupport/FakePlatform.h"

// The shared fakes, starting from empty user defaults.
struct FakePlatform : PellorinTest::FakePlatform {
    FakePlatform();
};
