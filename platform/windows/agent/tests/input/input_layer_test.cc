#include "input/input_layer.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/recording_input_injection.h"

namespace tandomar::input {
namespace {

using testing::InjectedRecord;
using testing::key_record;
using testing::mouse_record;
using testing::RecordingInputInjection;

TEST(InputLayerTest, KeyRecordsCarryScanCodeExtendedFlagAndMark) {
  RecordingInputInjection injection;
  injection.scan_codes = {{0x41, 0x1E}, {0x25, 0xE04B}, {0xA3, 0xE01D}, {0x12, 0x38}};
  InputLayer layer(injection);
  ASSERT_TRUE(layer.send_key(0x41, KeyDirection::Down));
  ASSERT_TRUE(layer.send_key(0x25, KeyDirection::Up));
  ASSERT_TRUE(layer.send_key(0xA3, KeyDirection::Down));
  ASSERT_TRUE(layer.send_key(0x12, KeyDirection::Up));
  ASSERT_TRUE(layer.send_key(0x2E, KeyDirection::Down));  // no scan code in this layout
  EXPECT_EQ(injection.records, (std::vector<InjectedRecord>{
                                   key_record(0x41, 0x1E, 0x0),
                                   key_record(0x25, 0xE04B, 0x3),
                                   key_record(0xA3, 0xE01D, 0x1),
                                   key_record(0x12, 0x38, 0x2),
                                   key_record(0x2E, 0, 0x1),
                               }));
}

TEST(InputLayerTest, ScanCodeFollowsTheLayoutAtEachSend) {
  RecordingInputInjection injection;
  InputLayer layer(injection);
  injection.scan_codes[0x5A] = 0x2C;
  ASSERT_TRUE(layer.send_key(0x5A, KeyDirection::Down));
  injection.scan_codes[0x5A] = 0x15;  // the foreground application changed
  ASSERT_TRUE(layer.send_key(0x5A, KeyDirection::Up));
  EXPECT_EQ(injection.records,
            (std::vector<InjectedRecord>{key_record(0x5A, 0x2C, 0), key_record(0x5A, 0x15, 2)}));
}

TEST(InputLayerTest, ScanCodeMustFitSixteenBits) {
  RecordingInputInjection injection;
  InputLayer layer(injection);
  injection.scan_codes[0x41] = 0xFFFF;
  EXPECT_TRUE(layer.send_key(0x41, KeyDirection::Up));
  injection.scan_codes[0x41] = 0x10000;
  const Result<void, OperationFailure> result = layer.send_key(0x41, KeyDirection::Down);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), OperationFailure::ScanCodeOutOfRange);
  EXPECT_EQ(injection.records.size(), 1u) << "nothing is sent for the failed key";
}

TEST(InputLayerTest, MouseRecordsAndRefusedSends) {
  RecordingInputInjection injection;
  injection.failing_sends = {1};
  InputLayer layer(injection);
  ASSERT_TRUE(layer.send_mouse(-3, 70000, 0xFFFFFE98, 0x0800));
  const Result<void, OperationFailure> refused = layer.send_mouse(1, 2, 0, 0x8001);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), OperationFailure::NotAllSent);
  EXPECT_EQ(injection.records,
            (std::vector<InjectedRecord>{mouse_record(-3, 70000, 0xFFFFFE98, 0x0800),
                                         mouse_record(1, 2, 0, 0x8001)}));
}

// The layer's own list of pressed keys decides what it releases when it
// goes away: a key is listed after an injected down and unlisted, every
// entry of it, after an injected up.
TEST(InputLayerTest, TeardownReleasesTheKeysStillPressed) {
  const struct {
    const char* label;
    std::vector<std::pair<std::uint8_t, KeyDirection>> sends;
    std::set<std::size_t> failing_sends;
    std::vector<std::uint8_t> released_at_teardown;
  } cases[] = {
      {"nothing pressed", {}, {}, {}},
      {"pressed and released", {{0x41, KeyDirection::Down}, {0x41, KeyDirection::Up}}, {}, {}},
      {"still pressed", {{0x41, KeyDirection::Down}, {0x42, KeyDirection::Down}}, {}, {0x41, 0x42}},
      {"pressed twice, one up releases both entries",
       {{0x41, KeyDirection::Down}, {0x41, KeyDirection::Down}, {0x41, KeyDirection::Up}},
       {},
       {}},
      {"pressed twice, released once at teardown",
       {{0x41, KeyDirection::Down}, {0x41, KeyDirection::Down}},
       {},
       {0x41}},
      {"a refused down is not listed", {{0x41, KeyDirection::Down}}, {0}, {}},
      {"a refused up keeps the key listed",
       {{0x41, KeyDirection::Down}, {0x41, KeyDirection::Up}},
       {1},
       {0x41}},
      {"an up of a key never pressed lists nothing", {{0x41, KeyDirection::Up}}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingInputInjection injection;
    injection.failing_sends = c.failing_sends;
    std::size_t before_teardown = 0;
    {
      InputLayer layer(injection);
      for (const auto& [key, direction] : c.sends) (void)layer.send_key(key, direction);
      before_teardown = injection.records.size();
    }
    std::vector<InjectedRecord> expected;
    for (const std::uint8_t key : c.released_at_teardown) expected.push_back(key_record(key, 0, 2));
    EXPECT_EQ(injection.records_since(before_teardown), expected);
  }
}

TEST(InputLayerTest, TeardownTriesEveryKeyDespiteFailures) {
  RecordingInputInjection injection;
  {
    InputLayer layer(injection);
    ASSERT_TRUE(layer.send_key(0x41, KeyDirection::Down));
    ASSERT_TRUE(layer.send_key(0x42, KeyDirection::Down));
    injection.failing_sends = {2};
  }
  EXPECT_EQ(injection.records_since(2),
            (std::vector<InjectedRecord>{key_record(0x41, 0, 2), key_record(0x42, 0, 2)}));
}

TEST(InputLayerTest, AMovedLayerReleasesOnlyOnce) {
  RecordingInputInjection injection;
  std::optional<InputLayer> moved;
  {
    InputLayer layer(injection);
    ASSERT_TRUE(layer.send_key(0x41, KeyDirection::Down));
    moved.emplace(std::move(layer));
  }
  EXPECT_EQ(injection.records.size(), 1u) << "the moved-from layer releases nothing";
  moved.reset();
  EXPECT_EQ(injection.records_since(1), (std::vector<InjectedRecord>{key_record(0x41, 0, 2)}));
}

}  // namespace
}  // namespace tandomar::input
