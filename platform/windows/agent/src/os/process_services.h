#ifndef TANDOMAR_OS_PROCESS_SERVICES_H_
#define TANDOMAR_OS_PROCESS_SERVICES_H_

#include <string>
#include <vector>

#include "os/byte_streams.h"
#include "os/clock.h"
#include "os/environment.h"
#include "os/file_system.h"
#include "os/random_source.h"
#include "os/thread_launcher.h"

namespace tandomar::os {

// Everything the host asks of the operating system at process level. The
// objects behind the references live as long as the process.
struct ProcessServices {
  WallClock& wall_clock;
  MonotonicClock& monotonic_clock;
  RandomSource& random;
  Environment& environment;
  FileSystem& files;
  ByteInput& standard_input;
  ByteOutput& standard_output;
  ThreadLauncher& threads;
};

// The real services of the platform this program was built for.
ProcessServices system_process_services();

// The command-line arguments after the program name, as UTF-8. On Windows
// they come from the wide command line, never from the ANSI code page.
std::vector<std::string> command_line_arguments(int argc, char** argv);

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_PROCESS_SERVICES_H_
