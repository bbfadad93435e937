#ifndef TANDOMAR_NATIVE_HOST_COMMAND_SERVICES_H_
#define TANDOMAR_NATIVE_HOST_COMMAND_SERVICES_H_

#include "native_host/channel.h"
#include "native_host/session/session_indicator.h"
#include "os/desktop_services.h"
#include "os/process_services.h"

namespace tandomar::native_host {

// Everything a command reaches outside the host state: the process and the
// desktop, and the main thread's indicator sender, which session start
// lends to each new indicator.
struct CommandServices {
  os::ProcessServices& process;
  os::DesktopServices& desktop;
  const Sender<IndicatorEvent>& indicator_events;
};

}  // namespace tandomar::native_host

#endif  // TANDOMAR_NATIVE_HOST_COMMAND_SERVICES_H_
