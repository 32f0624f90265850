// Whether the test runs in the sanitizer build. The tests' own code is
// compiled alike in both builds, so the test asks at run time.
#pragma once

// Defined by the address sanitizer's runtime, which the sanitizer build links
// into every test program.
extern "C" void __asan_init() __attribute__((weak));

namespace orv::test {

inline bool SanitizerRuntimeLoaded() { return &__asan_init != nullptr; }

}  // namespace orv::test
