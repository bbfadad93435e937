// Every sequence of up to MAX_DEPTH steps that the remote side, the local
// user, Windows and the clock can take, run against the real session code
// with doubles, checking after each step the promises the consent box makes
// to the person at the keyboard. Sequences that reach a state already seen
// are not taken further, and sequences grow one step at a time, so the
// first broken promise found is shown with a shortest sequence that breaks
// it.
//
// The main loop is played as it runs: what the local user does is applied
// before the next remote message, and each turn checks the lease and the
// indicator's presence. That the real loop applies them first is shown by
// the host's own tests.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/time_units.h"
#include "native_host/command_dispatch.h"
#include "native_host/session/local_events.h"
#include "native_host/wall_clock.h"
#include "support/fake_desktop.h"
#include "support/fake_process_services.h"
#include "support/held_input.h"
#include "support/host_fixtures.h"
#include "support/input_ledger.h"
#include "support/ticket_fixtures.h"

namespace tandomar::native_host {
namespace {

using namespace native_protocol;
using testing::InputLedger;
using testing::Item;

constexpr int MAX_DEPTH = 7;
const std::string AGENT_CHALLENGE(32, 'c');
constexpr char HOLD_REFUSED[] = "The local pause state could not be changed.";

// The first starts the session; the other two refresh it in turn.
const SessionStartCommand& request(int index) {
  static const SessionStartCommand requests[] = {testing::keyboard_session_start(0xB0),
                                                 testing::keyboard_session_start(0xB1),
                                                 testing::keyboard_session_start(0xB2)};
  return requests[index];
}

// Indicator windows that live without a thread of their own: the report is
// given at once, and the window keeps what it was last told. The local
// user's clicks are played by the scene, which also turns the button as
// the real window does.
class StillIndicatorWindows final : public os::IndicatorWindows {
 public:
  struct Window {
    bool status_paused = false;  // the status line
    bool button_holds = false;   // the button: "Resume input" when set
    bool closed = false;
    bool hidden = false;
  };

  void run_indicator(InfoText, std::uint64_t, EventSink, ReadinessReport report) override {
    const auto handle = static_cast<os::WindowHandle>(windows.size() + 1);
    windows.emplace_back();
    report(handle);
  }
  void post_set_paused(os::WindowHandle handle, bool paused) override {
    at(handle).status_paused = paused;
  }
  void post_set_expiry(os::WindowHandle, std::uint64_t) override {}
  void post_close(os::WindowHandle handle) override { at(handle).closed = true; }
  bool is_shown(os::WindowHandle handle) override {
    return !at(handle).closed && !at(handle).hidden;
  }

  Window& at(os::WindowHandle handle) { return windows[static_cast<std::size_t>(handle) - 1]; }
  Window* latest() { return windows.empty() ? nullptr : &windows.back(); }

  std::vector<Window> windows;
};

// A wall clock that can pass the lease between two readings: between the
// dispatcher's and the control message's own.
class TurningWallClock final : public os::WallClock {
 public:
  void set(std::uint64_t unix_ms) { file_time_ = file_time_of(unix_ms); }
  // The next `readings` are as now; every one after them, `unix_ms`.
  void turn_after(int readings, std::uint64_t unix_ms) {
    readings_left_ = readings;
    later_ = file_time_of(unix_ms);
  }
  std::int64_t now_file_time() override {
    if (later_ && readings_left_-- == 0) file_time_ = *std::exchange(later_, std::nullopt);
    return file_time_;
  }

