#include <cerrno>

#include "os/display_api.h"

namespace tandomar::os {
namespace {

// The Linux build has no desktop of its own to bound input to: there is no
// monitor to list, so every enumeration fails at its first call.
class PosixDisplayApi final : public DisplayApi {
 public:
  Result<std::vector<MonitorHandle>, OsError> monitors() override { return fail(unsupported()); }
  Result<std::string, NameQueryError> monitor_device_name(MonitorHandle) override {
    return fail(NameQueryError{unsupported()});
  }
  Result<MonitorPlacement, OsError> monitor_placement(MonitorHandle) override {
    return fail(unsupported());
  }
  Result<DisplayMode, OsError> current_display_mode(const std::string&) override {
    return fail(unsupported());
  }
  Result<DisplayOrientationFields, OsError> current_display_orientation(
      const std::string&) override {
    return fail(unsupported());
  }
  Result<std::uint32_t, OsError> scale_percentage(MonitorHandle) override {
    return fail(unsupported());
  }
  Result<std::vector<DisplayPath>, OsError> active_display_paths() override {
    return fail(unsupported());
  }
  Result<std::string, NameQueryError> source_device_name(DisplayAdapterId, std::uint32_t) override {
    return fail(NameQueryError{unsupported()});
  }
  Result<std::string, NameQueryError> target_friendly_name(DisplayAdapterId,
                                                           std::uint32_t) override {
    return fail(NameQueryError{unsupported()});
  }

 private:
  static OsError unsupported() { return OsError{static_cast<std::uint32_t>(ENOSYS)}; }
};

}  // namespace

DisplayApi& system_display_api() {
  static PosixDisplayApi& displays = *new PosixDisplayApi();
  return displays;
}

}  // namespace tandomar::os
