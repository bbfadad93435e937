// The browser tests' own main: where Chromium, the test extension and the
// hosts under test are, from the command line, then the tests.

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdio>

#include "browser/browser_fixture.h"
#include "support/command_line_option.h"
#include "wine_desktop/wine_program.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (sodium_init() < 0) return 1;
  tandomar::browser_tests::BrowserTestSetup& setup = tandomar::browser_tests::browser_test_setup();
  for (int i = 1; i < argc; ++i) {
    if (!tandomar::testing::take_option(argv[i], {{"--chromium=", &setup.chromium},
                                                  {"--extension=", &setup.extension},
                                                  {"--linux-host=", &setup.linux_host}}) &&
        !tandomar::wine_desktop::take_wine_desktop_option(argv[i])) {
      std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
      return 2;
    }
  }
  return RUN_ALL_TESTS();
}
