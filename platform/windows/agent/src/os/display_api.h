#ifndef TANDOMAR_OS_DISPLAY_API_H_
#define TANDOMAR_OS_DISPLAY_API_H_

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "common/result.h"
#include "os/os_error.h"

namespace tandomar::os {

// A monitor as EnumDisplayMonitors hands it out (an HMONITOR).
struct MonitorHandle {
  std::uintptr_t value = 0;
  bool operator==(const MonitorHandle&) const = default;
};

// MONITORINFO: rcMonitor's top-left corner and dwFlags, as Windows gives them.
struct MonitorPlacement {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::uint32_t flags = 0;
};

// The current mode of a display device (EnumDisplaySettingsW).
struct DisplayMode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t frequency = 0;
};

// The orientation fields of the current mode (EnumDisplaySettingsExW):
// dmFields and dmDisplayOrientation, untouched.
struct DisplayOrientationFields {
  std::uint32_t fields = 0;
  std::uint32_t orientation = 0;
};

// A graphics adapter's LUID.
struct DisplayAdapterId {
  std::uint32_t low_part = 0;
  std::int32_t high_part = 0;
  bool operator==(const DisplayAdapterId&) const = default;
};

// One active path of the display configuration (DISPLAYCONFIG_PATH_INFO):
// the source and target each with their adapter.
struct DisplayPath {
  DisplayAdapterId source_adapter;
  std::uint32_t source_id = 0;
  DisplayAdapterId target_adapter;
  std::uint32_t target_id = 0;
};

// A name in an answer of Windows was not valid UTF-16.
struct InvalidWindowsText {
  bool operator==(const InvalidWindowsText&) const = default;
};

// A name query fails like any call, or because its answer is not valid text.
using NameQueryError = std::variant<OsError, InvalidWindowsText>;

// The display queries of the host, one Windows call (or one fixed pair of
// calls) each, with every answer passed on as it came. Names are UTF-8, cut
// at their first NUL. Deciding what the answers mean is left to the caller.
class DisplayApi {
 public:
  virtual ~DisplayApi() = default;

  // EnumDisplayMonitors over the whole desktop, in Windows' order.
  virtual Result<std::vector<MonitorHandle>, OsError> monitors() = 0;
  // GetMonitorInfoW with MONITORINFOEXW: szDevice.
  virtual Result<std::string, NameQueryError> monitor_device_name(MonitorHandle monitor) = 0;
  // GetMonitorInfoW with MONITORINFO.
  virtual Result<MonitorPlacement, OsError> monitor_placement(MonitorHandle monitor) = 0;
  // EnumDisplaySettingsW(device, ENUM_CURRENT_SETTINGS).
  virtual Result<DisplayMode, OsError> current_display_mode(const std::string& device_name) = 0;
  // EnumDisplaySettingsExW(device, ENUM_CURRENT_SETTINGS, 0).
  virtual Result<DisplayOrientationFields, OsError> current_display_orientation(
      const std::string& device_name) = 0;
  // GetScaleFactorForMonitor; the error code is the failing HRESULT.
  virtual Result<std::uint32_t, OsError> scale_percentage(MonitorHandle monitor) = 0;
  // GetDisplayConfigBufferSizes and QueryDisplayConfig with
  // QDC_ONLY_ACTIVE_PATHS; the error code is the non-zero result.
  virtual Result<std::vector<DisplayPath>, OsError> active_display_paths() = 0;
  // DisplayConfigGetDeviceInfo, source-name request: viewGdiDeviceName.
  virtual Result<std::string, NameQueryError> source_device_name(DisplayAdapterId adapter,
                                                                 std::uint32_t source_id) = 0;
  // DisplayConfigGetDeviceInfo, target-name request: monitorFriendlyDeviceName.
  virtual Result<std::string, NameQueryError> target_friendly_name(DisplayAdapterId adapter,
                                                                   std::uint32_t target_id) = 0;
};

// The displays of the platform this program was built for. Lives as long as
// the process.
DisplayApi& system_display_api();

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_DISPLAY_API_H_
