/*
 * Lists the monitors and builds a DisplayRecord for each through the os::DisplayApi calls.
 * enumerate_displays gets the monitor handles, and read_display queries each one in a fixed order:
 * mode, device name, placement, orientation, scale, friendly name, then mode again. The first
 * failure ends the whole enumeration with a single DisplayError. Name lookups share one rule: text
 * that cannot be converted always becomes TextConversion, while any other failure is mapped by
 * each caller. find_primary_display and input_mapping_text then choose the primary monitor and the
 * text that input is mapped to.
 */
#include "input/display_enumeration.h"

#include <algorithm>
#include <utility>

namespace tandomar::input {
namespace {

// A monitor is primary only when the placement flags equal this value exactly.
constexpr std::uint32_t MONITORINFOF_PRIMARY_VALUE = 1;
// The bit in orientation.fields that says the orientation value is present; without it, the
// rotation is taken as 0.
constexpr std::uint32_t DM_DISPLAYORIENTATION_FIELD = 0x80;

// A name that came back but is not text ends whatever was asked; the caller
// decides what a failed call means.
std::optional<DisplayError> invalid_text_error(const os::NameQueryError& error) {
  if (std::holds_alternative<os::InvalidWindowsText>(error)) return DisplayError::TextConversion;
  return std::nullopt;
}

Result<std::string, DisplayError> device_name(os::DisplayApi& displays, os::MonitorHandle monitor) {
  auto name = displays.monitor_device_name(monitor);
  if (!name) {
    // Any failure other than unconvertible text is reported as MonitorInfo.
    return fail(invalid_text_error(name.error()).value_or(DisplayError::MonitorInfo));
  }
  return std::move(name).value();
}

Result<os::DisplayMode, DisplayError> current_mode(os::DisplayApi& displays,
                                                   os::MonitorHandle monitor) {
  auto name = device_name(displays, monitor);
  if (!name) return fail(name.error());
  // The mode is looked up by device name, so each call asks for the device name again.
  auto mode = displays.current_display_mode(*name);
  if (!mode) return fail(DisplayError::DisplaySettings);
  return *mode;
}

// The product is taken in 64 bits so that two large sides cannot wrap below MAX_DISPLAY_PIXELS;
// for example, 70000×70000 would overflow 32 bits.
bool within_size_limits(std::uint32_t width, std::uint32_t height) {
  return width >= 1 && width <= MAX_DISPLAY_SIDE_PIXELS && height >= 1 &&
         height <= MAX_DISPLAY_SIDE_PIXELS &&
         std::uint64_t{width} * std::uint64_t{height} <= MAX_DISPLAY_PIXELS;
}

// Orientation values 1, 2 and 3 give 90, 180 and 270 degrees, and any other value gives 0.
float rotation_degrees(const os::DisplayOrientationFields& orientation) {
  if ((orientation.fields & DM_DISPLAYORIENTATION_FIELD) == 0) return 0.0f;
  switch (orientation.orientation) {
    case 1:
      return 90.0f;
    case 2:
      return 180.0f;
    case 3:
      return 270.0f;
    default:
      return 0.0f;
  }
}

// The display configuration's name for the monitor: the target of the first
// active path whose source is the monitor's device and whose target answers.
Result<std::string, DisplayError> friendly_name(os::DisplayApi& displays,
                                                os::MonitorHandle monitor) {
  auto device = device_name(displays, monitor);
  if (!device) return fail(device.error());
  auto paths = displays.active_display_paths();
  if (!paths) return fail(DisplayError::WindowsCall);
  for (const os::DisplayPath& path : *paths) {
    auto source = displays.source_device_name(path.source_adapter, path.source_id);
    // A path whose source name fails for an ordinary reason is skipped, but unconvertible text
    // ends the search with TextConversion.
    if (!source) {
      if (auto error = invalid_text_error(source.error())) return fail(*error);
      continue;
    }
    if (*source != *device) continue;
    // The target is asked on the source's adapter.
    auto target = displays.target_friendly_name(path.source_adapter, path.target_id);
    // The first matching path whose target answers wins; an ordinary target failure moves on to
    // the next path.
    if (target) return std::move(target).value();
    if (auto error = invalid_text_error(target.error())) return fail(*error);
  }
  return fail(DisplayError::MonitorNotFound);
}

// Reads one monitor in a fixed order of calls. Rotation, scale and refresh
// rate are not used, but a monitor that cannot report them is not trusted.
Result<DisplayRecord, DisplayError> read_display(os::DisplayApi& displays,
                                                 os::MonitorHandle monitor) {
  // Width and height come from two separate mode queries, each of which can fail on its own.
  auto width_mode = current_mode(displays, monitor);
  if (!width_mode) return fail(width_mode.error());
  auto height_mode = current_mode(displays, monitor);
  if (!height_mode) return fail(height_mode.error());
  const std::uint32_t width = width_mode->width;
  const std::uint32_t height = height_mode->height;
  if (!within_size_limits(width, height)) return fail(DisplayError::SizeLimit);

  auto device = device_name(displays, monitor);
  if (!device) return fail(device.error());
  auto placement = displays.monitor_placement(monitor);
  if (!placement) return fail(DisplayError::MonitorInfo);
  auto orientation = displays.current_display_orientation(*device);
  if (!orientation) return fail(DisplayError::DisplaySettings);
  auto scale = displays.scale_percentage(monitor);
  if (!scale) return fail(DisplayError::WindowsCall);
  // The scale is a percentage from 1 to MAX_SCALE_PERCENTAGE, stored as a factor: 150 becomes 1.5.
  if (*scale < 1 || *scale > MAX_SCALE_PERCENTAGE) {
    return fail(DisplayError::ScaleFactor);
  }
  // A failed friendly name does not fail the record; the device name is used in its place.
  auto friendly = friendly_name(displays, monitor);
  auto refresh_mode = current_mode(displays, monitor);
  if (!refresh_mode) return fail(refresh_mode.error());

  DisplayRecord record;
  record.name = *device;
  record.device_name = *device;
  record.friendly_name = friendly ? std::move(friendly).value() : *device;
  record.left = placement->left;
  record.top = placement->top;
  record.width = width;
  record.height = height;
  record.rotation = rotation_degrees(*orientation);
  record.scale = static_cast<float>(*scale) / 100.0f;
  // A frequency of 0 or 1 is stored as a refresh rate of 0.
  record.refresh_rate =
      refresh_mode->frequency <= 1 ? 0.0f : static_cast<float>(refresh_mode->frequency);
  record.primary = placement->flags == MONITORINFOF_PRIMARY_VALUE;
  return record;
}

}  // namespace

Result<std::vector<DisplayRecord>, DisplayError> enumerate_displays(os::DisplayApi& displays) {
  auto monitors = displays.monitors();
  if (!monitors) return fail(DisplayError::WindowsCall);
  std::vector<DisplayRecord> records;
  records.reserve(monitors->size());
  for (const os::MonitorHandle monitor : *monitors) {
    auto record = read_display(displays, monitor);
    // One unreadable monitor fails the whole list, and no partial list is returned.
    if (!record) return fail(record.error());
    records.push_back(std::move(record).value());
  }
  return records;
}

// Returns the first primary in list order, or nullopt when none is marked primary.
std::optional<DisplayRecord> find_primary_display(const std::vector<DisplayRecord>& displays) {
  const auto primary = std::find_if(displays.begin(), displays.end(),
                                    [](const DisplayRecord& d) { return d.primary; });
  if (primary == displays.end()) return std::nullopt;
  return *primary;
}

std::string input_mapping_text(std::span<const native_protocol::PermissionName> permissions,
                               const DisplayRecord& primary) {
  using native_protocol::PermissionName;
  // Either the pointer or the keyboard permission is enough; without both, NO_INPUT_MAPPING_TEXT
  // is returned in place of the monitor's name.
  const bool sends_input =
      std::any_of(permissions.begin(), permissions.end(), [](PermissionName p) {
        return p == PermissionName::SendPointer || p == PermissionName::SendKeyboard;
      });
  return sends_input ? primary.friendly_name : std::string(NO_INPUT_MAPPING_TEXT);
}

}  // namespace tandomar::input
