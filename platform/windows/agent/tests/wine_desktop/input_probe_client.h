#ifndef TANDOMAR_TESTS_WINE_DESKTOP_INPUT_PROBE_CLIENT_H_
#define TANDOMAR_TESTS_WINE_DESKTOP_INPUT_PROBE_CLIENT_H_

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser_peer/host_process.h"

// The Linux side of input_probe.exe: what its low-level hooks saw, and the
// commands that drive its own input adapter.
namespace tandomar::wine_desktop {

// One line a hook reported: "mouse left-down x=0 y=0 data=0 injected=1
// extra=100" or "key down vk=65 scan=30 extended=0 injected=1 extra=100".
struct HookRecord {
  std::string device;
  std::string event;
  std::map<std::string, long long> fields;

  long long field(const std::string& name) const {
    const auto found = fields.find(name);
    return found == fields.end() ? -1 : found->second;
  }
};

std::optional<HookRecord> parse_hook_record(const std::string& line);
std::string describe(const HookRecord& record);

// What a test expects of one hook record; position is checked apart.
struct Expected {
  std::string device;
  std::string event;
  std::map<std::string, long long> fields;
};

bool matches(const HookRecord& record, const Expected& expected);

Expected key(const std::string& direction, long long vk, long long extended);
Expected mouse(const std::string& event, long long data = 0);
Expected move_to(long long x, long long y);

// Expects exactly these records, in order.
void expect_in_order(const std::vector<HookRecord>& records, const std::vector<Expected>& expected);

class InputProbe {
 public:
  // Starts input_probe.exe and waits until its hooks are in place.
  ::testing::AssertionResult start();
  ~InputProbe();

  // Sends one command and returns its reply, "ok" or "error TEXT"; hook
  // records that arrive meanwhile are kept for the take_ calls.
  std::string command(const std::string& text);

  // Waits for `count` hook records beyond those already taken and returns
  // them, whoever sent them.
  std::vector<HookRecord> take_any_records(std::size_t count);

  // The same, where every one must be injected and carry the host's mark.
  std::vector<HookRecord> take_records(std::size_t count);

  // The next `count` records that carry the host's mark, passing over the
  // local user's own input (xdotool's clicks and keys) on the way.
  std::vector<HookRecord> take_marked_records(std::size_t count);

  // Waits until the probe has seen the local user's own input (records
  // without the host's mark) and forgets those records, keeping the host's;
  // false when none came in time.
  bool wait_for_local_input();

  // Every record that carries the host's mark and came before the probe
  // fell silent for `quiet` (nothing more is on its way).
  std::vector<HookRecord> drain_marked_records(std::chrono::milliseconds quiet);

  // Runs the command, expects "ok" and then exactly these records in order.
  void expect_records(const std::string& text, const std::vector<Expected>& expected);

 private:
  bool keep_record(const std::string& line);
  std::vector<HookRecord> take_front(std::size_t count);

  std::unique_ptr<browser_peer::HostProcess> process_;
  std::vector<HookRecord> records_;
};

}  // namespace tandomar::wine_desktop

#endif  // TANDOMAR_TESTS_WINE_DESKTOP_INPUT_PROBE_CLIENT_H_
