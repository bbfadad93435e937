// Random sessions against the recording input layer. Whatever the remote
// side, the local user and Windows do, in any order, the host must never
// leave a key or button down that Windows would have let go.
//
// Each sequence is made from its seed alone. A failure names its seed;
// TANDOMAR_HELD_INPUT_SEED=N runs that one sequence again.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "native_host/command_dispatch.h"
#include "native_host/session/local_events.h"
#include "support/fake_desktop.h"
#include "support/fake_process_services.h"
#include "support/held_input.h"
#include "support/host_fixtures.h"
#include "support/input_ledger.h"
#include "support/ticket_fixtures.h"

namespace tandomar::native_host {
namespace {

using namespace native_protocol;
using testing::adapter_holds;
using testing::HeldInput;
using testing::InputLedger;
using testing::Item;
using testing::item_text;

constexpr std::uint64_t DEFAULT_SEQUENCES = 2000;
constexpr int MAX_STEPS = 60;
constexpr char SEED_VARIABLE[] = "TANDOMAR_HELD_INPUT_SEED";
const std::string AGENT_CHALLENGE(32, 'c');

// The first starts the session; the others refresh it.
const std::vector<SessionStartCommand>& session_requests() {
  static const std::vector<SessionStartCommand> requests = {testing::keyboard_session_start(0xA0),
                                                            testing::keyboard_session_start(0xA1),
                                                            testing::keyboard_session_start(0xA2)};
  return requests;
}

std::string event_name(IndicatorEvent event) {
  switch (event) {
    case IndicatorEvent::Resume:
      return "Resume";
    case IndicatorEvent::Pause:
      return "Pause";
    case IndicatorEvent::Stop:
      return "Stop";
    case IndicatorEvent::LocalInput:
      return "LocalInput";
  }
  return "?";
}

// One host on a desktop of doubles, driven the way its main loop drives
// it: commands through answer_command, the local user's actions through
// the indicator channel and apply_indicator_event, and end_session when
// the input ends.
class Scene {
 public:
  explicit Scene(std::uint64_t seed)
      : random_(seed),
        state_{std::nullopt,
               testing::valid_host_config(),
               validate_host_config(testing::valid_host_config()).value(),
               std::string(testing::CALLER_ORIGIN),
               {}},
        ledger_(desktop_.input) {
    fakes_.wall_clock.set_unix_milliseconds(testing::TICKET_NOW_MS);
  }

  // Indicator threads use the desktop until their windows close.
  ~Scene() {
    state_.session.reset();
    desktop_.indicators.close_all();
    fakes_.threads.join_all();
  }

  // Runs random steps, then the end of input; the first broken rule, or "".
  std::string run() {
    const int steps = static_cast<int>(pick(MAX_STEPS)) + 1;
    for (int i = 0; i < steps && violation_.empty(); ++i) {
      if (!pending_local_.empty() && pick(4) != 0) apply_local_events();
      if (pick(4) == 0) refuse_some_sends();
      random_step();
    }
    if (violation_.empty()) end_of_input();
    return violation_;
  }

  const std::string& log() const { return log_; }
  int refused_key_ups() const { return refused_key_ups_; }
  int refused_button_ups() const { return refused_button_ups_; }

 private:
  std::uint64_t pick(std::uint64_t n) { return random_() % n; }
  bool coin() { return pick(2) == 0; }

