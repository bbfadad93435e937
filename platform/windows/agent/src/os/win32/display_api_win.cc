#include <shellscalingapi.h>

#include <optional>
#include <utility>

#include "os/display_api.h"
#include "os/win32/wide_text_win.h"
#include "os/win32/windows_headers.h"

namespace tandomar::os {
namespace {

static_assert(sizeof(MONITORINFOEXW) == 104);
static_assert(sizeof(MONITORINFO) == 40);
static_assert(sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME) == 84);
static_assert(sizeof(DISPLAYCONFIG_TARGET_DEVICE_NAME) == 420);

OsError last_error() { return OsError{GetLastError()}; }

HMONITOR to_hmonitor(MonitorHandle monitor) { return reinterpret_cast<HMONITOR>(monitor.value); }

LUID to_luid(DisplayAdapterId adapter) { return LUID{adapter.low_part, adapter.high_part}; }

DisplayAdapterId from_luid(LUID luid) { return {luid.LowPart, luid.HighPart}; }

// A fixed-size name field up to its first NUL, as strict UTF-8.
template <std::size_t N>
Result<std::string, NameQueryError> name_field(const wchar_t (&field)[N]) {
  std::size_t length = 0;
  while (length < N && field[length] != L'\0') ++length;
  std::optional<std::string> text = utf8_from_wide(std::wstring_view(field, length));
  if (!text) return fail(NameQueryError{InvalidWindowsText{}});
  return std::move(*text);
}

// One DisplayConfigGetDeviceInfo request of the given type and size, and
// the name field of its answer.
template <typename Request, std::size_t N>
Result<std::string, NameQueryError> device_info_name(DISPLAYCONFIG_DEVICE_INFO_TYPE type,
                                                     DisplayAdapterId adapter, std::uint32_t id,
                                                     WCHAR (Request::*name)[N]) {
  Request request{};
  request.header.type = type;
  request.header.size = sizeof request;
  request.header.adapterId = to_luid(adapter);
  request.header.id = id;
  const LONG result = DisplayConfigGetDeviceInfo(&request.header);
  if (result != ERROR_SUCCESS) {
    return fail(NameQueryError{OsError{static_cast<std::uint32_t>(result)}});
  }
  return name_field(request.*name);
}

BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  reinterpret_cast<std::vector<MonitorHandle>*>(list)->push_back(
      MonitorHandle{reinterpret_cast<std::uintptr_t>(monitor)});
  return TRUE;
}

class Win32DisplayApi final : public DisplayApi {
 public:
  Result<std::vector<MonitorHandle>, OsError> monitors() override {
    std::vector<MonitorHandle> monitors;
    if (!EnumDisplayMonitors(nullptr, nullptr, collect_monitor,
                             reinterpret_cast<LPARAM>(&monitors))) {
      return fail(last_error());
    }
    return monitors;
  }

  Result<std::string, NameQueryError> monitor_device_name(MonitorHandle monitor) override {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(to_hmonitor(monitor), &info)) return fail(NameQueryError{last_error()});
    return name_field(info.szDevice);
  }

  Result<MonitorPlacement, OsError> monitor_placement(MonitorHandle monitor) override {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(to_hmonitor(monitor), &info)) return fail(last_error());
    return MonitorPlacement{static_cast<std::int32_t>(info.rcMonitor.left),
                            static_cast<std::int32_t>(info.rcMonitor.top),
                            static_cast<std::uint32_t>(info.dwFlags)};
  }

  Result<DisplayMode, OsError> current_display_mode(const std::string& device_name) override {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsW(wide_from_wtf8(device_name).c_str(), ENUM_CURRENT_SETTINGS, &mode)) {
      return fail(last_error());
    }
    return DisplayMode{mode.dmPelsWidth, mode.dmPelsHeight, mode.dmDisplayFrequency};
  }

  Result<DisplayOrientationFields, OsError> current_display_orientation(
      const std::string& device_name) override {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsExW(wide_from_wtf8(device_name).c_str(), ENUM_CURRENT_SETTINGS, &mode,
                                0)) {
      return fail(last_error());
    }
    return DisplayOrientationFields{mode.dmFields, mode.dmDisplayOrientation};
  }

  Result<std::uint32_t, OsError> scale_percentage(MonitorHandle monitor) override {
    DEVICE_SCALE_FACTOR factor{};
    const HRESULT result = GetScaleFactorForMonitor(to_hmonitor(monitor), &factor);
    if (FAILED(result)) return fail(OsError{static_cast<std::uint32_t>(result)});
    return static_cast<std::uint32_t>(factor);
  }

  Result<std::vector<DisplayPath>, OsError> active_display_paths() override {
    UINT32 path_count = 0;
    UINT32 mode_count = 0;
    LONG result = GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &path_count, &mode_count);
    if (result != ERROR_SUCCESS) return fail(OsError{static_cast<std::uint32_t>(result)});
    std::vector<DISPLAYCONFIG_PATH_INFO> paths(path_count);
    std::vector<DISPLAYCONFIG_MODE_INFO> modes(mode_count);
    result = QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &path_count, paths.data(), &mode_count,
                                modes.data(), nullptr);
    if (result != ERROR_SUCCESS) return fail(OsError{static_cast<std::uint32_t>(result)});
    paths.resize(path_count);

    std::vector<DisplayPath> answer;
    answer.reserve(paths.size());
    for (const DISPLAYCONFIG_PATH_INFO& path : paths) {
      answer.push_back(DisplayPath{from_luid(path.sourceInfo.adapterId), path.sourceInfo.id,
                                   from_luid(path.targetInfo.adapterId), path.targetInfo.id});
    }
    return answer;
  }

  Result<std::string, NameQueryError> source_device_name(DisplayAdapterId adapter,
                                                         std::uint32_t source_id) override {
    return device_info_name(DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME, adapter, source_id,
                            &DISPLAYCONFIG_SOURCE_DEVICE_NAME::viewGdiDeviceName);
  }

  Result<std::string, NameQueryError> target_friendly_name(DisplayAdapterId adapter,
                                                           std::uint32_t target_id) override {
    return device_info_name(DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME, adapter, target_id,
                            &DISPLAYCONFIG_TARGET_DEVICE_NAME::monitorFriendlyDeviceName);
  }
};

}  // namespace

DisplayApi& system_display_api() {
  static Win32DisplayApi& displays = *new Win32DisplayApi();
  return displays;
}

}  // namespace tandomar::os
