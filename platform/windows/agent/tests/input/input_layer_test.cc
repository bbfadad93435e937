/*
 * Drives InputLayer against RecordingInputInjection. This double looks up scan codes in its
 * scan_codes map and refuses each send whose zero-based index is in failing_sends. It also records
 * every key or mouse record handed to it, refused ones included. The tests check how a key record
 * gets its scan code, extended flag and up flag. They check that a scan code out of range sends
 * nothing and that a refused send reports NotAllSent. They also check that destroying a layer
 * releases the keys it still lists as pressed, exactly once, even after a move.
 */
#include "input/input_layer.h"

#include <gtest/gtest.h>

#include <optional>

#include "os/win32_input_constants.h"
#include "support/recording_input_injection.h"

namespace tandomar::input {
namespace {

using testing::InjectedRecord;
using testing::key_record;
using testing::mouse_record;
using testing::RecordingInputInjection;

// Shorthands for the flag sets the expected records use.
constexpr std::uint32_t EXTENDED = os::KEY_FLAG_EXTENDED;
constexpr std::uint32_t MOVE_ABSOLUTE = os::MOUSE_FLAG_MOVE | os::MOUSE_FLAG_ABSOLUTE;

TEST(InputLayerTest, KeyRecordsCarryScanCodeExtendedFlagAndMark) {
  RecordingInputInjection injection;
  // The extended keys are given scan codes with a 0xE0 high byte. KEY_DELETE has no entry, so its
  // record carries scan code 0.
  injection.scan_codes = {
      {'A', 0x1E}, {os::KEY_LEFT, 0xE04B}, {os::KEY_RIGHT_CONTROL, 0xE01D}, {os::KEY_ALT, 0x38}};
  InputLayer layer(injection);
  ASSERT_TRUE(layer.send_key('A', KeyDirection::Down));
  ASSERT_TRUE(layer.send_key(os::KEY_LEFT, KeyDirection::Up));
  ASSERT_TRUE(layer.send_key(os::KEY_RIGHT_CONTROL, KeyDirection::Down));
  ASSERT_TRUE(layer.send_key(os::KEY_ALT, KeyDirection::Up));
  // DELETE still gets EXTENDED although it has no scan code. The extended flag follows the virtual
  // key, as is_extended_key does, and not the scan code. Likewise LEFT and RIGHT_CONTROL are
  // extended but ALT is not.
  ASSERT_TRUE(layer.send_key(os::KEY_DELETE, KeyDirection::Down));  // no scan code in this layout
  EXPECT_EQ(injection.records, (std::vector<InjectedRecord>{
                                   key_record('A', 0x1E, 0),
                                   key_record(os::KEY_LEFT, 0xE04B, EXTENDED | os::KEY_FLAG_UP),
                                   key_record(os::KEY_RIGHT_CONTROL, 0xE01D, EXTENDED),
                                   key_record(os::KEY_ALT, 0x38, os::KEY_FLAG_UP),
                                   key_record(os::KEY_DELETE, 0, EXTENDED),
                               }));
}

// The scan code is looked up again on every send, not cached from the first one. So a down and its
// up can carry different scan codes if the map changes between them.
TEST(InputLayerTest, ScanCodeFollowsTheLayoutAtEachSend) {
  RecordingInputInjection injection;
  InputLayer layer(injection);
  injection.scan_codes['Z'] = 0x2C;
  ASSERT_TRUE(layer.send_key('Z', KeyDirection::Down));
  injection.scan_codes['Z'] = 0x15;  // the foreground application changed
  ASSERT_TRUE(layer.send_key('Z', KeyDirection::Up));
  EXPECT_EQ(injection.records,
            (std::vector<InjectedRecord>{key_record('Z', 0x2C, 0),
                                         key_record('Z', 0x15, os::KEY_FLAG_UP)}));
}

// A scan code must fit in 16 bits: 0xFFFF is sent, but 0x10000 fails with ScanCodeOutOfRange
// before any record is made.
TEST(InputLayerTest, ScanCodeMustFitSixteenBits) {
  RecordingInputInjection injection;
  InputLayer layer(injection);
  injection.scan_codes['A'] = 0xFFFF;
  EXPECT_TRUE(layer.send_key('A', KeyDirection::Up));
  injection.scan_codes['A'] = 0x10000;
  const Result<void, OperationFailure> result = layer.send_key('A', KeyDirection::Down);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), OperationFailure::ScanCodeOutOfRange);
  EXPECT_EQ(injection.records.size(), 1u) << "nothing is sent for the failed key";
}