  // Input comes most often and stops least, so that a session lives long
  // enough to hold several keys and buttons at once.
  void random_step() {
    struct Step {
      int weight;
      void (Scene::*run)();
    };
    static constexpr Step WITH_SESSION[] = {
        {6, &Scene::key},           {6, &Scene::pointer},      {1, &Scene::scroll},
        {2, &Scene::release_all},   {2, &Scene::pause_input},  {1, &Scene::pause},
        {1, &Scene::session_pause}, {2, &Scene::local_pause},  {1, &Scene::start_or_refresh},
        {1, &Scene::stop},          {1, &Scene::session_stop}, {1, &Scene::stop_control},
        {1, &Scene::local_stop},    {1, &Scene::lease_passes}, {1, &Scene::local_input},
    };
    static constexpr Step WITHOUT_SESSION[] = {
        {3, &Scene::start_or_refresh}, {1, &Scene::key},  {1, &Scene::pointer},
        {1, &Scene::release_all},      {1, &Scene::stop}, {1, &Scene::session_pause},
    };
    const std::span<const Step> steps = state_.session ? std::span<const Step>(WITH_SESSION)
                                                       : std::span<const Step>(WITHOUT_SESSION);
    int total = 0;
    for (const Step& step : steps) total += step.weight;
    auto chosen = static_cast<int>(pick(static_cast<std::uint64_t>(total)));
    for (const Step& step : steps) {
      if (chosen < step.weight) return (this->*step.run)();
      chosen -= step.weight;
    }
  }

  void stop() { command("stop", StopCommand{}); }
  void session_stop() {
    command("session-stop", SessionStopCommand{std::string(testing::SESSION_ID)});
  }
  void stop_control() { control("stop", StopControl{1, 0}); }
  void release_all() { control("release-all", ReleaseAllControl{1, 0}, true); }
  void scroll() {
    control("scroll", ScrollControl{1, 0, static_cast<std::int32_t>(pick(3)) - 1, 1});
  }

  void pause() {
    const bool paused = coin();
    command(paused ? "pause" : "resume", PauseCommand{paused}, paused);
  }

  void session_pause() {
    const bool paused = coin();
    command(paused ? "session-pause" : "session-resume",
            SessionPauseCommand{std::string(testing::SESSION_ID), paused}, paused);
  }

  void pause_input() {
    const bool paused = coin();
    control(paused ? "pause-input" : "resume-input", PauseInputControl{1, 0, paused}, paused);
  }

  void local_pause() {
    local_user(coin() ? os::IndicatorEvent::Pause : os::IndicatorEvent::Resume);
  }
  // The Stop button, closing the window and the emergency shortcut alike:
  // all reach the host as the same event.
  void local_stop() { local_user(os::IndicatorEvent::Stop); }
  // The local user's own keyboard or mouse, now and then a second apart.
  void local_input() {
    if (coin()) fakes_.monotonic_clock.time += LOCAL_INPUT_PRIORITY;
    local_user(os::IndicatorEvent::LocalInput);
  }

  // The next one or two sends, from up to three sends ahead, inject nothing.
  void refuse_some_sends() {
    const std::size_t next = desktop_.input.records.size();
    const std::uint64_t count = pick(2) + 1;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::size_t send = next + pick(4);
      desktop_.input.failing_sends.insert(send);
      log_ += "  send #" + std::to_string(send) + " will be refused\n";
    }
  }

  void start_or_refresh() {
    desktop_.consent.answers = {testing::ANSWER_YES};
    const std::size_t ticket = pick(session_requests().size());
    command("session-start #" + std::to_string(ticket), session_requests()[ticket]);
  }

  void key() {
    static const char* const CODES[] = {"KeyA",     "Enter",        "ArrowLeft", "ShiftLeft",
                                        "AltRight", "ControlRight", "MetaLeft"};
    const bool down = coin();
    const auto modifiers = static_cast<std::uint8_t>(coin() ? 0 : pick(16));
    const std::string code = CODES[pick(std::size(CODES))];
    control(code + (down ? " down" : " up") + " modifiers " + std::to_string(modifiers),
            KeyTransitionControl{1, 0, code, down, modifiers});
  }

  void pointer() {
    // Mostly one button changes, as a hand would do it.
    buttons_ = static_cast<std::uint8_t>(pick(4) == 0 ? pick(32) : buttons_ ^ (1u << pick(5)));
    const float x = static_cast<float>(pick(5)) / 4.0f;
    control("pointer buttons " + std::to_string(buttons_),
            PointerControl{1, 0, x, 1.0f - x, buttons_});
  }

