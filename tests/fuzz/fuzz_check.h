#pragma once
// What every fuzz target does when the code under test and the reference disagree: say what
// differed and stop, so that libFuzzer saves the input as a reproducer.

#include <cstdio>
#include <cstdlib>

#define QV_FUZZ_CHECK(cond, ...)                                                          \
  do {                                                                                    \
    if (!(cond)) {                                                                        \
      std::fprintf(stderr, "property failed: %s (%s:%d)\n  ", #cond, __FILE__, __LINE__); \
      std::fprintf(stderr, __VA_ARGS__);                                                  \
      std::fprintf(stderr, "\n");                                                         \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)
