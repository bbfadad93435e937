#include "os/win32/windows_headers.h"

#include <shellapi.h>

#include "os/win32/wide_text_win.h"
#include "os/win32/win32_process_services.h"

namespace tandomar::os {

ProcessServices system_process_services() {
  // Never destroyed: the reader thread may still be inside a read while the
  // process exits.
  static Win32WallClock& wall_clock = *new Win32WallClock();
  static Win32MonotonicClock& monotonic_clock = *new Win32MonotonicClock();
  static Win32RandomSource& random = *new Win32RandomSource();
  static Win32Environment& environment = *new Win32Environment();
  static Win32FileSystem& files = *new Win32FileSystem();
  static Win32StandardInput& standard_input = *new Win32StandardInput();
  static Win32StandardOutput& standard_output = *new Win32StandardOutput();
  static Win32ThreadLauncher& threads = *new Win32ThreadLauncher();
  return ProcessServices{wall_clock, monotonic_clock, random,          environment,
                         files,      standard_input,  standard_output, threads};
}

std::vector<std::string> command_line_arguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide_arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide_arguments == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(wtf8_from_wide(wide_arguments[i]));
  LocalFree(wide_arguments);
  return arguments;
}

}  // namespace tandomar::os