  void control(const std::string& label, ControlMessage message, bool lets_go = false) {
    std::visit([this](auto& m) { m.seq = next_seq_++; }, message);
    // Far below the rate limit: the limit is not what is tested here.
    fakes_.monotonic_clock.time += std::chrono::milliseconds(50);
    command("control " + label,
            ControlCommand{std::string(testing::SESSION_ID), std::move(message)}, lets_go);
  }

  // One command and its answer. When it succeeds, a command that `lets_go`
  // (pausing, release-all) must have let go of everything; so must every
  // command that failed on input.
  void command(const std::string& label, NativeCommand body, bool lets_go = false) {
    char request_id[33];
    std::snprintf(request_id, sizeof request_id, "%032x", next_request_++);
    os::ProcessServices process = fakes_.services();
    os::DesktopServices desktop = desktop_.services();
    const NativeResponse response =
        answer_command(CommandMessage{1, request_id, AGENT_CHALLENGE, std::move(body)}, state_,
                       {process, desktop, events_.first});
    const auto* error = std::get_if<std::string>(&response.outcome);
    finish_step(
        label + " -> " + (error ? *error : "ok"),
        error ? *error == command_error_text(CommandError::InputRejectedAndPaused) : lets_go);
  }

  // The local user clicks in the indicator of the running session. The
  // event reaches the main loop at one of its next turns, which may come
  // after other messages, even after the session it was meant for.
  void local_user(os::IndicatorEvent action) {
    const std::vector<os::WindowHandle> windows = desktop_.indicators.opened();
    if (!state_.session || windows.empty() || closed_by_user_.contains(windows.back())) return;
    const os::WindowHandle window = windows.back();
    desktop_.indicators.play(window, action);
    const std::optional<IndicatorEvent> event =
        events_.second.receive_for(std::chrono::seconds(30)).second;
    if (!event) {
      violation_ = "the indicator did not report the local user's action";
      return;
    }
    if (*event == IndicatorEvent::Stop) {
      closed_by_user_.insert(window);
      desktop_.indicators.wait_until_closed(window);
    }
    pending_local_.push_back(*event);
    log_ += "  local user: " + event_name(*event) + "\n";
  }

  // The main loop's turn: every queued local event, in order.
  void apply_local_events() {
    while (!pending_local_.empty() && violation_.empty()) {
      const IndicatorEvent event = pending_local_.front();
      pending_local_.pop_front();
      const std::chrono::nanoseconds now = fakes_.monotonic_clock.time;
      const bool was_active = state_.session && state_.session->gate.state == GateState::Active;
      const bool quiet = state_.session && !state_.session->local_input.holds_remote_input(now);
      apply_indicator_event(state_.session, event, now);
      const bool lets_go = (event == IndicatorEvent::Pause && was_active) ||
                           (event == IndicatorEvent::LocalInput && quiet);
      finish_step("main loop applies local " + event_name(event), lets_go);
    }
  }

  void lease_passes() {
    fakes_.wall_clock.set_unix_milliseconds(state_.session->gate.grant->lease_expiry * 1000);
    command("status after the lease", StatusCommand{});
    fakes_.wall_clock.set_unix_milliseconds(testing::TICKET_NOW_MS);
  }

  void end_of_input() {
    if (!pending_local_.empty() && coin()) apply_local_events();
    end_session(state_.session);  // what the main loop does on its way out
    finish_step("end of input", false);
  }

  // Folds the step's records and checks what the host holds against what
  // Windows holds.
  void finish_step(const std::string& label, bool release_expected) {
    const int step = step_++;
    ledger_.fold_new_records(step);
    log_ += "  " + std::to_string(step) + ": " + label + "\n";
    const bool ended = had_session_ && !state_.session;
    if (!had_session_ && state_.session) leftovers_ = ledger_.windows_holds();
    had_session_ = state_.session.has_value();
    const std::set<Item> windows = held_for_this_session();
    if (state_.session) check_host_knows(windows, adapter_holds(state_.session->input_adapter));
    if (release_expected || ended) check_all_released(windows, step);
    count_refused_ups();
  }