 private:
  static std::int64_t file_time_of(std::uint64_t unix_ms) {
    testing::FakeWallClock clock;
    clock.set_unix_milliseconds(unix_ms);
    return clock.file_time;
  }
  std::int64_t file_time_ = 0;
  int readings_left_ = 0;
  std::optional<std::int64_t> later_;
};

enum class Step {
  StartYes,
  StartNo,
  Refresh,
  LocalPause,
  LocalResume,
  LocalStop,
  WindowClosedByAnotherProgram,
  LocalInput,
  ASecondPasses,
  PauseCommand,
  ResumeCommand,
  SessionResumeCommand,
  PauseInputControl,
  ResumeInputControl,
  PointerClick,
  KeyDown,
  KeyUp,
  ReleaseAll,
  StopCommand,
  StopControl,
  WindowsRefusesTheNextSend,
  LeasePasses,
  LeasePassesDuringAControlMessage,
  EndOfInput,
};
constexpr int STEP_KINDS = static_cast<int>(Step::EndOfInput) + 1;

const char* step_name(Step step) {
  static const char* const NAMES[STEP_KINDS] = {
      "session-start, the local user says Yes",
      "session-start, the local user says No",
      "refresh",
      "local Pause",
      "local Resume",
      "local Stop",
      "another program closes the indicator",
      "local input",
      "a second passes",
      "pause",
      "pause false",
      "session-pause false",
      "control pause-input true",
      "control pause-input false",
      "control pointer, button toggled",
      "control key down",
      "control key up",
      "control release-all",
      "stop",
      "control stop",
      "Windows refuses the next send",
      "the lease passes",
      "the lease passes as a control pointer is handled",
      "end of input",
  };
  return NAMES[static_cast<int>(step)];
}

// The test's own word for "remote input is paused", for either reason, so
// that it does not take the host's.
bool paused_for_any_reason(const ActiveSession& session) {
  return session.gate.paused || session.local_hold;
}

bool is_press(const testing::InjectedRecord& record) {
  if (const auto* key = std::get_if<os::KeyboardRecord>(&record)) return (key->flags & 0x2) == 0;
  constexpr std::uint32_t BUTTON_UPS = 0x0004 | 0x0010 | 0x0040 | 0x0100;
  return (std::get<os::MouseRecord>(record).flags & ~BUTTON_UPS) != 0;
}

// One host, its session and its desktop, built anew for every sequence.
class Scene {
 public:
  Scene()
      : state_{std::nullopt,
               testing::valid_host_config(),
               validate_host_config(testing::valid_host_config()).value(),
               std::string(testing::CALLER_ORIGIN),
               {}},
        ledger_(input_) {
    clock_.set(testing::TICKET_NOW_MS);
    testing::show_front_desk_monitor(displays_);
  }
  ~Scene() { fakes_.threads.join_all(); }

  // Runs one step and checks every promise; the first broken one, or "".
  std::string run(Step step) {
    if (ended_) return "";
    const Before before = look();
    const std::size_t first_record = input_.records.size();
    const std::string answer = perform(step);
    main_loop_turn();
    ledger_.fold_new_records(step_number_);
    std::string broken = check(step, before, first_record, answer);
    ++step_number_;
    return broken;
  }

  // What identifies the state for the promises: sequences that reach the
  // same one go on alike.
  std::string signature() {
    std::ostringstream out;
    out << ended_ << started_ << next_refresh_ << key_down_ << static_cast<int>(buttons_)
        << refusals_pending() << '|';
    for (const Item& item : ledger_.windows_holds()) out << testing::item_text(item) << ',';
    if (const auto* window = indicators_.latest()) {
      out << '|' << window->status_paused << window->button_holds << window->closed;
    }
    if (!state_.session) return out.str();
    const ActiveSession& session = *state_.session;
    out << '|' << static_cast<int>(session.gate.state) << session.gate.paused << session.local_hold
        << session.local_input.holds_remote_input(fakes_.monotonic_clock.time)
        << static_cast<int>(session.control_state.last_pointer_buttons) << '|';
    for (const Item& item : testing::adapter_holds(session.input_adapter)) {
      out << testing::item_text(item) << ',';
    }
    return out.str();
  }

 private:
  struct Before {
    bool session = false;
    bool paused = false;
    bool held_back = false;
    bool local_hold = false;
  };

  Before look() const {
    if (!state_.session) return {};
    const ActiveSession& session = *state_.session;
    return {true, paused_for_any_reason(session),
            session.local_input.holds_remote_input(fakes_.monotonic_clock.time),
            session.local_hold};
  }

