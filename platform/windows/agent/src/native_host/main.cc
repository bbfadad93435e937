#include <sodium.h>

#include <google/protobuf/stubs/logging.h>

#include "native_host/native_host.h"
#include "os/desktop_services.h"
#include "os/process_services.h"

namespace {

// The host keeps no log: protobuf's complaints about malformed input would
// otherwise land on standard error.
void discard_protobuf_log(google::protobuf::LogLevel, const char*, int, const std::string&) {}

}  // namespace

int main(int argc, char** argv) {
  using namespace tandomar;
  // Both libraries set up process-wide state, so this happens before any
  // thread starts.
  if (sodium_init() < 0) return native_host::EXIT_FATAL;
  google::protobuf::SetLogHandler(&discard_protobuf_log);

  os::ProcessServices services = os::system_process_services();
  os::DesktopServices desktop = os::system_desktop_services();
  return native_host::run_native_host(services, desktop, os::command_line_arguments(argc, argv));
}
