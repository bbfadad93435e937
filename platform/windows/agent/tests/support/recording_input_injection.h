#ifndef TANDOMAR_TESTS_SUPPORT_RECORDING_INPUT_INJECTION_H_
#define TANDOMAR_TESTS_SUPPORT_RECORDING_INPUT_INJECTION_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <variant>
#include <vector>

#include "os/input_injection.h"

namespace tandomar::os {
// Readable records in test failure messages.
void PrintTo(const MouseRecord& record, std::ostream* out);
void PrintTo(const KeyboardRecord& record, std::ostream* out);
}  // namespace tandomar::os

namespace tandomar::testing {

using InjectedRecord = std::variant<os::MouseRecord, os::KeyboardRecord>;

// Stands in for SendInput and its helpers: keeps every record it is handed,
// in order, and injects it unless the test scripted that send to fail.
class RecordingInputInjection final : public os::InputInjection {
 public:
  // Every record handed to a send, the failed ones included.
  std::vector<InjectedRecord> records;
  // Sends (0-based, counting every send) that inject nothing.
  std::set<std::size_t> failing_sends;
  // MapVirtualKeyExW results by virtual key; a key not listed has none (0).
  std::map<std::uint16_t, std::uint32_t> scan_codes;

  std::uint32_t send_mouse(const os::MouseRecord& record) override { return take(record); }
  std::uint32_t send_keyboard(const os::KeyboardRecord& record) override { return take(record); }
  std::uint32_t scan_code(std::uint16_t virtual_key) override;

  // The records after the first `from`, as a test expects them.
  std::vector<InjectedRecord> records_since(std::size_t from) const;

 private:
  std::uint32_t take(InjectedRecord record);
};

// Records as the input layer forms them: time 0, extra information 100.
os::MouseRecord mouse_record(std::int32_t dx, std::int32_t dy, std::uint32_t mouse_data,
                             std::uint32_t flags);
os::KeyboardRecord key_record(std::uint16_t virtual_key, std::uint16_t scan_code,
                              std::uint32_t flags);

}  // namespace tandomar::testing

#endif  // TANDOMAR_TESTS_SUPPORT_RECORDING_INPUT_INJECTION_H_
