#include "input/display_enumeration.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fake_display_api.h"

namespace tandomar::input {
namespace {

using Call = testing::FakeDisplayApi::Call;
using Failure = testing::FakeDisplayApi::Failure;
using Monitor = testing::FakeDisplayApi::Monitor;
using Path = testing::FakeDisplayApi::Path;
using native_protocol::PermissionName;

const std::string DISPLAY1 = "\\\\.\\DISPLAY1";
const std::string DISPLAY2 = "\\\\.\\DISPLAY2";

Path path_to(std::string source_name, std::string friendly_name, std::uint32_t id) {
  Path path;
  path.source_id = id;
  path.target_id = 100 + id;
  path.source_name = std::move(source_name);
  path.friendly_name = std::move(friendly_name);
  return path;
}

Monitor secondary(std::string device_name) {
  Monitor monitor;
  monitor.device_name = std::move(device_name);
  monitor.left = 1920;
  monitor.flags = 0;
  return monitor;
}

// A primary monitor and a secondary one to its right, each with its path.
testing::FakeDisplayApi two_monitors() {
  testing::FakeDisplayApi api;
  api.desktop = {Monitor{}, secondary(DISPLAY2)};
  api.paths = {path_to(DISPLAY1, "Primary Panel", 0), path_to(DISPLAY2, "Side Panel", 1)};
  return api;
}

DisplayError error_of(testing::FakeDisplayApi& api) {
  auto result = enumerate_displays(api);
  if (result) {
    ADD_FAILURE() << "the enumeration succeeded";
    return {};
  }
  return result.error();
}

TEST(DisplayEnumerationTest, RecordsEveryMonitorInWindowsOrder) {
  testing::FakeDisplayApi api;
  Monitor left_of_primary = secondary(DISPLAY2);
  left_of_primary.left = -1280;
  left_of_primary.top = 120;
  left_of_primary.width = 1280;
  left_of_primary.height = 1024;
  left_of_primary.frequency = 75;
  left_of_primary.orientation = 2;
  left_of_primary.scale_percentage = 125;
  api.desktop = {left_of_primary, Monitor{}};
  api.paths = {path_to(DISPLAY1, "Primary Panel", 0), path_to(DISPLAY2, "Side Panel", 1)};

  auto displays = enumerate_displays(api);
  ASSERT_TRUE(displays);
  const std::vector<DisplayRecord> expected = {
      {DISPLAY2, DISPLAY2, "Side Panel", -1280, 120, 1280, 1024, 180.0f, 1.25f, 75.0f, false},
      {DISPLAY1, DISPLAY1, "Primary Panel", 0, 0, 1920, 1080, 0.0f, 1.0f, 60.0f, true},
  };
  EXPECT_EQ(*displays, expected);
}

TEST(DisplayEnumerationTest, AsksWindowsInAFixedOrderPerMonitor) {
  testing::FakeDisplayApi api;
  api.desktop = {Monitor{}};
  api.paths = {path_to(DISPLAY1, "Primary Panel", 0)};
  ASSERT_TRUE(enumerate_displays(api));
  // The monitor list, then one line per step: width, height, device name,
  // placement, rotation, scale, friendly name, refresh rate.
  const std::vector<Call> expected = {
      Call::Monitors,     Call::DeviceName, Call::DisplayMode, Call::DeviceName,  Call::DisplayMode,
      Call::DeviceName,   Call::Placement,  Call::Orientation, Call::ScaleFactor, Call::DeviceName,
      Call::DisplayPaths, Call::SourceName, Call::TargetName,  Call::DeviceName,  Call::DisplayMode,
  };
  EXPECT_EQ(api.calls, expected);
}

TEST(DisplayEnumerationTest, RefusesEveryMonitorBeyondTheSizeLimits) {
  struct Case {
    std::uint32_t width;
    std::uint32_t height;
    bool accepted;
  };
  const Case cases[] = {
      {7680, 4320, true},  {8192, 4320, false}, {16384, 2048, true}, {16384, 2049, false},
      {2048, 16384, true}, {16384, 1, true},    {16385, 1, false},   {1, 16385, false},
      {1, 1, true},        {0, 1080, false},    {1920, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // The size is that of the secondary monitor: the limits hold for all.
    testing::FakeDisplayApi api = two_monitors();
    api.desktop[1].width = c.width;
    api.desktop[1].height = c.height;
    auto displays = enumerate_displays(api);
    if (c.accepted) {
      ASSERT_TRUE(displays);
      EXPECT_EQ(displays->at(1).width, c.width);
      EXPECT_EQ(displays->at(1).height, c.height);
    } else {
      ASSERT_FALSE(displays);
      EXPECT_EQ(displays.error(), DisplayError::SizeLimit);
    }
  }
}

TEST(DisplayEnumerationTest, TurnsTheScalePercentageIntoAFactorWithinOneToAThousand) {
  struct Case {
    std::uint32_t percentage;
    std::optional<float> scale;
  };
  const Case cases[] = {{0, std::nullopt}, {1, 0.01f},    {100, 1.0f},
                        {150, 1.5f},       {1000, 10.0f}, {1001, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percentage);
    testing::FakeDisplayApi api = two_monitors();
    api.desktop[1].scale_percentage = c.percentage;
    auto displays = enumerate_displays(api);
    if (c.scale) {
      ASSERT_TRUE(displays);
      EXPECT_FLOAT_EQ(displays->at(1).scale, *c.scale);
    } else {
      ASSERT_FALSE(displays);
      EXPECT_EQ(displays.error(), DisplayError::ScaleFactor);
    }
  }
}

TEST(DisplayEnumerationTest, ReadsTheRotationOnlyWhenWindowsMarksTheField) {
  struct Case {
    std::uint32_t fields;
    std::uint32_t orientation;
    float rotation;
  };
  const Case cases[] = {{0x80, 0, 0.0f},   {0x80, 1, 90.0f},      {0x80, 2, 180.0f},
                        {0x80, 3, 270.0f}, {0x1C0080, 3, 270.0f}, {0x80, 4, 0.0f},
                        {0x0, 1, 0.0f},    {0x7F, 2, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fields) + " " + std::to_string(c.orientation));
    testing::FakeDisplayApi api = two_monitors();
    api.desktop[0].orientation_fields = c.fields;
    api.desktop[0].orientation = c.orientation;
    auto displays = enumerate_displays(api);
    ASSERT_TRUE(displays);
    EXPECT_EQ(displays->at(0).rotation, c.rotation);
  }
}

TEST(DisplayEnumerationTest, ReportsARefreshRateOfZeroOrOneAsUnknown) {
  const std::pair<std::uint32_t, float> cases[] = {{0, 0.0f}, {1, 0.0f}, {2, 2.0f}, {60, 60.0f}};
  for (const auto& [frequency, refresh_rate] : cases) {
    SCOPED_TRACE(frequency);
    testing::FakeDisplayApi api = two_monitors();
    api.desktop[0].frequency = frequency;
    auto displays = enumerate_displays(api);
    ASSERT_TRUE(displays);
    EXPECT_EQ(displays->at(0).refresh_rate, refresh_rate);
  }
}

TEST(DisplayEnumerationTest, FindsTheFirstMonitorWhoseFlagsSayPrimary) {
  struct Case {
    std::vector<std::uint32_t> flags;
    std::optional<std::size_t> primary;
  };
  const Case cases[] = {
      {{1}, 0},           {{0, 1}, 1}, {{0, 1, 1}, 1}, {{0, 0}, std::nullopt},
      {{}, std::nullopt}, {{3, 1}, 1},  // the flags must equal 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.flags));
    testing::FakeDisplayApi api;
    for (std::size_t i = 0; i < c.flags.size(); ++i) {
      Monitor monitor = secondary("\\\\.\\DISPLAY" + std::to_string(i + 1));
      monitor.flags = c.flags[i];
      api.desktop.push_back(monitor);
    }
    auto displays = enumerate_displays(api);
    ASSERT_TRUE(displays);
    const std::optional<DisplayRecord> primary = find_primary_display(*displays);
    if (c.primary) {
      ASSERT_TRUE(primary);
      EXPECT_EQ(*primary, displays->at(*c.primary));
    } else {
      EXPECT_FALSE(primary);
    }
  }
}

TEST(DisplayEnumerationTest, TakesTheFriendlyNameFromTheMatchingConfigurationPath) {
  const os::NameQueryError call_failed = os::OsError{31};
  const os::NameQueryError not_text = os::InvalidWindowsText{};
  struct Case {
    const char* what;
    std::vector<Path> paths;
    std::vector<Failure> failures;
    std::string friendly_name;
  };
  std::vector<Case> cases = {
      {"matched by device name",
       {path_to(DISPLAY2, "Side", 0), path_to(DISPLAY1, "Main", 1)},
       {},
       "Main"},
      {"a prefix is no match",
       {path_to(DISPLAY1 + "0", "Tenth", 0), path_to(DISPLAY1, "Main", 1)},
       {},
       "Main"},
      {"empty friendly name kept", {path_to(DISPLAY1, "", 0)}, {}, ""},
      {"no matching path", {path_to(DISPLAY2, "Side", 0)}, {}, DISPLAY1},
      {"no path at all", {}, {}, DISPLAY1},
      {"failed source name skips the path",
       {path_to(DISPLAY1, "First", 0), path_to(DISPLAY1, "Main", 1)},
       {{Call::SourceName, 1, call_failed}},
       "Main"},
      {"failed target name goes on",
       {path_to(DISPLAY1, "First", 0), path_to(DISPLAY1, "Main", 1)},
       {{Call::TargetName, 1, call_failed}},
       "Main"},
      {"failed target name on the only match",
       {path_to(DISPLAY1, "Main", 0)},
       {{Call::TargetName, 1, call_failed}},
       DISPLAY1},
      {"source name not text ends the lookup",
       {path_to(DISPLAY2, "Side", 0), path_to(DISPLAY1, "Main", 1)},
       {{Call::SourceName, 1, not_text}},
       DISPLAY1},
      {"target name not text ends the lookup",
       {path_to(DISPLAY1, "First", 0), path_to(DISPLAY1, "Main", 1)},
       {{Call::TargetName, 1, not_text}},
       DISPLAY1},
      {"QueryDisplayConfig failed",
       {path_to(DISPLAY1, "Main", 0)},
       {{Call::DisplayPaths, 1, call_failed}},
       DISPLAY1},
      {"device name failed during the lookup",
       {path_to(DISPLAY1, "Main", 0)},
       {{Call::DeviceName, 4, call_failed}},
       DISPLAY1},
  };
  // The target is asked on the source's adapter, whatever the target's is.
  Path other_adapter = path_to(DISPLAY1, "Main", 0);
  other_adapter.target_adapter = {9, 1};
  cases.push_back({"target adapter differs", {other_adapter}, {}, "Main"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakeDisplayApi api;
    api.desktop = {Monitor{}};
    api.paths = c.paths;
    api.failures = c.failures;
    auto displays = enumerate_displays(api);
    ASSERT_TRUE(displays);
    EXPECT_EQ(displays->at(0).friendly_name, c.friendly_name);
    EXPECT_EQ(displays->at(0).device_name, DISPLAY1);
  }
}

TEST(DisplayEnumerationTest, TheFirstFailingCallEndsTheWholeEnumeration) {
  const os::OsError denied{5};
  struct Case {
    Failure failure;
    DisplayError error;
  };
  // Occurrences count over both monitors; the first monitor makes five
  // device-name, three display-mode and one of every other call.
  const Case cases[] = {
      {{Call::Monitors, 1, denied}, DisplayError::WindowsCall},
      {{Call::DeviceName, 1, denied}, DisplayError::MonitorInfo},
      {{Call::DeviceName, 2, denied}, DisplayError::MonitorInfo},
      {{Call::DeviceName, 3, denied}, DisplayError::MonitorInfo},
      {{Call::DeviceName, 5, denied}, DisplayError::MonitorInfo},
      {{Call::DeviceName, 1, os::InvalidWindowsText{}}, DisplayError::TextConversion},
      {{Call::DisplayMode, 1, denied}, DisplayError::DisplaySettings},
      {{Call::DisplayMode, 2, denied}, DisplayError::DisplaySettings},
      {{Call::DisplayMode, 3, denied}, DisplayError::DisplaySettings},
      {{Call::Placement, 1, denied}, DisplayError::MonitorInfo},
      {{Call::Orientation, 1, denied}, DisplayError::DisplaySettings},
      {{Call::ScaleFactor, 1, os::OsError{0x80070057}}, DisplayError::WindowsCall},
      // The second monitor fails: nothing of the first is handed out.
      {{Call::DeviceName, 6, denied}, DisplayError::MonitorInfo},
      {{Call::ScaleFactor, 2, denied}, DisplayError::WindowsCall},
      {{Call::DisplayMode, 6, denied}, DisplayError::DisplaySettings},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "call " << static_cast<int>(c.failure.call) << " #" << c.failure.occurrence);
    testing::FakeDisplayApi api = two_monitors();
    api.failures = {c.failure};
    EXPECT_EQ(error_of(api), c.error);
  }
}

TEST(DisplayEnumerationTest, FailsWhereThereIsNoDesktop) {
  auto displays = enumerate_displays(os::system_display_api());
  ASSERT_FALSE(displays);
  EXPECT_EQ(displays.error(), DisplayError::WindowsCall);
}

TEST(InputMappingTextTest, NamesThePrimaryDisplayOnlyForPointerOrKeyboardInput) {
  DisplayRecord primary;
  primary.friendly_name = "Primary Panel";
  struct Case {
    std::vector<PermissionName> permissions;
    std::string text;
  };
  const Case cases[] = {
      {{}, "No operating-system input"},
      {{PermissionName::ViewScreen}, "No operating-system input"},
      {{PermissionName::SendTouch, PermissionName::SendPen, PermissionName::SendGamepad},
       "No operating-system input"},
      {{PermissionName::SendPointer}, "Primary Panel"},
      {{PermissionName::ViewScreen, PermissionName::SendKeyboard}, "Primary Panel"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(input_mapping_text(c.permissions, primary), c.text) << c.permissions.size();
  }
}

}  // namespace
}  // namespace tandomar::input
