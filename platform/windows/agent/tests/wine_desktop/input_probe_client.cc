/*
 * Drives the input_probe program under Wine over its standard streams and turns its output into
 * records for tests. Each output line is either a hook record, which is parsed into a HookRecord
 * and queued in records_, or anything else, which command takes as the reply to the command just
 * sent. The take_ and wait_ calls read more lines until the queue holds what they need, then hand
 * records out from its front in arrival order. The injected flag and the extra value tell the
 * host's records from the local user's, and start must succeed before any other call.
 */
#include "wine_desktop/input_probe_client.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>

#include "wine_desktop/wine_program.h"

namespace tandomar::wine_desktop {
namespace {

using namespace std::chrono_literals;

// Generous: Wine may be slow to start on a busy machine.
constexpr auto PROBE_START_LIMIT = 120s;
constexpr auto REPLY_LIMIT = 30s;
// The extra value a record needs, together with injected=1, to count as the host's.
constexpr long long HOST_MARK = 100;

bool is_marked(const HookRecord& record) {
  // field gives -1 for a missing name, so a record without either field is never marked.
  return record.field("injected") == 1 && record.field("extra") == HOST_MARK;
}

}  // namespace

// Example: "key down vk=65 extended=0" gives device "key", event "down" and fields vk=65 and
// extended=0. A repeated name overwrites the earlier value, and a value strtoll cannot read
// becomes 0.
std::optional<HookRecord> parse_hook_record(const std::string& line) {
  std::istringstream words(line);
  HookRecord record;
  if (!(words >> record.device >> record.event)) return std::nullopt;
  if (record.device != "mouse" && record.device != "key") return std::nullopt;
  for (std::string word; words >> word;) {
    const std::size_t equals = word.find('=');
    // Any word without '=' turns the whole line into a reply rather than a record.
    if (equals == std::string::npos) return std::nullopt;
    record.fields[word.substr(0, equals)] = std::strtoll(word.c_str() + equals + 1, nullptr, 10);
  }
  return record;
}

std::string describe(const HookRecord& record) {
  std::string text = record.device + " " + record.event;
  for (const auto& [name, value] : record.fields) text += " " + name + "=" + std::to_string(value);
  return text;
}

bool matches(const HookRecord& record, const Expected& expected) {
  if (record.device != expected.device || record.event != expected.event) return false;
  // Only the expected fields are checked, so extra fields on the record are ignored. A field the
  // record lacks reads as -1 and fails unless -1 is expected.
  return std::ranges::all_of(expected.fields, [&](const auto& field) {
    return record.field(field.first) == field.second;
  });
}

Expected key(const std::string& direction, long long vk, long long extended) {
  return {"key", direction, {{"vk", vk}, {"extended", extended}}};
}

Expected mouse(const std::string& event, long long data) {
  return {"mouse", event, {{"data", data}}};
}

Expected move_to(long long x, long long y) { return {"mouse", "move", {{"x", x}, {"y", y}}}; }

void expect_in_order(const std::vector<HookRecord>& records,
                     const std::vector<Expected>& expected) {
  EXPECT_EQ(records.size(), expected.size());
  // Stops at the shorter list so that a count mismatch, already reported above, never reads past
  // either vector.
  for (std::size_t i = 0; i < std::min(records.size(), expected.size()); ++i) {
    EXPECT_TRUE(matches(records[i], expected[i])) << "record " << i << ": " << describe(records[i]);
  }
}

::testing::AssertionResult InputProbe::start() {
  process_ = start_wine_program("input_probe", {});
  if (!process_) return ::testing::AssertionFailure() << "input_probe did not start";
  const std::optional<std::string> line = process_->receive_line(PROBE_START_LIMIT);
  // A timeout gives nullopt, which also differs from "ready" and is reported as "nothing".
  if (line != "ready") {
    return ::testing::AssertionFailure()
           << "input_probe said " << line.value_or("nothing") << "; " << process_->error_output();
  }
  return ::testing::AssertionSuccess();
}

InputProbe::~InputProbe() {
  // There is no process to tell to exit when start failed or was never called.
  if (!process_) return;
  process_->send_bytes("exit\n");
  process_->close_input();
  (void)process_->wait_for_exit(REPLY_LIMIT);
}

std::string InputProbe::command(const std::string& text) {
  if (!process_->send_bytes(text + "\n")) return "(input closed)";
  for (;;) {
    const std::optional<std::string> line = process_->receive_line(REPLY_LIMIT);
    if (!line) return "(no reply)";
    // The loop ends only on a non-record line or a timeout, so records arriving alongside the
    // reply are never taken for it.
    if (!keep_record(*line)) return *line;
  }
}

std::vector<HookRecord> InputProbe::take_any_records(std::size_t count) {
  while (records_.size() < count) {
    const std::optional<std::string> line = process_->receive_line(REPLY_LIMIT);
    if (!line) break;
    if (!keep_record(*line)) ADD_FAILURE() << "unexpected line: " << *line;
  }
  // On a timeout fewer records come back and this failure notes the shortfall. Records that
  // command already queued count toward count.
  EXPECT_EQ(records_.size(), count) << "hook records in time";
  return take_front(count);
}

std::vector<HookRecord> InputProbe::take_records(std::size_t count) {
  std::vector<HookRecord> taken = take_any_records(count);
  for (const HookRecord& record : taken) EXPECT_TRUE(is_marked(record)) << describe(record);
  return taken;
}

std::vector<HookRecord> InputProbe::take_marked_records(std::size_t count) {
  for (;;) {
    // Unmarked records already queued are dropped as well as new ones, so the local user's input
    // never resurfaces in a later take_.
    std::erase_if(records_, [](const HookRecord& record) { return !is_marked(record); });
    if (records_.size() >= count) break;
    const std::optional<std::string> line = process_->receive_line(REPLY_LIMIT);
    if (!line) break;
    if (!keep_record(*line)) ADD_FAILURE() << "unexpected line: " << *line;
  }
  EXPECT_EQ(records_.size(), count) << "marked hook records in time";
  return take_front(count);
}

bool InputProbe::wait_for_local_input() {
  for (;;) {
    // erase_if returns how many it removed, and any unmarked record, whether queued earlier or
    // just read, proves local input arrived. Marked records stay queued.
    if (std::erase_if(records_, [](const HookRecord& record) { return !is_marked(record); }) > 0) {
      return true;
    }
    const std::optional<std::string> line = process_->receive_line(REPLY_LIMIT);
    if (!line) return false;
    if (!keep_record(*line)) ADD_FAILURE() << "unexpected line: " << *line;
  }
}

std::vector<HookRecord> InputProbe::drain_marked_records(std::chrono::milliseconds quiet) {
  // Reads until no line comes within quiet, so the result covers everything sent before the probe
  // fell silent.
  while (const std::optional<std::string> line = process_->receive_line(quiet)) {
    if (!keep_record(*line)) ADD_FAILURE() << "unexpected line: " << *line;
  }
  std::erase_if(records_, [](const HookRecord& record) { return !is_marked(record); });
  return take_front(records_.size());
}

void InputProbe::expect_records(const std::string& text, const std::vector<Expected>& expected) {
  SCOPED_TRACE(text);
  ASSERT_EQ(command(text), "ok");
  expect_in_order(take_records(expected.size()), expected);
}

bool InputProbe::keep_record(const std::string& line) {
  std::optional<HookRecord> record = parse_hook_record(line);
  if (!record) return false;
  records_.push_back(std::move(*record));
  return true;
}

std::vector<HookRecord> InputProbe::take_front(std::size_t count) {
  // Clamped so that a short queue after a timeout yields what there is instead of erasing past the
  // end.
  count = std::min(count, records_.size());
  std::vector<HookRecord> taken(records_.begin(),
                                records_.begin() + static_cast<std::ptrdiff_t>(count));
  records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(count));
  return taken;
}

}  // namespace tandomar::wine_desktop
