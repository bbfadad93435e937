/*
 * Tests how control messages for an active session turn into recorded input, refusals and session
 * changes. Each test drives `handle_control_command` through the fixture's `send`, which numbers
 * messages, or `send_as_numbered`, which keeps the caller's sequence. It then reads the fake
 * desktop's input records through `sent()` and checks the fake indicator's posted messages.
 * Pausing, ending the gate, the lease, clock faults and recent local input are set up either
 * through the slot's fields directly or through `apply_indicator_event`. The expected outcomes are
 * refusals, releases of held keys and buttons, or the session being removed.
 */
#include "native_host/session/control_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "native_host/session/apply_input_envelope.h"
#include "native_host/session/local_events.h"
#include "native_host/session/session_pause.h"
#include "os/win32_input_constants.h"
#include "support/fake_desktop.h"
#include "support/fake_process_services.h"
#include "support/host_fixtures.h"

namespace tandomar::native_host {
namespace {

using namespace native_protocol;
using testing::FakeIndicatorWindows;
using testing::InjectedRecord;
using testing::key_record;
using testing::mouse_record;
using testing::SESSION_INDICATOR;
using PostedMessages = std::vector<FakeIndicatorWindows::PostedMessage>;
using Records = std::vector<InjectedRecord>;

// Fixed wall-clock time in Unix seconds; every test starts with the clock set to it, so lease
// checks give the same answer on each run.
constexpr std::uint64_t NOW_S = 1'800'000'000;
// The session's lease ends 600 s after NOW_S; tests move the clock to exactly this value to make
// the lease count as passed.
constexpr std::uint64_t LEASE_EXPIRY = NOW_S + 600;
// Flags expected on the first record of every pointer message, before any button records.
constexpr std::uint32_t MOVE_ABSOLUTE = os::MOUSE_FLAG_MOVE | os::MOUSE_FLAG_ABSOLUTE;

// What the indicator is expected to receive when the session becomes paused: the paused message
// with true.
const FakeIndicatorWindows::PostedMessage SHOWN_PAUSED{SESSION_INDICATOR,
                                                       os::WM_INDICATOR_SET_PAUSED, true};
// The same message with false, expected when a remote resume clears the pause.
const FakeIndicatorWindows::PostedMessage SHOWN_RUNNING{SESSION_INDICATOR,
                                                        os::WM_INDICATOR_SET_PAUSED, false};
// Expected when the session is ended and its indicator closed.
const FakeIndicatorWindows::PostedMessage CLOSED{SESSION_INDICATOR, os::WM_INDICATOR_CLOSE, false};

// Control messages for a running session that may use the pointer and the
// keyboard, on a 1920x1080 primary display whose input is recorded.
class ControlCommandTest : public ::testing::Test {
 public:
  // The wall clock is set before the session is made, so the lease and the clock agree from the
  // first message.
  ControlCommandTest() {
    fakes_.wall_clock.set_unix_milliseconds(NOW_S * 1000);
    slot_.emplace(testing::make_active_session(
        desktop_, LEASE_EXPIRY,
        {PermissionName::ViewScreen, PermissionName::SendPointer, PermissionName::SendKeyboard}));
  }

  // Sends one control message numbered with the next sequence; the error
  // text, or "" on success.
  std::string send(ControlMessage message) {
    // Overwrites whatever sequence the message was built with; numbers start at 1 and rise by one
    // per call, so messages sent through `send` never count as replays.
    std::visit([this](auto& m) { m.seq = next_seq_++; }, message);
    return send_as_numbered(std::move(message));
  }

  // Uses the message's own sequence, which lets tests send repeats, gaps and old numbers; builds
  // fresh services from the fakes on each call, so clock changes made between calls take effect.
  std::string send_as_numbered(ControlMessage message) {
    os::ProcessServices services = fakes_.services();
    const Result<void, CommandError> result = handle_control_command(
        slot_, ControlCommand{std::string(testing::SESSION_ID), std::move(message)}, services);
    // An empty string means success, so tests can compare the result directly with the expected
    // error text.
    return result ? "" : std::string(command_error_text(result.error()));
  }

