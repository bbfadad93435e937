#include <unistd.h>

#include <csignal>

#include "os/posix/posix_process_services.h"

namespace tandomar::os {

ProcessServices system_process_services() {
  // A reader that went away must show up as a write error, not kill us.
  std::signal(SIGPIPE, SIG_IGN);

  // Never destroyed: the reader thread may still be inside a read while the
  // process exits.
  static PosixWallClock& wall_clock = *new PosixWallClock();
  static PosixMonotonicClock& monotonic_clock = *new PosixMonotonicClock();
  static PosixRandomSource& random = *new PosixRandomSource();
  static PosixEnvironment& environment = *new PosixEnvironment();
  static PosixFileSystem& files = *new PosixFileSystem();
  static PosixDescriptorInput& standard_input = *new PosixDescriptorInput(STDIN_FILENO);
  static PosixDescriptorOutput& standard_output = *new PosixDescriptorOutput(STDOUT_FILENO);
  static PosixThreadLauncher& threads = *new PosixThreadLauncher();
  return ProcessServices{wall_clock, monotonic_clock, random,          environment,
                         files,      standard_input,  standard_output, threads};
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

}  // namespace tandomar::os
