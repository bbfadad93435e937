// The input adapter over the real SendInput under Wine: the probe program
// drives it and reports what the low-level hooks saw. Exact scan codes are
// checked against the recording double in the unit tests; Wine's layout
// tables differ from Windows' for the extended keys.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "os/win32_input_constants.h"
#include "wine_desktop/input_probe_client.h"
#include "wine_desktop/wine_program.h"

namespace tandomar::wine_desktop {
namespace {

using namespace std::chrono_literals;

Expected key(const std::string& direction, long long vk, long long extended) {
  return {"key", direction, {{"vk", vk}, {"extended", extended}}};
}

Expected mouse(const std::string& event, long long data = 0) {
  return {"mouse", event, {{"data", data}}};
}

// Both groups in any order within themselves, keys first.
void expect_release_order(const std::vector<HookRecord>& records, std::vector<Expected> keys,
                          std::vector<Expected> buttons) {
  const std::size_t key_count = keys.size();
  ASSERT_EQ(records.size(), key_count + buttons.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::vector<Expected>& group = i < key_count ? keys : buttons;
    const auto found =
        std::ranges::find_if(group, [&](const Expected& e) { return matches(records[i], e); });
    ASSERT_NE(found, group.end()) << "record " << i << ": " << describe(records[i]);
    group.erase(found);
  }
}

// A probe with an adapter on the whole 1920 x 1080 Xvfb screen.
class WineInputAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(probe.start());
    ASSERT_EQ(probe.command("start 0 0 1920 1080"), "ok");
  }

  InputProbe probe;
};

// A command and the hook records it must produce, in order.
struct CommandCase {
  const char* command;
  std::vector<Expected> records;
};

TEST_F(WineInputAdapterTest, MovesLandOnTheExpectedPixel) {
  const struct {
    const char* display;
    const char* move;
    long long x;
    long long y;
  } cases[] = {
      {"start 0 0 1920 1080", "move 0.5 0.5", 960, 540},
      {"start 0 0 1920 1080", "move 0 0", 0, 0},
      {"start 0 0 1920 1080", "move 1 1", 1919, 1079},
      {"start 0 0 1920 1080", "move 0.25 0.75", 480, 809},
      // Moves are scaled over the display record's own pixels, whatever
      // size the screen has: on a record half the size of Wine's screen
      // the corners and the centre stay where they are.
      {"start 0 0 960 540", "move 0 0", 0, 0},
      {"start 0 0 960 540", "move 0.5 0.5", 960, 540},
      {"start 0 0 960 540", "move 1 1", 1919, 1079},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.display) + ", " + c.move);
    ASSERT_EQ(probe.command(c.display), "ok");
    ASSERT_EQ(probe.command(c.move), "ok");
    const std::vector<HookRecord> records = probe.take_records(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].event, "move");
    // Wine may place the pointer one pixel short.
    EXPECT_LE(std::abs(records[0].field("x") - c.x), 1) << describe(records[0]);
    EXPECT_LE(std::abs(records[0].field("y") - c.y), 1) << describe(records[0]);
  }
}

TEST_F(WineInputAdapterTest, DisplaysAwayFromTheOriginAreRefused) {
  EXPECT_EQ(probe.command("start 100 50 800 600"), "error display not at origin");
  EXPECT_EQ(probe.command("start -1920 0 1920 1080"), "error display not at origin");
  // The refused start dropped the adapter before it.
  EXPECT_EQ(probe.command("move 0 0"), "error no adapter");
}

TEST_F(WineInputAdapterTest, ButtonsAndWheel) {
  const CommandCase cases[] = {
      {"button 1 down", {mouse("left-down")}},
      {"button 1 up", {mouse("left-up")}},
      {"button 1 up", {mouse("left-up")}},  // up without down
      {"button 2 down", {mouse("right-down")}},
      {"button 2 up", {mouse("right-up")}},
      {"button 3 down", {mouse("middle-down")}},
      {"button 3 up", {mouse("middle-up")}},
      {"button 4 down", {mouse("x-down", 1)}},
      {"button 4 up", {mouse("x-up", 1)}},
      {"button 5 down", {mouse("x-down", 2)}},
      {"button 5 up", {mouse("x-up", 2)}},
      {"scroll 3 0", {mouse("wheel", -360)}},
      {"scroll 0 2", {mouse("hwheel", 240)}},
      {"scroll -1 -1", {mouse("wheel", 120), mouse("hwheel", -120)}},
  };
  for (const auto& c : cases) probe.expect_records(c.command, c.records);
}

