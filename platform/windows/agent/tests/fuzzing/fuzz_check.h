#ifndef TANDOMAR_TESTS_FUZZING_FUZZ_CHECK_H_
#define TANDOMAR_TESTS_FUZZING_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

// A property of a fuzz target. A broken one aborts, which libFuzzer and the
// corpus replay both report as a failure, with the input that broke it.
#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)

#endif  // TANDOMAR_TESTS_FUZZING_FUZZ_CHECK_H_
