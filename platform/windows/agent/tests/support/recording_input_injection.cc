/*
 * Records every record handed to SendInput in order, reports failure for the sends the test
 * listed, and answers scan-code lookups from a table. The helpers build expected records the way
 * the input layer forms them. PrintTo lets gtest print records readably.
 */
#include "support/recording_input_injection.h"

#include <iterator>

namespace tandomar::os {

// std::hex stays in effect through time, so time prints in hex. Only extra_info is switched back
// to decimal.
void PrintTo(const MouseRecord& record, std::ostream* out) {
  *out << "mouse{dx " << record.dx << ", dy " << record.dy << std::hex << ", data 0x"
       << record.mouse_data << ", flags 0x" << record.flags << ", time " << record.time
       << ", extra " << std::dec << record.extra_info << "}";
}

// Here too, time prints in hex and extra_info in decimal.
void PrintTo(const KeyboardRecord& record, std::ostream* out) {
  *out << std::hex << "key{vk 0x" << record.virtual_key << ", scan 0x" << record.scan_code
       << ", flags 0x" << record.flags << ", time " << record.time << ", extra " << std::dec
       << record.extra_info << "}";
}

}  // namespace tandomar::os

namespace tandomar::testing {

namespace {
// The extra-information value that every expected record carries.
constexpr std::uintptr_t HOST_INPUT_MARK = 100;
}  // namespace

std::uint32_t RecordingInputInjection::scan_code(std::uint16_t virtual_key) {
  const auto found = scan_codes.find(virtual_key);
  return found == scan_codes.end() ? 0 : found->second;
}

std::vector<InjectedRecord> RecordingInputInjection::records_since(std::size_t from) const {
  // A start at or beyond the end gives no records, not an error.
  if (from >= records.size()) return {};
  return {records.begin() + static_cast<std::ptrdiff_t>(from), records.end()};
}

std::uint32_t RecordingInputInjection::take(InjectedRecord record) {
  // The index is taken before the push, so it is the 0-based number of the send. The record is
  // kept whether or not it fails.
  const std::size_t index = records.size();
  records.push_back(record);
  // Returns 1 for one record injected, and 0 for none.
  return failing_sends.contains(index) ? 0 : 1;
}

os::MouseRecord mouse_record(std::int32_t dx, std::int32_t dy, std::uint32_t mouse_data,
                             std::uint32_t flags) {
  return {.dx = dx,
          .dy = dy,
          .mouse_data = mouse_data,
          .flags = flags,
          .time = 0,
          .extra_info = HOST_INPUT_MARK};
}

os::KeyboardRecord key_record(std::uint16_t virtual_key, std::uint16_t scan_code,
                              std::uint32_t flags) {
  return {.virtual_key = virtual_key,
          .scan_code = scan_code,
          .flags = flags,
          .time = 0,
          .extra_info = HOST_INPUT_MARK};
}

}  // namespace tandomar::testing
