#include "input/input_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "os/win32_input_constants.h"
#include "support/recording_input_injection.h"

namespace tandomar::input {
namespace {

using testing::InjectedRecord;
using testing::key_record;
using testing::mouse_record;
using testing::RecordingInputInjection;
using Records = std::vector<InjectedRecord>;

constexpr std::uint8_t USAGE_A = 0x04, USAGE_B = 0x05, USAGE_E = 0x08, USAGE_TAB = 0x2B,
                       USAGE_META_RIGHT = 0xE7, USAGE_SHIFT_LEFT = 0xE1, USAGE_SHIFT_RIGHT = 0xE5,
                       USAGE_ALT_LEFT = 0xE2, USAGE_ALT_RIGHT = 0xE6, USAGE_META_LEFT = 0xE3,
                       USAGE_CONTROL_RIGHT = 0xE4;
constexpr std::uint32_t MOVE_ABSOLUTE = os::MOUSE_FLAG_MOVE | os::MOUSE_FLAG_ABSOLUTE;

DisplayRecord display(std::int32_t left, std::int32_t top, std::uint32_t width,
                      std::uint32_t height) {
  DisplayRecord record;
  record.name = record.device_name = "\\\\.\\DISPLAY1";
  record.friendly_name = "Display1";
  record.left = left;
  record.top = top;
  record.width = width;
  record.height = height;
  record.primary = true;
  return record;
}

os::KeyboardRecord key_down(std::uint16_t vk, std::uint32_t flags = 0) {
  return key_record(vk, 0, flags);
}
os::KeyboardRecord key_up(std::uint16_t vk, std::uint32_t flags = 0) {
  return key_record(vk, 0, flags | os::KEY_FLAG_UP);
}
os::MouseRecord button_record(std::uint32_t flags, std::uint32_t data = 0) {
  return mouse_record(0, 0, data, flags);
}

const AdapterError NOT_ALL_SENT = OperationFailed{OperationFailure::NotAllSent};

class InputAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override { start(display(0, 0, 1920, 1080)); }

  void start(const DisplayRecord& record) {
    adapter.reset();
    Result<InputAdapter, AdapterStartError> started = start_input_adapter(record, injection);
    ASSERT_TRUE(started);
    adapter.emplace(std::move(started).value());
  }

  Result<void, AdapterError> apply(const InputEvent& event) {
    return adapter->apply_input_event(event);
  }

  // The records sent since the last call.
  Records take_sent() {
    Records sent = injection.records_since(taken_);
    taken_ = injection.records.size();
    return sent;
  }

  // Release-all's records: the key ups in any order, then the button ups in
  // any order.
  void expect_releases(const Records& sent, const Records& keys, const Records& buttons) {
    ASSERT_EQ(sent.size(), keys.size() + buttons.size());
    const auto split = sent.begin() + static_cast<std::ptrdiff_t>(keys.size());
    EXPECT_TRUE(std::is_permutation(sent.begin(), split, keys.begin(), keys.end()));
    EXPECT_TRUE(std::is_permutation(split, sent.end(), buttons.begin(), buttons.end()));
  }

  RecordingInputInjection injection;
  std::optional<InputAdapter> adapter;

 private:
  std::size_t taken_ = 0;
};

TEST_F(InputAdapterTest, PointerMovesLandOnTheDisplayPixel) {
  const struct {
    const char* label;
    DisplayRecord display;
    float x;
    float y;
    std::int32_t dx;
    std::int32_t dy;
  } cases[] = {
      {"centre", display(0, 0, 1920, 1080), 0.5f, 0.5f, 32785, 32798},
      {"middle of the bottom row", display(0, 0, 1920, 1080), 0.5f, 1.0f, 32785, 65535},
      {"top-left", display(0, 0, 1920, 1080), 0.0f, 0.0f, 0, 0},
      {"bottom-right", display(0, 0, 1920, 1080), 1.0f, 1.0f, 65535, 65535},
      {"a quarter across, three quarters down", display(0, 0, 1920, 1080), 0.25f, 0.75f, 16392,
       49136},
      // The mode's pixels, not the smaller screen metrics Windows gives a
      // process without DPI awareness (1920 x 1080 for this mode at 200 %),
      // scale the move: the centre stays the centre, the corner the corner.
      {"scaled display, centre", display(0, 0, 3840, 2160), 0.5f, 0.5f, 32776, 32783},
      {"scaled display, bottom-right", display(0, 0, 3840, 2160), 1.0f, 1.0f, 65535, 65535},
      {"scaled display, off-centre", display(0, 0, 3840, 2160), 0.25f, 0.75f, 16388, 49144},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    start(c.display);
    ASSERT_TRUE(apply(PointerMove{"", PointerMode::Absolute, c.x, c.y}));
    EXPECT_EQ(take_sent(), (Records{mouse_record(c.dx, c.dy, 0, MOVE_ABSOLUTE)}));
  }
}

// A display of one pixel would divide by zero when normalised; the adapter
// starts on it, and every move fails.
TEST_F(InputAdapterTest, UnusableDisplaySizesFailEachMoveWithoutSending) {
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {1, 1080}, {1920, 1}, {0, 1080}, {1920, 0}, {1, 1}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    start(display(0, 0, width, height));
    for (const float fraction : {0.0f, 1.0f}) {
      const Result<void, AdapterError> result =
          apply(PointerMove{"", PointerMode::Absolute, fraction, fraction});
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(),
                AdapterError(OperationFailed{OperationFailure::UnusableDisplaySize}));
    }
    EXPECT_EQ(take_sent(), Records{});
  }
}

