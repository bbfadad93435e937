// The desktop tests' own main: takes the locations of the Windows test
// programs, of the host's Windows build and of the Wine harness from the
// command line, then runs the tests.

#include <gtest/gtest.h>

#include <string_view>

#include "wine_desktop/wine_program.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  tandomar::wine_desktop::WineDesktop& desktop = tandomar::wine_desktop::wine_desktop();
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    const auto take = [&](std::string_view prefix, std::string& into) {
      if (!argument.starts_with(prefix)) return false;
      into = std::string(argument.substr(prefix.size()));
      return true;
    };
    if (!take("--programs=", desktop.programs_dir) && !take("--wine-harness=", desktop.harness) &&
        !take("--wine-state=", desktop.state_dir) && !take("--host=", desktop.host_exe)) {
      fprintf(stderr, "unknown argument: %s\n", argv[i]);
      return 2;
    }
  }
  return RUN_ALL_TESTS();
}
