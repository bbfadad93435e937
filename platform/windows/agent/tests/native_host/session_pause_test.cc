/*
 * Drives pause, resume and stop of an active session from both sides. set_session_paused is the
 * browser-side command, and apply_indicator_event carries the local user's actions at the session
 * indicator. Each case builds a session on a fake desktop and presses a key, so a later release
 * shows up as new input records. It then sets the remote pause, the local hold or an ended gate
 * directly and applies one action. Finally it checks the error text, whether input ends up paused,
 * whether held input was let go, and what the indicator window was sent.
 */
#include "native_host/session/session_pause.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

#include "native_host/session/local_events.h"
#include "support/fake_desktop.h"
#include "support/host_fixtures.h"

namespace tandomar::native_host {
namespace {

using testing::FakeIndicatorWindows;
using testing::SESSION_INDICATOR;
using PostedMessages = std::vector<FakeIndicatorWindows::PostedMessage>;

// The key held down before each case; releasing it produces the input record a case may expect.
constexpr std::uint8_t USAGE_A = 0x04;

// Paused: by the remote side. Held: by the local user. Both: by each.
enum class Before { NoSession, Running, Paused, Held, Both, GateEnded };

// The only messages a case may expect the indicator to receive: shown paused, shown running, or
// closed.
const FakeIndicatorWindows::PostedMessage SHOWN_PAUSED{SESSION_INDICATOR,
                                                       os::WM_INDICATOR_SET_PAUSED, true};
const FakeIndicatorWindows::PostedMessage SHOWN_RUNNING{SESSION_INDICATOR,
                                                        os::WM_INDICATOR_SET_PAUSED, false};
const FakeIndicatorWindows::PostedMessage CLOSED{SESSION_INDICATOR, os::WM_INDICATOR_CLOSE, false};

// Every way a pause is asked to change, from the browser side and from the
// local user, against every state a session can be in. Whatever changes a
// pause also tells the indicator whether remote input is paused; pausing
// lets go of held input; only the local user lifts their own hold.
TEST(SessionPauseTest, PauseResumeAndStopFromEitherSide) {
  using Act = std::function<std::string(SessionSlot&)>;
  // Wraps the browser-side command. An empty id means the command names no session, and a failure
  // becomes its sentence.
  const auto command = [](std::optional<std::string_view> id, bool paused) -> Act {
    return [=](SessionSlot& slot) {
      const Result<void, CommandError> result = set_session_paused(slot, id, paused);
      return result ? std::string() : std::string(command_error_text(result.error()));
    };
  };
  // Wraps a local indicator event, which reports no error, so it always yields an empty string.
  const auto local = [](IndicatorEvent event) -> Act {
    return [=](SessionSlot& slot) {
      apply_indicator_event(slot, event, std::chrono::seconds(100));
      return std::string();
    };
  };
  const std::string_view id = testing::SESSION_ID;
  // The rows show that a remote resume cannot lift a local hold, and a local resume cannot lift a
  // remote pause. An ended gate refuses a remote resume yet still lets the local user stop. Local
  // input lets go of held input without pausing or telling the indicator.
  struct Case {
    const char* label;
    Before before;
    Act act;
    const char* error;
    std::optional<bool> paused_after;  // nullopt: no session left
    // True when the action sends input records beyond those made during setup, that is, when it
    // releases the held key.
    bool releases;
    PostedMessages posted;
  };
  // clang-format off
  const Case cases[] = {
      {"pause, no session", Before::NoSession, command(std::nullopt, true),
       "No locally approved session is active.", std::nullopt, false, {}},
      {"local pause, no session", Before::NoSession, local(IndicatorEvent::Pause), "", std::nullopt, false, {}},
      {"local stop, no session", Before::NoSession, local(IndicatorEvent::Stop), "", std::nullopt, false, {}},
      {"pause", Before::Running, command(std::nullopt, true), "", true, true, {SHOWN_PAUSED}},
      {"session-pause", Before::Running, command(id, true), "", true, true, {SHOWN_PAUSED}},
      {"resume while running", Before::Running, command(std::nullopt, false), "", false, false, {SHOWN_RUNNING}},
      {"session-pause for another session", Before::Running, command("other", true),
       "The pause request does not match the active session.", false, false, {}},
      {"local pause", Before::Running, local(IndicatorEvent::Pause), "", true, true, {SHOWN_PAUSED}},
      {"local stop", Before::Running, local(IndicatorEvent::Stop), "", std::nullopt, true, {CLOSED}},
      {"pause again", Before::Paused, command(id, true), "", true, true, {SHOWN_PAUSED}},
      {"resume", Before::Paused, command(id, false), "", false, false, {SHOWN_RUNNING}},
      {"local resume leaves the remote side's pause", Before::Paused, local(IndicatorEvent::Resume), "", true,
       false, {SHOWN_PAUSED}},
      {"resume, gate ended", Before::GateEnded, command(std::nullopt, false),
       "The local pause state could not be changed.", true, false, {}},
      {"local resume, gate ended", Before::GateEnded, local(IndicatorEvent::Resume), "", true, false, {}},
      {"local stop, gate ended", Before::GateEnded, local(IndicatorEvent::Stop), "", std::nullopt, true, {CLOSED}},
      {"resume while held", Before::Held, command(std::nullopt, false),
       "The local pause state could not be changed.", true, false, {}},
      {"session-resume while held", Before::Held, command(id, false),
       "The local pause state could not be changed.", true, false, {}},
      {"pause while held", Before::Held, command(id, true), "", true, true, {SHOWN_PAUSED}},
      {"local resume lifts the hold", Before::Held, local(IndicatorEvent::Resume), "", false, false, {SHOWN_RUNNING}},
      {"local stop while held", Before::Held, local(IndicatorEvent::Stop), "", std::nullopt, true, {CLOSED}},
      {"local resume while both pause", Before::Both, local(IndicatorEvent::Resume), "", true, false,
       {SHOWN_PAUSED}},
      {"remote resume leaves the hold", Before::Both, command(id, false),
       "The local pause state could not be changed.", true, false, {}},
      {"local input is no pause", Before::Running, local(IndicatorEvent::LocalInput), "", false, true, {}},
      {"local input, no session", Before::NoSession, local(IndicatorEvent::LocalInput), "", std::nullopt, false, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::FakeDesktop desktop;
    SessionSlot slot;
    if (c.before != Before::NoSession) {
      slot.emplace(testing::make_active_session(desktop, 1000));
      ASSERT_TRUE(slot->input_adapter.apply_input_event(input::Key{USAGE_A, 0, true}));
      // The starting state is set directly, not through the functions under test, so each case
      // starts from exactly one state.
      slot->gate.paused = c.before == Before::Paused || c.before == Before::Both;
      slot->local_hold = c.before == Before::Held || c.before == Before::Both;
      // The gate is ended after the key press, so the session still has pressed input to release.
      if (c.before == Before::GateEnded) end_gate(slot->gate, GateEndReason::Expired);
    }
    // The setup key press is already recorded, so only records after this count as a release.
    const std::size_t sent_before = desktop.input.records.size();

    EXPECT_EQ(c.act(slot), c.error);
    // input_paused is true under either the remote pause or the local hold, as the Held rows show.
    // An empty slot means the session was stopped.
    EXPECT_EQ(slot ? std::optional(input_paused(*slot)) : std::nullopt, c.paused_after);
    EXPECT_EQ(desktop.input.records.size() > sent_before, c.releases);
    EXPECT_EQ(desktop.indicators.posted(), c.posted);
  }
}

TEST(SessionPauseTest, AnInputFailurePausesReleasesAndTellsTheIndicator) {
  // Runs with a live gate and with one already ended, since an input failure must pause and
  // release either way.
  for (const bool gate_ended : {false, true}) {
    SCOPED_TRACE(gate_ended ? "gate ended" : "active");
    testing::FakeDesktop desktop;
    ActiveSession session = testing::make_active_session(desktop, 1000);
    ASSERT_TRUE(session.input_adapter.apply_input_event(input::PointerButton{1, true}));
    if (gate_ended) end_gate(session.gate, GateEndReason::Expired);

    pause_after_input_failure(session);
    EXPECT_TRUE(session.gate.paused);
    // The pause is set without changing the gate's state, so an ended gate stays ended.
    EXPECT_EQ(session.gate.state, gate_ended ? GateState::Ended : GateState::Active);
    EXPECT_EQ(desktop.input.records.size(), 2u) << "the button went up";
    // The indicator is told the session is paused even when the gate has ended.
    EXPECT_EQ(desktop.indicators.posted(), PostedMessages{SHOWN_PAUSED});
  }
}

}  // namespace
}  // namespace tandomar::native_host
