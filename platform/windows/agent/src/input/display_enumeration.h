#ifndef TANDOMAR_INPUT_DISPLAY_ENUMERATION_H_
#define TANDOMAR_INPUT_DISPLAY_ENUMERATION_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "input/display_record.h"
#include "native_protocol/permission_name.h"
#include "os/display_api.h"

// The monitors as a session start sees them, and which one remote input is
// bounded to.
namespace tandomar::input {

inline constexpr std::uint32_t MAX_DISPLAY_SIDE_PIXELS = 16384;
inline constexpr std::uint64_t MAX_DISPLAY_PIXELS = 33554432;
inline constexpr std::uint32_t MAX_SCALE_PERCENTAGE = 1000;
inline constexpr std::string_view NO_INPUT_MAPPING_TEXT = "No operating-system input";

// Why the displays could not be enumerated. It stays inside the host: a
// session start reports every one of them with the same sentence.
enum class DisplayError : std::uint8_t {
  WindowsCall,      // the monitor list, a scale factor or the display paths
  MonitorNotFound,  // no display-configuration path for the monitor
  MonitorInfo,
  DisplaySettings,
  TextConversion,  // a name that is not valid UTF-16
  ScaleFactor,
  SizeLimit,
};

// Every monitor in Windows' order, or the error of the first monitor that
// could not be read completely.
Result<std::vector<DisplayRecord>, DisplayError> enumerate_displays(os::DisplayApi& displays);

// The first record with the primary flag, if any.
std::optional<DisplayRecord> find_primary_display(const std::vector<DisplayRecord>& displays);

// What the consent dialog shows after "Input mapping: ".
std::string input_mapping_text(std::span<const native_protocol::PermissionName> permissions,
                               const DisplayRecord& primary);

}  // namespace tandomar::input

#endif  // TANDOMAR_INPUT_DISPLAY_ENUMERATION_H_
