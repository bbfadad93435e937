#ifndef TANDOMAR_TESTS_SUPPORT_FAKE_DISPLAY_API_H_
#define TANDOMAR_TESTS_SUPPORT_FAKE_DISPLAY_API_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/display_api.h"

// A desktop scripted the way Windows would answer the display queries. Its
// state is in plain public members: a test sets up monitors, configuration
// paths and failures, then reads which calls were made.
namespace tandomar::testing {

class FakeDisplayApi final : public os::DisplayApi {
 public:
  // One monitor with every answer Windows gives about it; the defaults are
  // a 1920x1080 primary monitor at 60 Hz, 100 %, not rotated.
  struct Monitor {
    std::string device_name = "\\\\.\\DISPLAY1";
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::uint32_t flags = 1;
    std::uint32_t width = 1920;
    std::uint32_t height = 1080;
    std::uint32_t frequency = 60;
    std::uint32_t orientation_fields = 0x80;
    std::uint32_t orientation = 0;
    std::uint32_t scale_percentage = 100;
  };

  // An active configuration path and what its two name requests answer.
  // Windows answers a target-name request on the path's source adapter.
  struct Path {
    os::DisplayAdapterId source_adapter{7, 0};
    std::uint32_t source_id = 0;
    os::DisplayAdapterId target_adapter{7, 0};
    std::uint32_t target_id = 0;
    std::string source_name;
    std::optional<os::NameQueryError> source_error;
    std::string friendly_name;
    std::optional<os::NameQueryError> target_error;
  };

  enum class Call {
    Monitors,
    DeviceName,
    Placement,
    DisplayMode,
    Orientation,
    ScaleFactor,
    DisplayPaths,
    SourceName,
    TargetName,
  };

  // Makes the `occurrence`-th call of one kind (counted from 1 over the
  // whole run) fail with `error`; calls without a name need an OsError.
  struct Failure {
    Call call = Call::Monitors;
    int occurrence = 1;
    os::NameQueryError error;
  };

  std::vector<Monitor> desktop;
  std::vector<Path> paths;
  std::vector<Failure> failures;
  // Every call so far, in order.
  std::vector<Call> calls;

  Result<std::vector<os::MonitorHandle>, os::OsError> monitors() override;
  Result<std::string, os::NameQueryError> monitor_device_name(os::MonitorHandle monitor) override;
  Result<os::MonitorPlacement, os::OsError> monitor_placement(os::MonitorHandle monitor) override;
  Result<os::DisplayMode, os::OsError> current_display_mode(
      const std::string& device_name) override;
  Result<os::DisplayOrientationFields, os::OsError> current_display_orientation(
      const std::string& device_name) override;
  Result<std::uint32_t, os::OsError> scale_percentage(os::MonitorHandle monitor) override;
  Result<std::vector<os::DisplayPath>, os::OsError> active_display_paths() override;
  Result<std::string, os::NameQueryError> source_device_name(os::DisplayAdapterId adapter,
                                                             std::uint32_t source_id) override;
  Result<std::string, os::NameQueryError> target_friendly_name(os::DisplayAdapterId adapter,
                                                               std::uint32_t target_id) override;

 private:
  // Logs the call and returns its scripted failure, if any.
  std::optional<os::NameQueryError> record(Call call);
  const Monitor* by_handle(os::MonitorHandle monitor) const;
  const Monitor* by_device_name(const std::string& device_name) const;
};

}  // namespace tandomar::testing

#endif  // TANDOMAR_TESTS_SUPPORT_FAKE_DISPLAY_API_H_