TEST(InputLayerTest, MouseRecordsAndRefusedSends) {
  RecordingInputInjection injection;
  // Index 1 is the second send. It is still recorded, but the layer reports it as NotAllSent.
  injection.failing_sends = {1};
  InputLayer layer(injection);
  // The dx, dy, data and flags come back in the record unchanged, including a negative dx, a dy
  // above 16 bits and data with the high bit set.
  ASSERT_TRUE(layer.send_mouse(-3, 70000, 0xFFFFFE98, os::MOUSE_FLAG_WHEEL));
  const Result<void, OperationFailure> refused = layer.send_mouse(1, 2, 0, MOVE_ABSOLUTE);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), OperationFailure::NotAllSent);
  EXPECT_EQ(injection.records,
            (std::vector<InjectedRecord>{mouse_record(-3, 70000, 0xFFFFFE98, os::MOUSE_FLAG_WHEEL),
                                         mouse_record(1, 2, 0, MOVE_ABSOLUTE)}));
}

// The layer's own list of pressed keys decides what it releases when it
// goes away: a key is listed after an injected down and unlisted, every
// entry of it, after an injected up.
TEST(InputLayerTest, TeardownReleasesTheKeysStillPressed) {
  // sends are fed in order, failing_sends marks the refused ones by index, and
  // released_at_teardown lists the ups expected from the destructor, in order.
  const struct {
    const char* label;
    std::vector<std::pair<std::uint8_t, KeyDirection>> sends;
    std::set<std::size_t> failing_sends;
    std::vector<std::uint8_t> released_at_teardown;
  } cases[] = {
      {"nothing pressed", {}, {}, {}},
      {"pressed and released", {{'A', KeyDirection::Down}, {'A', KeyDirection::Up}}, {}, {}},
      {"still pressed", {{'A', KeyDirection::Down}, {'B', KeyDirection::Down}}, {}, {'A', 'B'}},
      {"pressed twice, one up releases both entries",
       {{'A', KeyDirection::Down}, {'A', KeyDirection::Down}, {'A', KeyDirection::Up}},
       {},
       {}},
      {"pressed twice, released once at teardown",
       {{'A', KeyDirection::Down}, {'A', KeyDirection::Down}},
       {},
       {'A'}},
      {"a refused down is not listed", {{'A', KeyDirection::Down}}, {0}, {}},
      {"a refused up keeps the key listed",
       {{'A', KeyDirection::Down}, {'A', KeyDirection::Up}},
       {1},
       {'A'}},
      {"an up of a key never pressed lists nothing", {{'A', KeyDirection::Up}}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingInputInjection injection;
    injection.failing_sends = c.failing_sends;
    // Counting the records before the layer is destroyed lets records_since return only the
    // releases that teardown sent.
    std::size_t before_teardown = 0;
    {
      InputLayer layer(injection);
      // Results are ignored on purpose, because some rows make sends fail in order to test
      // listing.
      for (const auto& [key, direction] : c.sends) (void)layer.send_key(key, direction);
      before_teardown = injection.records.size();
    }
    std::vector<InjectedRecord> expected;
    for (const std::uint8_t key : c.released_at_teardown)
      expected.push_back(key_record(key, 0, os::KEY_FLAG_UP));
    EXPECT_EQ(injection.records_since(before_teardown), expected);
  }
}

// failing_sends is set after the two downs, so index 2 is the first teardown release ('A'). B's
// release is still attempted after A's fails.
TEST(InputLayerTest, TeardownTriesEveryKeyDespiteFailures) {
  RecordingInputInjection injection;
  {
    InputLayer layer(injection);
    ASSERT_TRUE(layer.send_key('A', KeyDirection::Down));
    ASSERT_TRUE(layer.send_key('B', KeyDirection::Down));
    injection.failing_sends = {2};
  }
  EXPECT_EQ(injection.records_since(2),
            (std::vector<InjectedRecord>{key_record('A', 0, os::KEY_FLAG_UP),
                                         key_record('B', 0, os::KEY_FLAG_UP)}));
}

// Moving a layer carries its pressed list to the new object. Only the new object releases 'A',
// when reset destroys it.
TEST(InputLayerTest, AMovedLayerReleasesOnlyOnce) {
  RecordingInputInjection injection;
  std::optional<InputLayer> moved;
  {
    InputLayer layer(injection);
    ASSERT_TRUE(layer.send_key('A', KeyDirection::Down));
    moved.emplace(std::move(layer));
  }
  EXPECT_EQ(injection.records.size(), 1u) << "the moved-from layer releases nothing";
  moved.reset();
  EXPECT_EQ(injection.records_since(1),
            (std::vector<InjectedRecord>{key_record('A', 0, os::KEY_FLAG_UP)}));
}

}  // namespace
}  // namespace tandomar::input