TEST_F(InputAdapterTest, UnsupportedEventsSendNothing) {
  const InputEvent events[] = {
      PointerMove{"", PointerMode::Relative, 0.5f, 0.5f},
      PointerMove{"", static_cast<PointerMode>(7), 0.5f, 0.5f},
      PointerButton{0, true},
      PointerButton{6, true},
      PointerButton{255, false},
      Key{0x53, 0x01, true},  // Num Lock: a usage without a key, even with a modifier
      Key{0x00, 0x00, false},
      PauseInput{"remote", true},
      Stop{"remote"},
  };
  for (const InputEvent& event : events) {
    SCOPED_TRACE(event.index());
    const Result<void, AdapterError> result = apply(event);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), AdapterError(UnsupportedEvent{}));
    EXPECT_EQ(take_sent(), Records{});
  }
  ASSERT_TRUE(adapter->release_all_input());
  EXPECT_EQ(take_sent(), Records{}) << "nothing was held";
}

TEST_F(InputAdapterTest, Buttons) {
  const struct {
    std::uint8_t number;
    os::MouseRecord down;
    os::MouseRecord up;
  } cases[] = {
      {1, button_record(os::MOUSE_FLAG_LEFT_DOWN), button_record(os::MOUSE_FLAG_LEFT_UP)},
      {2, button_record(os::MOUSE_FLAG_RIGHT_DOWN), button_record(os::MOUSE_FLAG_RIGHT_UP)},
      {3, button_record(os::MOUSE_FLAG_MIDDLE_DOWN), button_record(os::MOUSE_FLAG_MIDDLE_UP)},
      {4, button_record(os::MOUSE_FLAG_X_DOWN, os::MOUSE_DATA_X_BUTTON_1),
       button_record(os::MOUSE_FLAG_X_UP, os::MOUSE_DATA_X_BUTTON_1)},
      {5, button_record(os::MOUSE_FLAG_X_DOWN, os::MOUSE_DATA_X_BUTTON_2),
       button_record(os::MOUSE_FLAG_X_UP, os::MOUSE_DATA_X_BUTTON_2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.number));
    ASSERT_TRUE(apply(PointerButton{c.number, true}));
    ASSERT_TRUE(apply(PointerButton{c.number, false}));
    // An up is sent even for a button that is not down.
    ASSERT_TRUE(apply(PointerButton{c.number, false}));
    EXPECT_EQ(take_sent(), (Records{c.down, c.up, c.up}));
  }
  ASSERT_TRUE(adapter->release_all_input());
  EXPECT_EQ(take_sent(), Records{}) << "released buttons are no longer held";
}

TEST_F(InputAdapterTest, WheelSigns) {
  const struct {
    Scroll scroll;
    Records sent;
  } cases[] = {
      {{3, 0}, {mouse_record(0, 0, static_cast<std::uint32_t>(-360), os::MOUSE_FLAG_WHEEL)}},
      {{-2, 0}, {mouse_record(0, 0, 240, os::MOUSE_FLAG_WHEEL)}},
      {{0, 4}, {mouse_record(0, 0, 480, os::MOUSE_FLAG_HWHEEL)}},
      {{0, -1}, {mouse_record(0, 0, static_cast<std::uint32_t>(-120), os::MOUSE_FLAG_HWHEEL)}},
      {{1, -1},
       {mouse_record(0, 0, static_cast<std::uint32_t>(-120), os::MOUSE_FLAG_WHEEL),
        mouse_record(0, 0, static_cast<std::uint32_t>(-120), os::MOUSE_FLAG_HWHEEL)}},
      {{12000, -12000},
       {mouse_record(0, 0, static_cast<std::uint32_t>(-1440000), os::MOUSE_FLAG_WHEEL),
        mouse_record(0, 0, static_cast<std::uint32_t>(-1440000), os::MOUSE_FLAG_HWHEEL)}},
      {{0, 0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.scroll.vertical) + "," + std::to_string(c.scroll.horizontal));
    ASSERT_TRUE(apply(c.scroll));
    EXPECT_EQ(take_sent(), c.sent);
  }
}

