/*
 * Answers display queries from the public desktop and paths vectors the way Windows would. Each
 * query first goes through record, which logs the call and may return a scripted failure. Only
 * when no failure applies does the query look up a monitor, by 1-based handle or by device name,
 * or a path, by adapter and id. Unknown handles, names and ids fail with INVALID_PARAMETER.
 */
#include "support/fake_display_api.h"

#include <algorithm>

namespace tandomar::testing {
namespace {

// What Windows answers for a handle or device it does not know.
constexpr os::OsError INVALID_PARAMETER{87};

}  // namespace

std::optional<os::NameQueryError> FakeDisplayApi::record(Call call) {
  // The call is pushed before counting, so the count includes it. With a Failure of {DeviceName,
  // 2}, the first DeviceName call counts 1 and succeeds, and the second counts 2 and fails.
  calls.push_back(call);
  const auto occurrence = std::count(calls.begin(), calls.end(), call);
  // When several failures match, the first one in the vector wins.
  for (const Failure& failure : failures) {
    if (failure.call == call && failure.occurrence == occurrence) return failure.error;
  }
  return std::nullopt;
}

// A handle is an index plus one, so 0 and anything past the end are unknown. With one monitor,
// handle 1 gives desktop[0] and handle 2 gives null.
const FakeDisplayApi::Monitor* FakeDisplayApi::by_handle(os::MonitorHandle monitor) const {
  if (monitor.value == 0 || monitor.value > desktop.size()) return nullptr;
  return &desktop[monitor.value - 1];
}

const FakeDisplayApi::Monitor* FakeDisplayApi::by_device_name(
    const std::string& device_name) const {
  // When names repeat, the first monitor with that name answers.
  const auto found = std::find_if(desktop.begin(), desktop.end(),
                                  [&](const Monitor& m) { return m.device_name == device_name; });
  return found == desktop.end() ? nullptr : &*found;
}

Result<std::vector<os::MonitorHandle>, os::OsError> FakeDisplayApi::monitors() {
  if (auto error = record(Call::Monitors)) return fail(std::get<os::OsError>(*error));
  std::vector<os::MonitorHandle> handles;
  // Two monitors give handles {1, 2}, in desktop order, which is what by_handle expects.
  for (std::size_t i = 0; i < desktop.size(); ++i) handles.push_back(os::MonitorHandle{i + 1});
  return handles;
}

Result<std::string, os::NameQueryError> FakeDisplayApi::monitor_device_name(
    os::MonitorHandle monitor) {
  // A name query hands on the scripted error whole, without narrowing it to an OsError.
  if (auto error = record(Call::DeviceName)) return fail(*error);
  const Monitor* found = by_handle(monitor);
  // The call stays logged even when the lookup then fails.
  if (found == nullptr) return fail(os::NameQueryError{INVALID_PARAMETER});
  return found->device_name;
}

Result<os::MonitorPlacement, os::OsError> FakeDisplayApi::monitor_placement(
    os::MonitorHandle monitor) {
  if (auto error = record(Call::Placement)) return fail(std::get<os::OsError>(*error));
  const Monitor* found = by_handle(monitor);
  if (found == nullptr) return fail(INVALID_PARAMETER);
  return os::MonitorPlacement{found->left, found->top, found->flags};
}

Result<os::DisplayMode, os::OsError> FakeDisplayApi::current_display_mode(
    const std::string& device_name) {
  if (auto error = record(Call::DisplayMode)) return fail(std::get<os::OsError>(*error));
  // These queries look the monitor up by device name, not by handle.
  const Monitor* found = by_device_name(device_name);
  if (found == nullptr) return fail(INVALID_PARAMETER);
  return os::DisplayMode{found->width, found->height, found->frequency};
}

Result<os::DisplayOrientationFields, os::OsError> FakeDisplayApi::current_display_orientation(
    const std::string& device_name) {
  if (auto error = record(Call::Orientation)) return fail(std::get<os::OsError>(*error));
  const Monitor* found = by_device_name(device_name);
  if (found == nullptr) return fail(INVALID_PARAMETER);
  return os::DisplayOrientationFields{found->orientation_fields, found->orientation};
}

Result<std::uint32_t, os::OsError> FakeDisplayApi::scale_percentage(os::MonitorHandle monitor) {
  if (auto error = record(Call::ScaleFactor)) return fail(std::get<os::OsError>(*error));
  const Monitor* found = by_handle(monitor);
  if (found == nullptr) return fail(INVALID_PARAMETER);
  return found->scale_percentage;
}

Result<std::vector<os::DisplayPath>, os::OsError> FakeDisplayApi::active_display_paths() {
  if (auto error = record(Call::DisplayPaths)) return fail(std::get<os::OsError>(*error));
  std::vector<os::DisplayPath> answer;
  for (const Path& path : paths) {
    // Only the ids are copied; names and their errors are answered by the two name queries.
    answer.push_back({path.source_adapter, path.source_id, path.target_adapter, path.target_id});
  }
  return answer;
}

Result<std::string, os::NameQueryError> FakeDisplayApi::source_device_name(
    os::DisplayAdapterId adapter, std::uint32_t source_id) {
  if (auto error = record(Call::SourceName)) return fail(*error);
  for (const Path& path : paths) {
    // The first path with this source adapter and source id answers.
    if (path.source_adapter != adapter || path.source_id != source_id) continue;
    // A scripted error on the path takes the place of its name.
    if (path.source_error) return fail(*path.source_error);
    return path.source_name;
  }
  return fail(os::NameQueryError{INVALID_PARAMETER});
}

Result<std::string, os::NameQueryError> FakeDisplayApi::target_friendly_name(
    os::DisplayAdapterId adapter, std::uint32_t target_id) {
  if (auto error = record(Call::TargetName)) return fail(*error);
  for (const Path& path : paths) {
    // This matches on source_adapter; target_adapter is never compared.
    if (path.source_adapter != adapter || path.target_id != target_id) continue;
    if (path.target_error) return fail(*path.target_error);
    return path.friendly_name;
  }
  return fail(os::NameQueryError{INVALID_PARAMETER});
}

}  // namespace tandomar::testing