  std::string perform(Step step) {
    switch (step) {
      case Step::StartYes:
      case Step::StartNo:
        consent_.answers = {step == Step::StartYes ? testing::ANSWER_YES : testing::ANSWER_NO};
        return command(request(0));
      case Step::Refresh:
        next_refresh_ = next_refresh_ == 1 ? 2 : 1;
        return command(request(next_refresh_));
      case Step::LocalPause:
      case Step::LocalResume:
        click_pause_button(step == Step::LocalPause);
        return "";
      case Step::LocalStop:
        // The button, the window's close box and the emergency shortcut all
        // destroy the window as they tell the host.
        if (auto* window = indicators_.latest()) window->closed = true;
        local(IndicatorEvent::Stop);
        return "";
      case Step::WindowClosedByAnotherProgram:
        if (auto* window = indicators_.latest()) window->closed = true;
        return "";
      case Step::LocalInput:
        local(IndicatorEvent::LocalInput);
        return "";
      case Step::ASecondPasses:
        fakes_.monotonic_clock.time += LOCAL_INPUT_PRIORITY;
        return "";
      case Step::PauseCommand:
        return command(PauseCommand{true});
      case Step::ResumeCommand:
        return command(PauseCommand{false});
      case Step::SessionResumeCommand:
        return command(SessionPauseCommand{std::string(testing::SESSION_ID), false});
      case Step::PauseInputControl:
      case Step::ResumeInputControl:
        return control(PauseInputControl{1, 0, step == Step::PauseInputControl});
      case Step::PointerClick:
        buttons_ ^= 1;
        return control(PointerControl{1, 0, 0.5f, 0.5f, buttons_});
      case Step::KeyDown:
      case Step::KeyUp:
        key_down_ = step == Step::KeyDown;
        return control(KeyTransitionControl{1, 0, "KeyA", key_down_, 1});
      case Step::ReleaseAll:
        return control(ReleaseAllControl{1, 0});
      case Step::StopCommand:
        return command(StopCommand{});
      case Step::StopControl:
        return control(StopControl{1, 0});
      case Step::WindowsRefusesTheNextSend:
        input_.failing_sends.insert(input_.records.size() + refusals_pending());
        return "";
      case Step::LeasePasses:
        if (state_.session && state_.session->gate.grant) {
          clock_.set(state_.session->gate.grant->lease_expiry * 1000);
          lease_passed_ = true;
        }
        return "";
      case Step::LeasePassesDuringAControlMessage:
        if (state_.session && state_.session->gate.grant) {
          // The main loop's turn and the dispatcher read the clock first.
          clock_.turn_after(2, state_.session->gate.grant->lease_expiry * 1000);
          lease_passed_ = true;
        }
        return control(PointerControl{1, 0, 0.25f, 0.25f, buttons_});
      case Step::EndOfInput:
        end_session(state_.session);  // what the main loop does on its way out
        ended_ = true;
        return "";
    }
    return "";
  }

  // The real window turns its button at the click, then tells the host.
  void click_pause_button(bool pause) {
    StillIndicatorWindows::Window* window = indicators_.latest();
    if (window == nullptr || window->closed) return;
    window->button_holds = pause;
    local(pause ? IndicatorEvent::Pause : IndicatorEvent::Resume);
  }

  void local(IndicatorEvent event) {
    apply_indicator_event(state_.session, event, fakes_.monotonic_clock.time);
  }

  // The main loop's turn between messages: the lease, then the indicator.
  void main_loop_turn() {
    check_lease(state_.session, whole_seconds(read_wall_clock(clock_).value()));
    end_session_without_indicator(state_.session);
  }

  std::string control(ControlMessage message) {
    std::visit([this](auto& m) { m.seq = next_seq_++; }, message);
    return command(ControlCommand{std::string(testing::SESSION_ID), std::move(message)});
  }

  std::string command(NativeCommand body) {
    main_loop_turn();
    char request_id[33];
    std::snprintf(request_id, sizeof request_id, "%032x", next_request_++);
    os::ProcessServices fakes = fakes_.services();
    os::ProcessServices process{
        clock_,      fakes.monotonic_clock, fakes.random,          fakes.environment,
        fakes.files, fakes.standard_input,  fakes.standard_output, fakes.threads};
    os::DesktopServices desktop{displays_, consent_, indicators_, input_};
    const bool had_session = state_.session.has_value();
    const NativeResponse response =
        answer_command(CommandMessage{1, request_id, AGENT_CHALLENGE, std::move(body)}, state_,
                       {process, desktop, events_.first});
    if (!had_session && state_.session) {
      started_ = true;
      started_at_step_ = step_number_;
      leftovers_ = ledger_.windows_holds();
    }
    const auto* error = std::get_if<std::string>(&response.outcome);
    return error ? *error : "";
  }

  std::size_t refusals_pending() const {
    std::size_t pending = 0;
    for (const std::size_t send : input_.failing_sends) pending += send >= input_.records.size();
    return pending;
  }