TEST_F(InputAdapterTest, AFailedVerticalWheelStopsTheScroll) {
  injection.failing_sends = {0};
  const Result<void, AdapterError> result = apply(Scroll{1, 1});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), NOT_ALL_SENT);
  EXPECT_EQ(take_sent(),
            (Records{mouse_record(0, 0, static_cast<std::uint32_t>(-120), os::MOUSE_FLAG_WHEEL)}));
}

TEST_F(InputAdapterTest, ModifierSync) {
  const struct {
    const char* label;
    std::vector<Key> keys;
    Records sent;
  } cases[] = {
      {"a left-Shift key with its own bit sends one record",
       {{USAGE_SHIFT_LEFT, 0x02, true}},
       {key_down(os::KEY_LEFT_SHIFT)}},
      {"right Shift down and up",
       {{USAGE_SHIFT_RIGHT, 0x20, true}, {USAGE_SHIFT_RIGHT, 0x00, false}},
       {key_down(os::KEY_RIGHT_SHIFT), key_up(os::KEY_RIGHT_SHIFT)}},
      {"right Ctrl is extended",
       {{USAGE_CONTROL_RIGHT, 0x10, true}},
       {key_down(os::KEY_RIGHT_CONTROL, os::KEY_FLAG_EXTENDED)}},
      {"right Alt is the plain Alt key", {{USAGE_ALT_RIGHT, 0x40, true}}, {key_down(os::KEY_ALT)}},
      // Bits 2 and 6 are one Alt key, bits 3 and 7 one Windows key: such a
      // key is down while either bit is set, and only a change is sent.
      {"left Alt handing over to right Alt",
       {{USAGE_ALT_LEFT, 0x04, true}, {USAGE_ALT_RIGHT, 0x40, true}},
       {key_down(os::KEY_ALT)}},
      {"right Alt held, then Alt+Tab",
       {{USAGE_ALT_RIGHT, 0x40, true}, {USAGE_TAB, 0x04, true}},
       {key_down(os::KEY_ALT), key_down(os::KEY_TAB)}},
      {"right Windows held, then Windows+E",
       {{USAGE_META_RIGHT, 0x80, true}, {USAGE_E, 0x08, true}},
       {key_down(os::KEY_LEFT_WINDOWS), key_down('E')}},
      {"both Alt bits, then one, then none",
       {{USAGE_A, 0x44, true}, {USAGE_A, 0x40, false}, {USAGE_B, 0x00, true}},
       {key_down(os::KEY_ALT), key_down('A'), key_up('A'), key_up(os::KEY_ALT), key_down('B')}},
      {"Ctrl+A",
       {{USAGE_A, 0x01, true}, {USAGE_A, 0x01, false}},
       {key_down(os::KEY_LEFT_CONTROL), key_down('A'), key_up('A')}},
      {"every key once, in bit order, then the key",
       {{USAGE_A, 0xFF, true}},
       {key_down(os::KEY_LEFT_CONTROL), key_down(os::KEY_LEFT_SHIFT), key_down(os::KEY_ALT),
        key_down(os::KEY_LEFT_WINDOWS), key_down(os::KEY_RIGHT_CONTROL, os::KEY_FLAG_EXTENDED),
        key_down(os::KEY_RIGHT_SHIFT), key_down('A')}},
      {"changes go in bit order, a press before a release",
       {{USAGE_ALT_RIGHT, 0x40, true}, {USAGE_META_LEFT, 0x08, true}},
       {key_down(os::KEY_ALT), key_down(os::KEY_LEFT_WINDOWS), key_up(os::KEY_ALT)}},
      {"bits going away are released",
       {{USAGE_A, 0x03, true}, {USAGE_B, 0x02, true}},
       {key_down(os::KEY_LEFT_CONTROL), key_down(os::KEY_LEFT_SHIFT), key_down('A'),
        key_up(os::KEY_LEFT_CONTROL), key_down('B')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    start(display(0, 0, 1920, 1080));
    take_sent();
    for (const Key& key : c.keys) ASSERT_TRUE(apply(key));
    EXPECT_EQ(take_sent(), c.sent);
  }
}

TEST_F(InputAdapterTest, AFailedModifierSendLeavesTheModifierStateAsItWas) {
  injection.failing_sends = {1};
  const Result<void, AdapterError> result = apply(Key{USAGE_A, 0x03, true});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), NOT_ALL_SENT);
  EXPECT_EQ(take_sent(), (Records{key_down(os::KEY_LEFT_CONTROL), key_down(os::KEY_LEFT_SHIFT)}));
  // The state is still 0, so both bits are pressed again.
  ASSERT_TRUE(apply(Key{USAGE_A, 0x03, true}));
  EXPECT_EQ(take_sent(),
            (Records{key_down(os::KEY_LEFT_CONTROL), key_down(os::KEY_LEFT_SHIFT), key_down('A')}));
}

