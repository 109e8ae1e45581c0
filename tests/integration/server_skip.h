#pragma once
// A test whose audio server could not start here is skipped on a
// developer's machine (JACK's registry, damaged by servers killed outright,
// refuses every later server until /dev/shm is cleared). Where the run must
// prove the audio paths (CI sets KORVANE_REQUIRE_SERVERS), it fails instead,
// so that no such damage passes as a green run of skipped tests.
#include <cstdlib>

#include <gtest/gtest.h>

namespace korvane {
inline bool servers_required() {
  const char* required = std::getenv("KORVANE_REQUIRE_SERVERS");
  return required && *required;
}
}  // namespace korvane

#define KORVANE_SKIP_WITHOUT_SERVER(why)  \
  do {                                    \
    if (::korvane::servers_required()) {  \
      GTEST_FAIL() << why;                \
    } else {                              \
      GTEST_SKIP() << why;                \
    }                                     \
  } while (false)