  std::string check(Step step, const Before& before, std::size_t first_record,
                    const std::string& answer) {
    const bool remote_input = step == Step::PointerClick || step == Step::KeyDown ||
                              step == Step::KeyUp || step == Step::LeasePassesDuringAControlMessage;
    for (std::size_t i = first_record; i < input_.records.size(); ++i) {
      if (!is_press(input_.records[i])) continue;
      if (!remote_input) return "something was pressed outside remote input";
      if (!before.session) return "input was injected without a session the local user allowed";
      if (before.paused) return "input was injected while paused";
      if (before.held_back) return "input was injected within the local user's second";
    }
    if (before.local_hold && state_.session && !state_.session->local_hold &&
        step != Step::LocalResume) {
      return "the local user's hold was lifted by something else: " + answer;
    }
    if (before.local_hold && state_.session &&
        (step == Step::ResumeCommand || step == Step::SessionResumeCommand ||
         step == Step::ResumeInputControl) &&
        answer != HOLD_REFUSED) {
      return "a remote resume under the local hold was answered: " + answer;
    }
    if (lease_passed_) {
      if (state_.session) return "a session outlives its lease";
      clock_.set(testing::TICKET_NOW_MS);  // so that later sessions may start
      lease_passed_ = false;
    }
    if (state_.session) return check_indicator(*state_.session);
    return check_ended(before);
  }

  std::string check_indicator(const ActiveSession& session) {
    const StillIndicatorWindows::Window* window = indicators_.latest();
    if (window == nullptr || window->closed || window->hidden) {
      return "a session runs without its indicator";
    }
    if (window->status_paused != paused_for_any_reason(session)) {
      return "the status line says paused " + std::to_string(window->status_paused) +
             " while remote input is paused " + std::to_string(paused_for_any_reason(session));
    }
    if (window->button_holds != session.local_hold) {
      return "the button and the local hold disagree";
    }
    return "";
  }

  // No session: no indicator, and nothing down that Windows would have let
  // go. A key whose every release Windows refused as its session ended
  // stays down, and later sessions do not know of it: such a leftover is
  // not held against them unless they press it again.
  std::string check_ended(const Before& before) {
    if (const auto* window = indicators_.latest(); window != nullptr && !window->closed) {
      return "an indicator stays up without a session";
    }
    if (!before.session) return "";
    for (const Item& item : ledger_.windows_holds()) {
      const InputLedger::LastSend last = ledger_.last(item);
      if (leftovers_.contains(item) && last.step < started_at_step_) continue;
      if (last.down || last.accepted || last.step != step_number_) {
        return testing::item_text(item) + " stays down after the session";
      }
    }
    return "";
  }

  testing::FakeProcessServices fakes_;
  TurningWallClock clock_;
  testing::FakeDisplayApi displays_;
  testing::ScriptedConsentDialog consent_;
  StillIndicatorWindows indicators_;
  testing::RecordingInputInjection input_;
  std::pair<Sender<IndicatorEvent>, Receiver<IndicatorEvent>> events_ =
      make_channel<IndicatorEvent>();
  HostState state_;
  InputLedger ledger_;
  std::uint32_t next_seq_ = 1;
  unsigned next_request_ = 1;
  int next_refresh_ = 2;
  std::uint8_t buttons_ = 0;
  bool key_down_ = false;
  bool started_ = false;
  bool lease_passed_ = false;
  bool ended_ = false;
  int step_number_ = 0;
  int started_at_step_ = 0;
  std::set<Item> leftovers_;
};

std::string describe(const std::vector<Step>& steps) {
  std::string text;
  for (const Step step : steps) text += std::string("\n  ") + step_name(step);
  return text;
}

TEST(LocalControlExplorationTest, EverySequenceKeepsTheLocalUserInCharge) {
  std::vector<std::vector<Step>> frontier = {{}};
  std::set<std::string> seen;
  std::size_t sequences = 0;
  for (int depth = 1; depth <= MAX_DEPTH && !frontier.empty(); ++depth) {
    std::vector<std::vector<Step>> next;
    for (const std::vector<Step>& prefix : frontier) {
      for (int kind = 0; kind < STEP_KINDS; ++kind) {
        std::vector<Step> steps = prefix;
        steps.push_back(static_cast<Step>(kind));
        Scene scene;
        std::string broken;
        for (const Step step : steps) {
          if (!(broken = scene.run(step)).empty()) break;
        }
        ++sequences;
        ASSERT_EQ(broken, "") << "after:" << describe(steps);
        if (seen.insert(scene.signature()).second) next.push_back(std::move(steps));
      }
    }
    frontier = std::move(next);
  }
  std::printf("explored %zu sequences of up to %d steps, %zu distinct states\n", sequences,
              MAX_DEPTH, seen.size());
}

}  // namespace
}  // namespace tandomar::native_host