TEST_F(InputAdapterTest, ReleaseAllSendsKeysFirstAndResetsModifiers) {
  ASSERT_TRUE(apply(Key{USAGE_A, 0x01, true}));
  ASSERT_TRUE(apply(PointerButton{1, true}));
  ASSERT_TRUE(apply(PointerButton{3, true}));
  take_sent();
  ASSERT_TRUE(adapter->release_all_input());
  expect_releases(take_sent(), {key_up('A'), key_up(os::KEY_LEFT_CONTROL)},
                  {button_record(os::MOUSE_FLAG_LEFT_UP), button_record(os::MOUSE_FLAG_MIDDLE_UP)});
  // The modifier state is back to 0: Ctrl goes down again.
  ASSERT_TRUE(apply(Key{USAGE_B, 0x01, true}));
  EXPECT_EQ(take_sent(), (Records{key_down(os::KEY_LEFT_CONTROL), key_down('B')}));
  ASSERT_TRUE(adapter->release_all_input());
  expect_releases(take_sent(), {key_up('B'), key_up(os::KEY_LEFT_CONTROL)}, {});
}

TEST_F(InputAdapterTest, ReleaseAllTriesEverythingAndReportsTheFirstFailure) {
  ASSERT_TRUE(apply(Key{USAGE_A, 0x00, true}));
  ASSERT_TRUE(apply(Key{USAGE_B, 0x00, true}));
  ASSERT_TRUE(apply(PointerButton{1, true}));
  ASSERT_TRUE(apply(PointerButton{2, true}));
  take_sent();
  injection.failing_sends = {4, 6};  // the first key up and the first button up
  const Result<void, AdapterError> result = adapter->release_all_input();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), NOT_ALL_SENT);
  expect_releases(take_sent(), {key_up('A'), key_up('B')},
                  {button_record(os::MOUSE_FLAG_LEFT_UP), button_record(os::MOUSE_FLAG_RIGHT_UP)});
  // The refused ups are still held: the next release-all sends them again,
  // and only them.
  EXPECT_TRUE(adapter->release_all_input());
  EXPECT_EQ(take_sent(), (Records{key_up('A'), button_record(os::MOUSE_FLAG_LEFT_UP)}));
  EXPECT_TRUE(adapter->release_all_input());
  EXPECT_EQ(take_sent(), Records{});
}

// A key or button stays held until its up has gone out: an up Windows
// refused while applying an event is sent again by the next release-all.
TEST_F(InputAdapterTest, RefusedUpsAreSentAgainByTheNextReleaseAll) {
  // clang-format off
  const struct {
    const char* label;
    std::vector<InputEvent> events;
    std::size_t refused_send;
    Records keys_released;
    Records buttons_released;
  } cases[] = {
      {"a key up",
       {Key{USAGE_A, 0x00, true}, Key{USAGE_A, 0x00, false}},
       1,
       {key_up('A')},
       {}},
      {"a button up", {PointerButton{1, true}, PointerButton{1, false}}, 1, {}, {button_record(os::MOUSE_FLAG_LEFT_UP)}},
      {"a modifier let go by the modifier byte",
       {Key{USAGE_A, 0x01, true}, Key{USAGE_B, 0x00, true}},
       2,
       {key_up('A'), key_up(os::KEY_LEFT_CONTROL)},
       {}},
      {"an up of a button never pressed", {PointerButton{2, false}}, 0, {}, {}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    start(display(0, 0, 1920, 1080));
    take_sent();
    injection.failing_sends = {injection.records.size() + c.refused_send};
    for (const InputEvent& event : c.events) (void)apply(event);
    take_sent();
    injection.failing_sends.clear();
    ASSERT_TRUE(adapter->release_all_input());
    expect_releases(take_sent(), c.keys_released, c.buttons_released);
    ASSERT_TRUE(adapter->release_all_input());
    EXPECT_EQ(take_sent(), Records{});
  }
}

TEST_F(InputAdapterTest, HeldSetsKeepChangesMadeBeforeAFailedSend) {
  injection.failing_sends = {0, 1};
  EXPECT_FALSE(apply(Key{USAGE_A, 0x00, true}));
  EXPECT_FALSE(apply(PointerButton{2, true}));
  take_sent();
  // What was added before the failed downs is released now.
  ASSERT_TRUE(adapter->release_all_input());
  expect_releases(take_sent(), {key_up('A')}, {button_record(os::MOUSE_FLAG_RIGHT_UP)});
}

TEST_F(InputAdapterTest, ScanCodeOutOfRangeIsAnOperationFailure) {
  injection.scan_codes['A'] = 0x10000;
  injection.scan_codes[os::KEY_LEFT_CONTROL] = 0xE01D;
  const Result<void, AdapterError> result = apply(Key{USAGE_A, 0x01, true});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), AdapterError(OperationFailed{OperationFailure::ScanCodeOutOfRange}));
  EXPECT_EQ(take_sent(), (Records{key_record(os::KEY_LEFT_CONTROL, 0xE01D, 0)}));
}

