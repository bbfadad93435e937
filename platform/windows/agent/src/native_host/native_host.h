#ifndef TANDOMAR_NATIVE_HOST_NATIVE_HOST_H_
#define TANDOMAR_NATIVE_HOST_NATIVE_HOST_H_

#include <string>
#include <vector>

#include "os/desktop_services.h"
#include "os/process_services.h"

namespace tandomar::native_host {

inline constexpr int EXIT_ORDERLY = 0;
inline constexpr int EXIT_FATAL = 1;

// The whole life of the host process: start-up checks, the reader thread,
// and the main loop that owns all state. Returns the exit status: 0 after
// an orderly end, 1 after any fatal error. A fatal error writes nothing to
// standard output and nothing anywhere else.
// Every end, orderly or fatal, first ends a running session.
int run_native_host(os::ProcessServices& services, os::DesktopServices& desktop,
                    const std::vector<std::string>& arguments);

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_NATIVE_HOST_H_
