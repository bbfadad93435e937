#ifndef TANDOMAR_TESTS_WINE_PROGRAMS_PROBE_OUTPUT_H_
#define TANDOMAR_TESTS_WINE_PROGRAMS_PROBE_OUTPUT_H_

#include <cstdio>
#include <string_view>

// The test programs answer their Linux side in lines, and that side waits
// for each one: every line goes out at once.
inline void print_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

#endif  // TANDOMAR_TESTS_WINE_PROGRAMS_PROBE_OUTPUT_H_