TEST_F(InputAdapterTest, DroppingReleasesHeldInputThenTheLayersOwnKeys) {
  ASSERT_TRUE(apply(Key{USAGE_A, 0x01, true}));
  ASSERT_TRUE(apply(PointerButton{1, true}));
  ASSERT_TRUE(apply(Key{USAGE_B, 0x01, true}));
  // B's up is refused, so the adapter still holds B.
  injection.failing_sends = {injection.records.size()};
  EXPECT_FALSE(apply(Key{USAGE_B, 0x01, false}));
  take_sent();
  // Release-all sends every up once, the first of them refused; the layer,
  // which still lists that key as pressed, sends its up once more.
  injection.failing_sends = {injection.records.size()};
  adapter.reset();
  const Records sent = take_sent();
  ASSERT_EQ(sent.size(), 5u);
  expect_releases(Records(sent.begin(), sent.begin() + 4),
                  {key_up('A'), key_up('B'), key_up(os::KEY_LEFT_CONTROL)},
                  {button_record(os::MOUSE_FLAG_LEFT_UP)});
  EXPECT_EQ(sent.back(), sent.front());
}

TEST_F(InputAdapterTest, AMovedAdapterReleasesOnlyOnce) {
  ASSERT_TRUE(apply(Key{USAGE_A, 0x00, true}));
  take_sent();
  std::optional<InputAdapter> moved(std::move(*adapter));
  adapter.reset();
  EXPECT_EQ(take_sent(), Records{});
  moved.reset();
  EXPECT_EQ(take_sent(), (Records{key_up('A')}));
}

TEST(InputAdapterStartTest, KeepsTheDisplayAndSendsNothing) {
  RecordingInputInjection injection;
  const DisplayRecord record = display(0, 0, 1920, 1080);
  {
    Result<InputAdapter, AdapterStartError> started = start_input_adapter(record, injection);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->display(), record);
  }
  EXPECT_EQ(injection.records, Records{});
}

// Absolute coordinates span exactly the display at (0, 0); an adapter for
// any other rectangle would put every move somewhere else.
TEST(InputAdapterStartTest, RefusesDisplaysItCannotAddress) {
  const struct {
    const char* label;
    DisplayRecord display;
    AdapterStartError error;
  } cases[] = {
      {"too wide", display(0, 0, 0x80000000u, 1080), AdapterStartError::DisplayOutOfRange},
      {"too high", display(0, 0, 1920, 0xFFFFFFFFu), AdapterStartError::DisplayOutOfRange},
      {"right of the origin", display(100, 0, 800, 600), AdapterStartError::DisplayNotAtOrigin},
      {"below the origin", display(0, 50, 800, 600), AdapterStartError::DisplayNotAtOrigin},
      {"left of the origin", display(-1920, 0, 1920, 1080), AdapterStartError::DisplayNotAtOrigin},
      {"above the origin", display(0, -1, 1920, 1080), AdapterStartError::DisplayNotAtOrigin},
  };
  RecordingInputInjection injection;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Result<InputAdapter, AdapterStartError> started =
        start_input_adapter(c.display, injection);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), c.error);
  }
  EXPECT_EQ(injection.records, Records{});
}

}  // namespace
}  // namespace tandomar::input