TEST_F(WineInputAdapterTest, KeysCarryTheirVirtualKeyAndExtendedFlag) {
  const CommandCase cases[] = {
      {"key 0x04 0x01 down",
       {key("down", os::KEY_LEFT_CONTROL, 0), key("down", 'A', 0)}},  // Ctrl+A
      {"key 0x04 0x01 up", {key("up", 'A', 0)}},
      {"key 0x50 0x01 down", {key("down", os::KEY_LEFT, 1)}},       // ArrowLeft
      {"key 0x4c 0x01 down", {key("down", os::KEY_DELETE, 1)}},     // Delete
      {"key 0x4a 0x01 down", {key("down", os::KEY_HOME, 1)}},       // Home
      {"key 0x4e 0x01 down", {key("down", os::KEY_PAGE_DOWN, 1)}},  // PageDown
      {"key 0xe4 0x10 down",
       {key("up", os::KEY_LEFT_CONTROL, 0),
        key("down", os::KEY_RIGHT_CONTROL, 1)}},  // ControlRight
      {"key 0xe6 0x40 down",
       {key("up", os::KEY_RIGHT_CONTROL, 1), key("down", os::KEY_ALT, 0)}},  // AltRight
      {"key 0xe3 0x08 down",
       {key("down", os::KEY_LEFT_WINDOWS, 0),
        key("up", os::KEY_ALT, 0)}},  // MetaLeft: bit 3 before bit 6
      {"key 0xe5 0x20 down",
       {key("up", os::KEY_LEFT_WINDOWS, 0), key("down", os::KEY_RIGHT_SHIFT, 0)}},  // ShiftRight
      {"key 0x28 0x00 down",
       {key("up", os::KEY_RIGHT_SHIFT, 0), key("down", os::KEY_ENTER, 0)}},  // Enter
  };
  for (const auto& c : cases) probe.expect_records(c.command, c.records);
}

// Right Alt and right Windows press the same keys as the left ones: a key
// marked with the left-hand bit while the right-hand one is held sends no
// second down and no stray up.
TEST_F(WineInputAdapterTest, RightHandModifiersHandOverWithoutATap) {
  // clang-format off
  const CommandCase cases[] = {
      {"key 0xe6 0x40 down", {key("down", os::KEY_ALT, 0)}},  // AltRight
      {"key 0x2b 0x04 down", {key("down", os::KEY_TAB, 0)}},  // Alt+Tab
      {"key 0x2b 0x04 up", {key("up", os::KEY_TAB, 0)}},
      {"key 0xe6 0x00 up", {key("up", os::KEY_ALT, 0)}},
      {"key 0xe7 0x80 down", {key("down", os::KEY_LEFT_WINDOWS, 0)}},  // MetaRight
      {"key 0x08 0x08 down", {key("down", 'E', 0)}},  // Meta+E
      {"key 0x08 0x08 up", {key("up", 'E', 0)}},
      {"key 0xe7 0x00 up", {key("up", os::KEY_LEFT_WINDOWS, 0)}},
  };
  // clang-format on
  for (const auto& c : cases) probe.expect_records(c.command, c.records);
}

TEST_F(WineInputAdapterTest, ReleaseAllSendsTheKeyUpsThenTheButtonUps) {
  probe.expect_records("key 0x04 0x01 down",
                       {key("down", os::KEY_LEFT_CONTROL, 0), key("down", 'A', 0)});
  probe.expect_records("button 1 down", {mouse("left-down")});
  probe.expect_records("button 3 down", {mouse("middle-down")});
  ASSERT_EQ(probe.command("release-all"), "ok");
  expect_release_order(probe.take_records(4),
                       {key("up", 'A', 0), key("up", os::KEY_LEFT_CONTROL, 0)},
                       {mouse("left-up"), mouse("middle-up")});
  // Nothing is held any more, and Ctrl goes down afresh.
  probe.expect_records("release-all", {});
  probe.expect_records("key 0x05 0x01 down",
                       {key("down", os::KEY_LEFT_CONTROL, 0), key("down", 'B', 0)});
}

TEST_F(WineInputAdapterTest, DroppingTheAdapterReleasesWhatItHolds) {
  probe.expect_records("key 0x05 0x02 down",
                       {key("down", os::KEY_LEFT_SHIFT, 0), key("down", 'B', 0)});
  probe.expect_records("button 2 down", {mouse("right-down")});
  ASSERT_EQ(probe.command("drop"), "ok");
  expect_release_order(probe.take_records(3), {key("up", 'B', 0), key("up", os::KEY_LEFT_SHIFT, 0)},
                       {mouse("right-up")});
}

TEST_F(WineInputAdapterTest, UnsupportedEventsSendNothing) {
  const std::string unsupported = "error unsupported event";
  EXPECT_EQ(probe.command("key 0x53 0x01 down"), unsupported);  // Num Lock
  EXPECT_EQ(probe.command("button 6 down"), unsupported);
  EXPECT_EQ(probe.command("button 0 up"), unsupported);
  // The hooks see records in order: the first one after those commands is
  // this move, so they sent nothing.
  probe.expect_records("move 0 0", {{"mouse", "move", {}}});
}

// The probe swallows only the records that carry the host's mark and lets
// every other one through, so that the local user keeps the desktop while
// it watches. Low-level hooks run newest first: the later probe sees each
// record first, the earlier one only what the later one let through.
TEST(WineInputProbeTest, SwallowsOnlyTheHostsRecords) {
  InputProbe earlier;
  InputProbe later;
  ASSERT_TRUE(earlier.start());  // no adapter: it only watches
  ASSERT_TRUE(later.start());
  ASSERT_EQ(later.command("start 0 0 1920 1080"), "ok");
  later.expect_records("move 0 0", {{"mouse", "move", {}}});
  ASSERT_EQ(later.command("user-move 32768 32768"), "ok");
  for (InputProbe* probe : {&later, &earlier}) {
    // For the earlier probe, the first record it saw is the unmarked one:
    // the host's move never reached it.
    const std::vector<HookRecord> records = probe->take_any_records(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].event, "move") << describe(records[0]);
    EXPECT_EQ(records[0].field("extra"), 0) << describe(records[0]);
  }
}

}  // namespace
}  // namespace tandomar::wine_desktop
