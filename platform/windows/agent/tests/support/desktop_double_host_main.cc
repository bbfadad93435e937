// The Linux host with a desktop of test doubles: one primary monitor, a
// local user who accepts every session, indicator windows without a screen
// and an input layer that only keeps what is held down. Process tests and
// benchmarks run whole sessions with it where Linux has no desktop.
//
// On its way out it writes one line to standard error, "held input: none"
// or the keys and buttons still down, so that a test can see that every
// end of a session released what it pressed.

#include <sodium.h>

#include <google/protobuf/stubs/logging.h>
#include <cstdio>

#include "native_host/native_host.h"
#include "os/desktop_services.h"
#include "os/process_services.h"
#include "support/fake_desktop.h"
#include "support/fake_indicator_windows.h"
#include "support/held_input.h"
#include "support/scripted_consent_dialog.h"

namespace {

using namespace tandomar;

class AgreeingConsentDialog final : public os::ConsentDialog {
 public:
  std::int32_t show_message_box(std::string_view, std::string_view, std::uint32_t,
                                std::chrono::milliseconds) override {
    return testing::ANSWER_YES;
  }
};

// Accepts every record and keeps only what it leaves held, so that a long
// run costs no memory per message.
class HeldInputInjection final : public os::InputInjection {
 public:
  std::uint32_t send_mouse(const os::MouseRecord& record) override {
    held.apply(record);
    return 1;
  }
  std::uint32_t send_keyboard(const os::KeyboardRecord& record) override {
    held.apply(record);
    return 1;
  }
  std::uint32_t scan_code(std::uint16_t) override { return 0; }

  testing::HeldInput held;
};

void discard_protobuf_log(google::protobuf::LogLevel, const char*, int, const std::string&) {}

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) return native_host::EXIT_FATAL;
  google::protobuf::SetLogHandler(&discard_protobuf_log);
  // Never destroyed: an indicator thread may still be closing its window
  // while the process exits, and destroying the doubles under it would
  // leave the exit waiting for it forever.
  static auto& displays = *new testing::FakeDisplayApi();
  static auto& consent = *new AgreeingConsentDialog();
  static auto& indicators = *new testing::FakeIndicatorWindows();
  static auto& input = *new HeldInputInjection();
  testing::show_front_desk_monitor(displays);
  os::ProcessServices services = os::system_process_services();
  os::DesktopServices desktop{displays, consent, indicators, input};
  const int exit_code =
      native_host::run_native_host(services, desktop, os::command_line_arguments(argc, argv));
  std::fprintf(stderr, "held input: %s\n", input.held.describe().c_str());
  return exit_code;
}