  // The records sent since the last call.
  Records sent() {
    // `taken_` is a cursor into the recorded input; advancing it means each call returns only new
    // records, and a bare `sent()` call discards earlier ones before the step under test.
    Records records = desktop_.input.records_since(taken_);
    taken_ = desktop_.input.records.size();
    return records;
  }

  // Version 1 and sequence 0; `send` replaces the 0. Bit 0 of `buttons` is the left button and bit
  // 2 the middle one, as the first test's records show.
  static ControlMessage pointer(float x, float y, std::uint8_t buttons) {
    return PointerControl{1, 0, x, y, buttons};
  }
  // `modifiers` is a bit set: 1 gives Shift and 2 gives Ctrl in the tests below.
  static ControlMessage key(std::string code, bool down, std::uint8_t modifiers = 0) {
    return KeyTransitionControl{1, 0, std::move(code), down, modifiers};
  }

  testing::FakeProcessServices fakes_;
  testing::FakeDesktop desktop_;
  // Holds the active session; tests reset it, build it again and check whether it is still present
  // after a message that can end the session.
  SessionSlot slot_;
  std::uint32_t next_seq_ = 1;
  std::size_t taken_ = 0;
};

TEST_F(ControlCommandTest, PointerAndKeysReachTheAdapterInOrder) {
  // 0b101 presses the left and middle buttons. One message gives a move followed by a down record
  // for each newly pressed button. 32785 and 32798 equal 960×65535/1919 and 540×65535/1079
  // rounded, not half of 65535.
  EXPECT_EQ(send(pointer(0.5f, 0.5f, 0b101)), "");
  EXPECT_EQ(sent(), (Records{mouse_record(32785, 32798, 0, MOVE_ABSOLUTE),
                             mouse_record(0, 0, 0, os::MOUSE_FLAG_LEFT_DOWN),
                             mouse_record(0, 0, 0, os::MOUSE_FLAG_MIDDLE_DOWN)}));
  // Going from 0b101 to 0 lets both buttons up; x 0.0 and y 1.0 reach the two ends of the absolute
  // range, 0 and 65535.
  EXPECT_EQ(send(pointer(0.0f, 1.0f, 0)), "");
  EXPECT_EQ(sent(), (Records{mouse_record(0, 65535, 0, MOVE_ABSOLUTE),
                             mouse_record(0, 0, 0, os::MOUSE_FLAG_LEFT_UP),
                             mouse_record(0, 0, 0, os::MOUSE_FLAG_MIDDLE_UP)}));
  EXPECT_EQ(send(key("KeyA", true, 2)), "") << "Ctrl+A";
  EXPECT_EQ(send(key("KeyA", false, 0)), "");
  // On the key-up message the modifiers drop to 0, so Ctrl goes up before A; on the way down, Ctrl
  // went before A.
  EXPECT_EQ(sent(), (Records{key_record(os::KEY_LEFT_CONTROL, 0, 0), key_record('A', 0, 0),
                             key_record(os::KEY_LEFT_CONTROL, 0, os::KEY_FLAG_UP),
                             key_record('A', 0, os::KEY_FLAG_UP)}));
  EXPECT_EQ(send(ScrollControl{1, 0, 0, 3}), "");
  // A scroll of 3 turns into a single wheel record of −360, that is 3 × −120, with the sign
  // flipped.
  EXPECT_EQ(sent(),
            (Records{mouse_record(0, 0, static_cast<std::uint32_t>(-360), os::MOUSE_FLAG_WHEEL)}));
}

TEST_F(ControlCommandTest, SequencesOnlyGoForward) {
  // Sequence 0 is accepted as the first message, and each later one must be strictly greater than
  // the highest seen.
  EXPECT_EQ(send_as_numbered(PointerControl{1, 0, 0.5f, 0.5f, 0}), "") << "seq 0 may come first";
  EXPECT_EQ(send_as_numbered(PointerControl{1, 0, 0.5f, 0.5f, 0}),
            "The control event is invalid, unsupported, or replayed.");
  EXPECT_EQ(send_as_numbered(PointerControl{1, 7, 0.5f, 0.5f, 0}), "");
  EXPECT_EQ(send_as_numbered(PointerControl{1, 6, 0.5f, 0.5f, 0}),
            "The control event is invalid, unsupported, or replayed.");
  // Sequence 8 would be in order, so version 2 alone causes this refusal.
  EXPECT_EQ(send_as_numbered(PointerControl{2, 8, 0.5f, 0.5f, 0}),
            "The control event is invalid, unsupported, or replayed.")
      << "only version 1";
  // Again sequence 8 is in order and version 1 is valid, so the modifier bit 16 alone is refused.
  EXPECT_EQ(send_as_numbered(KeyTransitionControl{1, 8, "KeyA", true, 16}),
            "The control event is invalid, unsupported, or replayed.");
  // Only the two accepted button-less pointer messages produced records, one move each; refused
  // messages produce none.
  EXPECT_EQ(sent().size(), 2u) << "two moves and nothing else";
}

// At most 240 messages pass in any second, whatever becomes of them next.
TEST_F(ControlCommandTest, TheRateLimitCountsEveryMessageThatPassedIt) {
  // Version 2 messages are refused as invalid, yet each of them still uses up the one-second
  // budget.
  for (int i = 0; i < 240; ++i) {
    ASSERT_EQ(send(PointerControl{2, 0, 0.5f, 0.5f, 0}),
              "The control event is invalid, unsupported, or replayed.");
  }
  EXPECT_EQ(send(pointer(0.5f, 0.5f, 0)), "The native control rate limit was reached.");
  // 999 ms after the burst, the 240 messages still fall within the last second.
  fakes_.monotonic_clock.time += std::chrono::milliseconds(999);
  EXPECT_EQ(send(pointer(0.5f, 0.5f, 0)), "The native control rate limit was reached.");
  // At a full 1000 ms the burst no longer counts and the next message passes.
  fakes_.monotonic_clock.time += std::chrono::milliseconds(1);
  EXPECT_EQ(send(pointer(0.5f, 0.5f, 0)), "");
}

TEST_F(ControlCommandTest, InputWhilePausedIsRefusedAndReleasesAgain) {
  ASSERT_EQ(send(key("KeyA", true)), "");
  // Setting the pause directly on the gate, not through the indicator, is enough for any further
  // input to be refused.
  slot_->gate.paused = true;
  sent();
  EXPECT_EQ(send(pointer(0.5f, 0.5f, 0)),
            "Windows rejected the input event; input was paused and released.");
  // The refusal also lets go of the key that was held before the pause.
  EXPECT_EQ(sent(), (Records{key_record('A', 0, os::KEY_FLAG_UP)}));
  EXPECT_EQ(desktop_.indicators.posted(), PostedMessages{SHOWN_PAUSED});
}

// The refusal answers as any other, but the pause stays the local user's:
// their Resume alone lets input flow again.
TEST_F(ControlCommandTest, InputDuringTheLocalUsersHoldLeavesTheirResumeInCharge) {
  // The local user's Pause; the zero time has no effect on this step.
  apply_indicator_event(slot_, IndicatorEvent::Pause, std::chrono::seconds(0));
  EXPECT_EQ(send(pointer(0.5f, 0.5f, 1)),
            "Windows rejected the input event; input was paused and released.");
  EXPECT_EQ(send(key("KeyA", true)),
            "Windows rejected the input event; input was paused and released.");
  // Nothing was held before the local pause, so the refused pointer press and key press leave no
  // records at all.
  EXPECT_TRUE(sent().empty());

  apply_indicator_event(slot_, IndicatorEvent::Resume, std::chrono::seconds(0));
  EXPECT_FALSE(input_paused(*slot_));
  EXPECT_EQ(send(key("KeyA", true)), "");
  EXPECT_EQ(sent(), (Records{key_record('A', 0, 0)}));
}

// Letting go is always allowed, and the next press goes out afresh.
TEST_F(ControlCommandTest, ReleaseAllWorksPausedOrEndedAndForgetsTheButtons) {
  // Runs once with the gate paused and once with it also ended, to show that release-all needs
  // neither a running nor a live gate.
  for (const bool gate_ended : {false, true}) {
    SCOPED_TRACE(gate_ended ? "gate ended" : "paused");
    slot_->gate.paused = false;
    ASSERT_EQ(send(pointer(0.5f, 0.5f, 1)), "");
    sent();
    slot_->gate.paused = true;
    if (gate_ended) end_gate(slot_->gate, GateEndReason::Expired);
    EXPECT_EQ(send(ReleaseAllControl{1, 0}), "");
    EXPECT_EQ(sent(), (Records{mouse_record(0, 0, 0, os::MOUSE_FLAG_LEFT_UP)}));
    // The remembered button state is cleared; otherwise a later press with the same buttons would
    // look like no change and send no down record.
    EXPECT_EQ(slot_->control_state.last_pointer_buttons, 0);
  }
  slot_.reset();
  // A fresh session built with the helper's default permissions, used for the press, release-all,
  // press sequence below.
  slot_.emplace(testing::make_active_session(desktop_, LEASE_EXPIRY));
  ASSERT_EQ(send(pointer(0.5f, 0.5f, 1)), "");
  ASSERT_EQ(send(ReleaseAllControl{1, 0}), "");
  sent();
  // Because release-all cleared the remembered buttons, this press with the same left button gives
  // a new down record, not just a move.
  EXPECT_EQ(send(pointer(0.5f, 0.5f, 1)), "");
  EXPECT_EQ(sent(), (Records{mouse_record(32785, 32798, 0, MOVE_ABSOLUTE),
                             mouse_record(0, 0, 0, os::MOUSE_FLAG_LEFT_DOWN)}))
      << "a fresh button-down";
}

// A release-all that Windows refuses is not "ok": the session pauses and
// the release is tried again.
TEST_F(ControlCommandTest, AReleaseAllThatWindowsRefusesPausesTheSession) {
  ASSERT_EQ(send(key("KeyA", true)), "");
  // Makes the next recorded send, the release of A, fail.
  desktop_.input.failing_sends = {desktop_.input.records.size()};
  sent();
  EXPECT_EQ(send(ReleaseAllControl{1, 0}),
            "Windows rejected the input event; input was paused and released.");
  EXPECT_TRUE(slot_->gate.paused);
  // The fake records a send even when it fails, so the refused release shows up here, followed by
  // the one the pause makes again.
  EXPECT_EQ(sent(),
            (Records{key_record('A', 0, os::KEY_FLAG_UP), key_record('A', 0, os::KEY_FLAG_UP)}))
      << "refused once, then sent by the pause";
  EXPECT_EQ(desktop_.indicators.posted(), PostedMessages{SHOWN_PAUSED});
}

// A message lost to the clock is never sent again: if it let a button go,
// nothing else would. So everything held is let go instead.
TEST_F(ControlCommandTest, AClockFailureLetsGoOfEverythingHeld) {
  ASSERT_EQ(send_as_numbered(PointerControl{1, 4, 0.5f, 0.5f, 1}), "");
  sent();
  // A file time of 0 is reported as an invalid clock.
  fakes_.wall_clock.file_time = 0;
  EXPECT_EQ(send_as_numbered(PointerControl{1, 5, 0.5f, 0.5f, 0}),
            "The Windows system clock is invalid.");
  EXPECT_EQ(sent(), (Records{mouse_record(0, 0, 0, os::MOUSE_FLAG_LEFT_UP)}));
  // The clock fault releases held input but does not pause the session.
  EXPECT_FALSE(slot_->gate.paused);

  fakes_.wall_clock.set_unix_milliseconds(NOW_S * 1000);
  // The failed message still used up sequence 5, so sending it again counts as a replay.
  EXPECT_EQ(send_as_numbered(PointerControl{1, 5, 0.5f, 0.5f, 0}),
            "The control event is invalid, unsupported, or replayed.")
      << "seq 5 was taken";
  EXPECT_EQ(send_as_numbered(PointerControl{1, 6, 0.5f, 0.5f, 1}), "");
  // The left button was let go during the clock fault and forgotten, so this press goes out as a
  // new down record.
  EXPECT_EQ(sent(), (Records{mouse_record(32785, 32798, 0, MOVE_ABSOLUTE),
                             mouse_record(0, 0, 0, os::MOUSE_FLAG_LEFT_DOWN)}))
      << "the next press goes out afresh";
}

// What each kind of event does to the session, and what the local user's
// indicator is told.
TEST_F(ControlCommandTest, EachOutcomeOfApplyingAnEvent) {
  const char* const rejected = "Windows rejected the input event; input was paused and released.";
  // One row of the table: a setup step, the message, the expected error text, whether the session
  // is still present, whether it is paused afterwards, and the indicator messages posted by this
  // step alone.
  struct Case {
    const char* label;
    std::function<void(ControlCommandTest&)> arrange;
    ControlMessage message;
    const char* error;
    bool session_left;
    bool paused_after;
    PostedMessages posted;
  };
  // clang-format off
  const Case cases[] = {
      {"the remote side pauses", [](auto&) {}, PauseInputControl{1, 0, true}, "", true, true, {SHOWN_PAUSED}},
      {"the remote side resumes", [](auto& t) { t.slot_->gate.paused = true; }, PauseInputControl{1, 0, false},
       "", true, false, {SHOWN_RUNNING}},
      {"the remote side stops", [](auto&) {}, StopControl{1, 0}, "", false, false, {CLOSED}},
      {"Windows refuses the input", [](auto& t) { t.desktop_.input.failing_sends = {t.desktop_.input.records.size()}; },
       pointer(0.5f, 0.5f, 0), rejected, true, true, {SHOWN_PAUSED}},
      {"the lease has passed", [](auto& t) { t.fakes_.wall_clock.set_unix_milliseconds(LEASE_EXPIRY * 1000); },
       pointer(0.5f, 0.5f, 0), rejected, false, false, {CLOSED}},
      {"a key without the keyboard permission",
       [](auto& t) { t.slot_->gate.grant->granted_permissions &= ~(1u << 3); }, key("KeyA", true),
       rejected, true, true, {SHOWN_PAUSED}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Every case starts on a new session and a reset clock, because earlier cases end sessions or
    // move the clock.
    SCOPED_TRACE(c.label);
    ControlCommandTest& t = *this;
    slot_.reset();
    slot_.emplace(testing::make_active_session(
        desktop_, LEASE_EXPIRY,
        {PermissionName::ViewScreen, PermissionName::SendPointer, PermissionName::SendKeyboard}));
    fakes_.wall_clock.set_unix_milliseconds(NOW_S * 1000);
    // Holds B down so that a pause or an end has something to release, which the last check
    // detects.
    ASSERT_EQ(send(key("KeyB", true)), "");
    // Clears any failure set by an earlier case's setup; this has to happen after the B press has
    // succeeded.
    desktop_.input.failing_sends.clear();
    // The fake desktop's logs persist across cases, so counts taken before the setup step separate
    // this case's output from earlier output.
    const std::size_t posted_before = desktop_.indicators.posted().size();
    const std::size_t sent_before = desktop_.input.records.size();
    c.arrange(t);

    EXPECT_EQ(send(c.message), c.error);
    // The lease and stop cases remove the session, so the paused state is read only when a session
    // remains.
    ASSERT_EQ(slot_.has_value(), c.session_left);
    if (slot_) {
      EXPECT_EQ(slot_->gate.paused, c.paused_after);
    }
    const PostedMessages posted = desktop_.indicators.posted();
    EXPECT_EQ(
        PostedMessages(posted.begin() + static_cast<std::ptrdiff_t>(posted_before), posted.end()),
        c.posted);
    // Whenever input was paused or the session ended, at least one new record, the release of B,
    // must have been sent.
    if (c.paused_after || !c.session_left) {
      EXPECT_GT(desktop_.input.records.size(), sent_before) << "the held key went up";
    }
  }
}

// A lease found passed here ends the whole session, as the main loop's
// lease check would: no record is left showing a paused session that
// nothing can resume.
TEST_F(ControlCommandTest, ALeaseFoundPassedEndsTheWholeSession) {
  ASSERT_EQ(send(key("KeyA", true)), "");
  sent();
  // A clock exactly equal to the lease end already counts as passed.
  fakes_.wall_clock.set_unix_milliseconds(LEASE_EXPIRY * 1000);
  EXPECT_EQ(send(pointer(0.5f, 0.5f, 0)),
            "Windows rejected the input event; input was paused and released.");
  EXPECT_FALSE(slot_);
  // The pointer move itself is never sent; the only record is the release of the held key.
  EXPECT_EQ(sent(), (Records{key_record('A', 0, os::KEY_FLAG_UP)})) << "only the release";
  EXPECT_EQ(desktop_.indicators.posted(), PostedMessages{CLOSED});
  // Once the slot is empty, every later message gets the no-session error.
  EXPECT_EQ(send(pointer(0.5f, 0.5f, 0)), "No locally approved session is active.");
}

// For a second after the local user's own input, remote pointer, wheel and
// keys are held back; the first local input lets go of what the remote side
// held, and nothing held back can leave a key or button down.
TEST_F(ControlCommandTest, LocalInputHoldsRemoteInputBackForASecond) {
  const char* const held_back = "Local input has priority; remote input was held back.";
  const auto local_input = [this] {
    // Stamps local input at the fake monotonic time, which is what starts the hold-back second.
    apply_indicator_event(slot_, IndicatorEvent::LocalInput, fakes_.monotonic_clock.time);
  };
  ASSERT_EQ(send(key("KeyA", true, 1)), "") << "Shift+A";
  ASSERT_EQ(send(pointer(0.5f, 0.5f, 1)), "");
  // Shift and A give two records, and the left press gives a move plus a down, four in all.
  EXPECT_EQ(sent().size(), 4u);
  local_input();
  EXPECT_EQ(sent().size(), 3u) << "Shift, A and the left button went up";

  // A second local input 400 ms later restarts the second but finds nothing left to release.
  fakes_.monotonic_clock.time += std::chrono::milliseconds(400);
  local_input();
  EXPECT_TRUE(sent().empty()) << "let go once, at the first local input";
  // This is 999 ms after the latest local input, although 1399 ms after the first, so the second
  // is measured from the latest local input.
  fakes_.monotonic_clock.time += std::chrono::milliseconds(999);
  for (const ControlMessage& message :
       {pointer(0.25f, 0.25f, 1), key("KeyA", true), key("KeyA", false),
        ControlMessage(ScrollControl{1, 0, 0, 3})}) {
    EXPECT_EQ(send(message), held_back);
  }
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(input_paused(*slot_)) << "holding back is not a pause";
  EXPECT_TRUE(desktop_.indicators.posted().empty()) << "the indicator does not change";
  // Pause and resume are not input, so they pass during the hold-back.
  EXPECT_EQ(send(PauseInputControl{1, 0, true}), "") << "pause still works";
  EXPECT_EQ(send(PauseInputControl{1, 0, false}), "");

  fakes_.monotonic_clock.time += std::chrono::milliseconds(1);
  // 1000 ms after the latest local input, the pointer passes; the held-back press was never
  // counted, so it goes out as a new down.
  EXPECT_EQ(send(pointer(0.25f, 0.25f, 1)), "");
  EXPECT_EQ(sent(), (Records{mouse_record(16392, 16399, 0, MOVE_ABSOLUTE),
                             mouse_record(0, 0, 0, os::MOUSE_FLAG_LEFT_DOWN)}))
      << "the press held back goes out afresh";
}

// Every event is applied at most once: the grant remembers the last 128
// event sequences and refuses anything older.
TEST_F(ControlCommandTest, TheReplayWindowRefusesRepeatsAndEventsTooOld) {
  // Applies a centered absolute pointer move to the primary display directly, without going
  // through control messages; it reports whether the envelope was accepted.
  const auto apply = [this](std::uint64_t sequence) {
    const input::InputEnvelope envelope{
        slot_->session_id, sequence, input::CONTROL_PERMISSION_EPOCH,
        input::PointerMove{"primary", input::PointerMode::Absolute, 0.5f, 0.5f}};
    return apply_input_envelope(*slot_, envelope, {NOW_S, {}}).ok();
  };
  // On this path sequence 0 is refused even as the first event.
  EXPECT_FALSE(apply(0));
  EXPECT_TRUE(apply(200));
  EXPECT_FALSE(apply(200)) << "a repeat";
  // 200 − 127 = 73 is still inside the window of 128.
  EXPECT_TRUE(apply(73)) << "127 below the highest";
  // 200 − 128 = 72 falls just outside the window.
  EXPECT_FALSE(apply(72)) << "128 below the highest";
  // 200 + 128 = 328 is accepted; a jump forward of any size is allowed, and it moves the window so
  // that 201 is now the oldest number allowed.
  EXPECT_TRUE(apply(328)) << "a gap of 128";
  EXPECT_TRUE(apply(201)) << "127 below the new highest, never seen";
}

}  // namespace
}  // namespace tandomar::native_host