  // A key whose every release Windows refused while its session ended stays
  // down, and the sessions after it do not know of it. Such a leftover is
  // left out of the checks until Windows lets it go or a session presses it
  // again and so takes it over.
  std::set<Item> held_for_this_session() {
    std::set<Item> windows = ledger_.windows_holds();
    const std::set<Item> host =
        state_.session ? adapter_holds(state_.session->input_adapter) : std::set<Item>{};
    std::erase_if(leftovers_,
                  [&](const Item& item) { return !windows.contains(item) || host.contains(item); });
    std::erase_if(windows, [&](const Item& item) { return leftovers_.contains(item); });
    return windows;
  }

  // The host holds down all that Windows holds, and more only where
  // Windows refused the last record.
  void check_host_knows(const std::set<Item>& windows, const std::set<Item>& host) {
    for (const Item& item : windows) {
      if (!host.contains(item)) {
        violation_ += "Windows holds " + item_text(item) + " but the host forgot it. ";
      }
    }
    for (const Item& item : host) {
      if (!windows.contains(item) && ledger_.last(item).accepted) {
        violation_ += "the host holds " + item_text(item) + " that Windows let go. ";
      }
    }
  }

  // Whatever Windows still holds had its up sent in this very step, and
  // refused.
  void check_all_released(const std::set<Item>& windows, int step) {
    for (const Item& item : windows) {
      const InputLedger::LastSend last = ledger_.last(item);
      if (last.down || last.accepted || last.step != step) {
        violation_ += item_text(item) + " stays down without a refused release in this step. ";
      }
    }
  }

  void count_refused_ups() {
    for (std::size_t i = counted_; i < desktop_.input.records.size(); ++i) {
      if (!desktop_.input.failing_sends.contains(i)) continue;
      std::visit(
          [&](const auto& record) {
            for (const HeldInput::Transition& transition : HeldInput::transitions(record)) {
              if (!transition.down) ++(transition.is_key ? refused_key_ups_ : refused_button_ups_);
            }
          },
          desktop_.input.records[i]);
    }
    counted_ = desktop_.input.records.size();
  }

  std::mt19937_64 random_;
  testing::FakeProcessServices fakes_;
  testing::FakeDesktop desktop_;
  std::pair<Sender<IndicatorEvent>, Receiver<IndicatorEvent>> events_ =
      make_channel<IndicatorEvent>();
  HostState state_;
  InputLedger ledger_;
  std::deque<IndicatorEvent> pending_local_;
  std::set<os::WindowHandle> closed_by_user_;
  std::uint32_t next_seq_ = 1;
  unsigned next_request_ = 1;
  std::uint8_t buttons_ = 0;
  int step_ = 0;
  bool had_session_ = false;
  std::set<Item> leftovers_;
  std::size_t counted_ = 0;
  int refused_key_ups_ = 0;
  int refused_button_ups_ = 0;
  std::string violation_;
  std::string log_;
};

TEST(HeldInputPropertyTest, NoInputStaysDownThatWindowsWouldLetGo) {
  std::uint64_t first = 1;
  std::uint64_t count = DEFAULT_SEQUENCES;
  if (const char* seed = std::getenv(SEED_VARIABLE)) {
    first = std::strtoull(seed, nullptr, 10);
    count = 1;
  }
  int refused_key_ups = 0;
  int refused_button_ups = 0;
  for (std::uint64_t seed = first; seed < first + count; ++seed) {
    Scene scene(seed);
    const std::string violation = scene.run();
    ASSERT_EQ(violation, "") << "seed " << seed << " (replay: " << SEED_VARIABLE << "=" << seed
                             << ")\n"
                             << scene.log();
    refused_key_ups += scene.refused_key_ups();
    refused_button_ups += scene.refused_button_ups();
  }
  if (count > 1) {
    // Otherwise the sequences never reached the cases that matter most.
    EXPECT_GT(refused_key_ups, 0);
    EXPECT_GT(refused_button_ups, 0);
  }
}

}  // namespace
}  // namespace tandomar::native_host
