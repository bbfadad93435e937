// The desktop tests' own main: takes the locations of the Windows test
// programs, of the host's Windows build and of the Wine harness from the
// command line, then runs the tests.

#include <gtest/gtest.h>

#include <cstdio>

#include "wine_desktop/wine_program.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (!tandomar::wine_desktop::take_wine_desktop_option(argv[i])) {
      std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
      return 2;
    }
  }
  return RUN_ALL_TESTS();
}
