/*
 * Tests translate_control_message, which turns one control message into input events wrapped in
 * envelopes and advances a ControlState. Every call goes through the local translate helper, which
 * also checks that a rejected message leaves the state unchanged. events_of strips the envelopes
 * so that cases compare events alone. The state keeps the last message sequence, the last event
 * sequence and the held pointer buttons, so tests that depend on this carry-over run their calls
 * in order on one state.
 */
#include "input/control_translation.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tandomar::input {
namespace {

using native_protocol::ControlMessage;
using native_protocol::KeyTransitionControl;
using native_protocol::PauseInputControl;
using native_protocol::PointerControl;
using native_protocol::ReleaseAllControl;
using native_protocol::ScrollControl;
using native_protocol::StopControl;
using native_protocol::Uuid;
using Events = std::vector<InputEvent>;
using Translated = Result<std::vector<InputEnvelope>, ControlRejected>;

// A fixed session id; the tests only check that every envelope carries it back.
const Uuid SESSION = {0x6f, 0x1c, 0x2a, 0x3b, 0x4d, 0x5e, 0x4f, 0x60,
                      0x8a, 0x7b, 0x9c, 0x0d, 0x1e, 0x2f, 0x3a, 0x4b};
const std::string DISPLAY = "\\\\.\\DISPLAY1";
constexpr std::uint32_t MAX32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t MAX64 = std::numeric_limits<std::uint64_t>::max();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// Every builder sets version 1, the version the range cases accept (0 and 2 are refused); pointer
// defaults to the centre.
PointerControl pointer(std::uint32_t seq, std::uint8_t buttons, float x = 0.5f, float y = 0.5f) {
  return {.v = 1, .seq = seq, .x = x, .y = y, .buttons = buttons};
}
ScrollControl scroll(std::uint32_t seq, std::int32_t horizontal, std::int32_t vertical) {
  return {.v = 1, .seq = seq, .horizontal = horizontal, .vertical = vertical};
}
KeyTransitionControl key(std::uint32_t seq, std::string code, bool down, std::uint8_t modifiers) {
  return {.v = 1, .seq = seq, .code = std::move(code), .down = down, .modifiers = modifiers};
}
PauseInputControl pause_input(std::uint32_t seq, bool paused) { return {1, seq, paused}; }
ReleaseAllControl release_all(std::uint32_t seq) { return {1, seq}; }
StopControl stop(std::uint32_t seq) { return {1, seq}; }

// The event each pointer message is expected to begin with: an absolute move on DISPLAY.
PointerMove move(float x = 0.5f, float y = 0.5f) { return {DISPLAY, PointerMode::Absolute, x, y}; }

// Translates for SESSION and DISPLAY; a rejection must leave `state` as it
// was, whatever made it.
Translated translate(ControlState& state, const ControlMessage& message) {
  // The copy is compared by value after the call, so a rejection that touched any field fails
  // here.
  const ControlState before = state;
  Translated translated = translate_control_message(state, message, SESSION, DISPLAY);
  if (!translated) {
    EXPECT_EQ(state, before) << "a rejection changes nothing";
  }
  return translated;
}

Events events_of(const Translated& translated) {
  Events events;
  // A rejection yields no events, so it fails any comparison with a non-empty list.
  if (!translated) return events;
  for (const InputEnvelope& envelope : translated.value()) events.push_back(envelope.event);
  return events;
}

TEST(ControlTranslationTest, PointerButtonsChangeInBitOrderAfterTheMove) {
  // Each case holds some buttons, sends a pointer message with new ones, and expects the move
  // followed by one PointerButton per changed bit, lowest bit first and numbered from 1. For
  // example, 0b00011 to 0b10110 releases button 1, presses 3 and 5, and leaves button 2, held in
  // both, without an event.
  const struct {
    std::uint8_t last;
    std::uint8_t buttons;
    Events events;
  } cases[] = {
      {0, 0, {move()}},
      {5, 5, {move()}},
      {0, 5, {move(), PointerButton{1, true}, PointerButton{3, true}}},
      {5, 0, {move(), PointerButton{1, false}, PointerButton{3, false}}},
      {0b00011,
       0b10110,
       {move(), PointerButton{1, false}, PointerButton{3, true}, PointerButton{5, true}}},
      {0,
       31,
       {move(), PointerButton{1, true}, PointerButton{2, true}, PointerButton{3, true},
        PointerButton{4, true}, PointerButton{5, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.last) + " -> " + std::to_string(c.buttons));
    ControlState state;
    state.last_pointer_buttons = c.last;
    const Translated translated = translate(state, pointer(1, c.buttons));
    ASSERT_TRUE(translated);
    EXPECT_EQ(events_of(translated), c.events);
    // The new buttons are stored whatever changed.
    EXPECT_EQ(state.last_pointer_buttons, c.buttons);
  }
}

// Scroll lists vertical before horizontal; the modifiers field is not copied as is, since 8 gives
// 0x02 with KeyA but 0x20 while ShiftRight goes down.
TEST(ControlTranslationTest, EachKindMakesItsEvents) {
  const struct {
    const char* label;
    ControlMessage message;
    Events events;
  } cases[] = {
      {"pointer", pointer(1, 0, 1.0f, 0.0f), {move(1.0f, 0.0f)}},
      {"scroll: vertical first in the event", scroll(1, -7, 3), {Scroll{3, -7}}},
      {"key with Shift", key(1, "KeyA", true, 8), {Key{0x04, 0x02, true}}},
      {"every modifier", key(1, "F12", false, 15), {Key{0x45, 0x0F, false}}},
      {"right Shift down takes the right-hand bit",
       key(1, "ShiftRight", true, 8),
       {Key{0xE5, 0x20, true}}},
      {"right Shift up", key(1, "ShiftRight", false, 0), {Key{0xE5, 0x00, false}}},
      {"pause", pause_input(1, true), {PauseInput{"peer_requested", true}}},
      {"resume", pause_input(1, false), {PauseInput{"peer_requested", false}}},
      {"stop", stop(1), {Stop{"peer_stop"}}},
      {"release-all makes nothing", release_all(1), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh state each time, so every message here is the first and any sequence passes.
    ControlState state;
    const Translated translated = translate(state, c.message);
    ASSERT_TRUE(translated);
    EXPECT_EQ(events_of(translated), c.events);
  }
}

// The accepted ranges: x and y in 0..1 with both ends included, buttons up to 31, each scroll
// value within ±12000, modifiers up to 15, and codes that match a table entry exactly, including
// case and length.
TEST(ControlTranslationTest, ValuesOutOfRangeAreRejected) {
  const struct {
    const char* label;
    ControlMessage message;
    bool accepted;
  } cases[] = {
      {"x 1 and y 0", pointer(5, 0, 1.0f, 0.0f), true},
      {"x and y -0 are 0", pointer(5, 0, -0.0f, -0.0f), true},
      {"x just above 1", pointer(5, 0, 1.0000001f, 0.5f), false},
      {"y just below 0", pointer(5, 0, 0.5f, -0.0001f), false},
      {"x NaN", pointer(5, 0, NaN, 0.5f), false},
      {"y infinite", pointer(5, 0, 0.5f, INF), false},
      {"x minus infinity", pointer(5, 0, -INF, 0.5f), false},
      {"buttons 31", pointer(5, 31), true},
      {"buttons 32", pointer(5, 32), false},
      {"buttons 255", pointer(5, 255), false},
      {"scroll 12000 and -12000", scroll(5, 12000, -12000), true},
      {"horizontal 12001", scroll(5, 12001, 0), false},
      {"vertical -12001", scroll(5, 0, -12001), false},
      {"vertical at the 32-bit minimum", scroll(5, 0, std::numeric_limits<std::int32_t>::min()),
       false},
      {"modifiers 15", key(5, "KeyA", true, 15), true},
      {"modifiers 16", key(5, "KeyA", true, 16), false},
      {"modifiers 255", key(5, "KeyA", true, 255), false},
      {"a code in lower case", key(5, "keyA", true, 0), false},
      {"a code with a trailing NUL", key(5, std::string("KeyA\0", 5), true, 0), false},
      {"a code with a space", key(5, "KeyA ", true, 0), false},
      {"an empty code", key(5, "", true, 0), false},
      {"a key outside the table", key(5, "NumLock", true, 0), false},
      {"version 0", PointerControl{.v = 0, .seq = 5, .x = 0.5f, .y = 0.5f, .buttons = 0}, false},
      {"version 2", StopControl{.v = 2, .seq = 5}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The last sequence is 4 and every case uses 5, so a refusal comes from the values alone and
    // never from the sequence.
    ControlState state{
        .last_message_sequence = 4, .last_event_sequence = 10, .last_pointer_buttons = 1};
    const Translated translated = translate(state, c.message);
    EXPECT_EQ(translated.ok(), c.accepted);
    if (translated) {
      EXPECT_EQ(state.last_message_sequence, 5u);
    }
  }
}

// Each message sequence must be strictly above the last accepted one; after MAX32 no value can
// follow.
TEST(ControlTranslationTest, MessageSequencesMustRise) {
  const struct {
    std::uint32_t seq;
    bool accepted;
  } steps[] = {
      {0, true},  // the first message may carry any sequence, 0 included
      {0, false}, {1, true},     {1, false},     {7, true},
      {3, false}, {MAX32, true}, {MAX32, false}, {0, false},
  };
  ControlState state;
  for (const auto& step : steps) {
    EXPECT_EQ(translate(state, stop(step.seq)).ok(), step.accepted) << "seq " << step.seq;
  }
  // A rejected message does not move the sequence either.
  ControlState fresh;
  // Refused for x 2.0; had this recorded sequence 9, the release-all with sequence 1 would then be
  // refused.
  EXPECT_FALSE(translate(fresh, pointer(9, 0, 2.0f, 0.5f)));
  EXPECT_TRUE(translate(fresh, release_all(1)));
}

TEST(ControlTranslationTest, EnvelopesCarryTheSessionAndConsecutiveEventSequences) {
  ControlState state;
  // Buttons 5 on a fresh state give a move and two presses, so the events take sequences 1, 2 and
  // 3.
  const Translated first = translate(state, pointer(1, 5));
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 3u);
  for (std::size_t i = 0; i < first->size(); ++i) {
    EXPECT_EQ((*first)[i].session_binding, SESSION);
    EXPECT_EQ((*first)[i].permission_epoch, CONTROL_PERMISSION_EPOCH);
    EXPECT_EQ((*first)[i].event_sequence, i + 1);
  }
  ASSERT_TRUE(translate(state, release_all(2)));
  EXPECT_EQ(state.last_event_sequence, 3u) << "no envelope, no sequence";
  const Translated next = translate(state, key(3, "Enter", true, 0));
  ASSERT_TRUE(next);
  ASSERT_EQ(next->size(), 1u);
  EXPECT_EQ((*next)[0].event_sequence, 4u);
  // The fields in order are message sequence 3, event sequence 4 and no held buttons, since
  // release-all cleared them.
  EXPECT_EQ(state, (ControlState{3, 4, 0}));
}

// Starting one below the maximum event sequence: a message needing two events is refused whole.
TEST(ControlTranslationTest, TheEventCounterNeverWraps) {
  ControlState state{.last_message_sequence = std::nullopt,
                     .last_event_sequence = MAX64 - 1,
                     .last_pointer_buttons = 0};
  EXPECT_FALSE(translate(state, pointer(1, 1))) << "two events: the second would be 0";
  // Buttons 0 against held 0 give only the move, which takes the last value, MAX64.
  const Translated last = translate(state, pointer(1, 0));
  ASSERT_TRUE(last);
  ASSERT_EQ(last->size(), 1u);
  EXPECT_EQ((*last)[0].event_sequence, MAX64);
  // The stop is refused because it needs an event; release-all needs none, so it passes, and
  // sequence 2 is still free because the stop was refused.
  EXPECT_FALSE(translate(state, stop(2)));
  EXPECT_TRUE(translate(state, release_all(2))) << "no event, no sequence needed";
}

// Release-all clears the held buttons, so the same buttons press again afterwards; without it,
// they give only the move.
TEST(ControlTranslationTest, ReleaseAllForgetsThePointerButtons) {
  ControlState state;
  EXPECT_EQ(events_of(translate(state, pointer(1, 1))), (Events{move(), PointerButton{1, true}}));
  EXPECT_EQ(events_of(translate(state, pointer(2, 1))), (Events{move()}));
  ASSERT_TRUE(translate(state, release_all(3)));
  EXPECT_EQ(events_of(translate(state, pointer(4, 1))), (Events{move(), PointerButton{1, true}}));
}

}  // namespace
}  // namespace tandomar::input
