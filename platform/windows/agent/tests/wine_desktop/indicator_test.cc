// The session indicator under Wine, with xdotool as the local user: the
// window's texts and layout, its buttons, its caption's close, the
// emergency shortcut, the private messages, every other way the window can
// go, the local user's input as the hooks report it, and a start while
// another program holds the shortcut.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "os/indicator_window.h"
#include "wine_desktop/wine_program.h"

namespace tandomar::wine_desktop {
namespace {

using namespace std::chrono_literals;
using os::LOCAL_INPUT_REPORT_INTERVAL;

// A safety limit only: Wine is slow, above all on its first window.
constexpr auto LINE_LIMIT = 60s;

constexpr char TITLE[] = "Tandomar Dedarud \xE2\x80\x94 ACTIVE REMOTE SESSION";
constexpr char SHORTCUT_TAKEN[] =
    "The visible session indicator or emergency shortcut could not start.";

struct ShownTexts {
  std::string button;
  std::string status;
  bool operator==(const ShownTexts&) const = default;
};
const ShownTexts RUNNING{"Pause input", "Remote input enabled"};
const ShownTexts PAUSED{"Resume input", "Remote input PAUSED"};
// Remote input paused with no hold of the local user's: for another reason,
// or after the local user lifted theirs and before the main thread agrees.
const ShownTexts HOLD_LIFTED{"Pause input", "Remote input PAUSED"};

// The indicator probe: one process, any number of indicators one after the
// other. Event lines come before the answer to any later command. Every
// pointer move and key of the local user is a LocalInput event as well:
// those are counted apart from the others.
class IndicatorProbe {
 public:
  IndicatorProbe() : process_(start_wine_program("indicator_probe", {})) {}
  ~IndicatorProbe() {
    if (!process_) return;
    process_->send_bytes("exit\n");
    process_->close_input();
    process_->wait_for_exit(LINE_LIMIT);
  }

  bool started() const { return process_ != nullptr; }

  // The next line that is not an event.
  std::string ask(const std::string& command) {
    process_->send_bytes(command + "\n");
    return answer();
  }
  void tell(const std::string& command) { process_->send_bytes(command + "\n"); }

  std::string answer() {
    for (;;) {
      const std::optional<std::string> line = process_->receive_line(LINE_LIMIT);
      if (!line) return "(no answer; standard error: " + process_->error_output() + ")";
      if (!line->starts_with("event ")) return *line;
      take_event(line->substr(6));
    }
  }

  // Waits for the next event, returns every event seen since the last call.
  std::vector<std::string> wait_for_event() {
    while (events_.empty()) {
      const std::optional<std::string> line = process_->receive_line(LINE_LIMIT);
      if (!line) break;
      if (line->starts_with("event ")) take_event(line->substr(6));
    }
    return take_events();
  }

  std::vector<std::string> take_events() { return std::exchange(events_, {}); }

  // Waits for the next event, then for the latest window to go; returns
  // every event seen since the last call. An event that ends the window
  // goes out just before it is destroyed; once the window is gone it has
  // sent everything it ever will.
  std::vector<std::string> events_until_window_gone() {
    std::vector<std::string> events = wait_for_event();
    EXPECT_EQ(window_once_gone(), "window no");
    for (const std::string& later : take_events()) events.push_back(later);
    return events;
  }

  // Waits until `count` LocalInput events in all have come, or the limit
  // passes; returns how many have.
  int wait_for_local_inputs(int count) {
    while (local_inputs_ < count) {
      const std::optional<std::string> line = process_->receive_line(LINE_LIMIT);
      if (!line) break;
      if (line->starts_with("event ")) take_event(line->substr(6));
    }
    return local_inputs_;
  }

  // The LocalInput events seen so far, once every line before the answer
  // to a new command is read.
  int local_inputs() {
    ask("window-exists");
    return local_inputs_;
  }

  // Button and status texts, read until they show `wanted`: a posted
  // message may still wait while the window answers reads.
  ShownTexts texts_once_shown(const ShownTexts& wanted) {
    return poll(
        [this] {
          const std::map<std::string, std::string> texts = read_texts();
          return ShownTexts{texts.at("button"), texts.at("status")};
        },
        [&](const ShownTexts& shown) { return shown == wanted; });
  }

  std::map<std::string, std::string> read_texts() {
    std::map<std::string, std::string> texts;
    tell("texts");
    for (const char* name : {"title", "info", "status", "button"}) {
      const std::string line = answer();
      const std::string prefix = std::string(name) + ": ";
      texts[name] = line.starts_with(prefix) ? line.substr(prefix.size()) : "(" + line + ")";
    }
    return texts;
  }

  // Asks until the latest indicator's window is gone or the limit passes;
  // returns the last answer.
  std::string window_once_gone() {
    return poll([this] { return ask("window-exists"); },
                [](const std::string& answer) { return answer != "window yes"; });
  }

  // A point in the client area, on the screen.
  std::pair<int, int> screen_point(int client_x, int client_y) {
    std::istringstream origin(ask("origin"));
    std::string word;
    int x = 0;
    int y = 0;
    origin >> word >> x >> y;
    return {x + client_x, y + client_y};
  }

 private:
  void take_event(const std::string& event) {
    if (event == "LocalInput") {
      ++local_inputs_;
    } else {
      events_.push_back(event);
    }
  }

  std::unique_ptr<browser_peer::HostProcess> process_;
  std::vector<std::string> events_;
  int local_inputs_ = 0;
};

// Polls until there are `count` indicator windows or the limit passes.
std::vector<std::string> indicator_x_windows_once(std::size_t count, bool viewable_only = false) {
  return x_windows_named("ACTIVE REMOTE SESSION", count, viewable_only);
}

// The one indicator window once X shows it, ready for the user's pointer
// and keys.
std::string shown_indicator() {
  const std::vector<std::string> windows = indicator_x_windows_once(1, true);
  return windows.size() == 1 ? windows.front() : "";
}

// The colour of one screen pixel as "#RRGGBB".
std::string screen_pixel(std::pair<int, int> point) {
  const std::string text =
      run_on_display({"import", "-window", "root", "-crop",
                      "1x1+" + std::to_string(point.first) + "+" + std::to_string(point.second),
                      "-depth", "8", "txt:-"})
          .value_or("");
  const std::size_t hash = text.rfind('#');  // after the header's
  return hash == std::string::npos ? "(" + text + ")" : text.substr(hash, 7);
}

void click(std::pair<int, int> point) {
  ASSERT_NE(shown_indicator(), "");
  run_on_display({"xdotool", "mousemove", std::to_string(point.first), std::to_string(point.second),
                  "click", "1"});
}

// The shortcut fires only while a window of this Wine server has the focus.
void press_keys_in_indicator(const std::string& keys) {
  const std::string window = shown_indicator();
  ASSERT_NE(window, "");
  press_keys(window, keys);
}

// The middle of the buttons, in client pixels.
constexpr std::pair<int, int> PAUSE_BUTTON_CENTRE{300 + 70, 116 + 18};
constexpr std::pair<int, int> STOP_BUTTON_CENTRE{455 + 70, 116 + 18};

class IndicatorDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(probe.started()); }
  IndicatorProbe probe;
};

TEST_F(IndicatorDesktopTest, ShowsItsTitleTextsAndLayoutExactly) {
  ASSERT_EQ(probe.ask("start"), "ready");
  const std::map<std::string, std::string> texts = probe.read_texts();
  EXPECT_EQ(texts.at("title"), TITLE);
  EXPECT_EQ(texts.at("info"),
            "ACTIVE \xE2\x80\x94 requester: Alex from Support\\r\\n"
            "Grants: VIEW_SCREEN, SEND_POINTER, SEND_KEYBOARD\\r\\n"
            "Expires: 1767225600 UTC\\r\\nEmergency Stop: Ctrl+Alt+Shift+F12");
  EXPECT_EQ((ShownTexts{texts.at("button"), texts.at("status")}), RUNNING);

  // Windows adds WS_CLIPSIBLINGS and WS_EX_WINDOWEDGE to every captioned
  // top-level window; nothing else may differ.
  probe.tell("layout");
  EXPECT_EQ(probe.answer(), "window style=14C80000 exstyle=00040108 size=640x230");
  for (const char* control : {
           "control class=Static id=0 rect=20,20,590,92 style=50000000 exstyle=00000000",
           "control class=Static id=0 rect=20,120,250,28 style=50000000 exstyle=00000000",
           "control class=Button id=1001 rect=300,116,140,36 style=50000000 exstyle=00000000",
           "control class=Button id=1002 rect=455,116,140,36 style=50000000 exstyle=00000000",
       }) {
    EXPECT_EQ(probe.answer(), control);
  }
  EXPECT_EQ(probe.answer(), "end");

  const std::vector<std::string> windows = indicator_x_windows_once(1);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(run_on_display({"xdotool", "getwindowname", windows.front()}),
            std::string(TITLE) + "\n");

  // The client area is painted in the dialog grey, above the info text.
  const std::string face = probe.ask("face-colour");
  EXPECT_EQ("colour " + poll([&] { return screen_pixel(probe.screen_point(10, 10)); },
                             [&](const std::string& pixel) { return "colour " + pixel == face; }),
            face);
}

TEST_F(IndicatorDesktopTest, PauseButtonShowsOnlyTheLocalUsersOwnHold) {
  ASSERT_EQ(probe.ask("start"), "ready");
  const std::pair<int, int> pause_button =
      probe.screen_point(PAUSE_BUTTON_CENTRE.first, PAUSE_BUTTON_CENTRE.second);

  // Setting the hold pauses remote input at once: both texts say so.
  click(pause_button);
  EXPECT_EQ(probe.wait_for_event(), std::vector<std::string>{"Pause"});
  EXPECT_EQ(probe.texts_once_shown(PAUSED), PAUSED);

  // Lifting it leaves the status line for the main thread to confirm.
  click(pause_button);
  EXPECT_EQ(probe.wait_for_event(), std::vector<std::string>{"Resume"});
  EXPECT_EQ(probe.texts_once_shown(HOLD_LIFTED), HOLD_LIFTED);
  probe.tell("set-paused 0");
  EXPECT_EQ(probe.texts_once_shown(RUNNING), RUNNING);

  // A pause for any other reason changes the status line only, so the
  // local user's next click still sets their hold.
  probe.tell("set-paused 1");
  EXPECT_EQ(probe.texts_once_shown(HOLD_LIFTED), HOLD_LIFTED);
  click(pause_button);
  EXPECT_EQ(probe.wait_for_event(), std::vector<std::string>{"Pause"});
  EXPECT_EQ(probe.texts_once_shown(PAUSED), PAUSED);
  probe.tell("set-paused 0");
  const ShownTexts held_while_enabled{"Resume input", "Remote input enabled"};
  EXPECT_EQ(probe.texts_once_shown(held_while_enabled), held_while_enabled);

  EXPECT_EQ(probe.ask("window-exists"), "window yes");
  EXPECT_TRUE(probe.take_events().empty());
}

// One probe runs them all, so this also shows that each later indicator of
// a process starts after the one before has closed.
TEST_F(IndicatorDesktopTest, EveryLocalStopSendsOneStopAndClosesTheWindow) {
  struct Case {
    const char* label;
    void (*act)(IndicatorProbe&);
  };
  const Case cases[] = {
      {"Stop session button",
       [](IndicatorProbe& p) {
         click(p.screen_point(STOP_BUTTON_CENTRE.first, STOP_BUTTON_CENTRE.second));
       }},
      {"close from the caption (Alt+F4)",
       [](IndicatorProbe&) { press_keys_in_indicator("alt+F4"); }},
      {"emergency shortcut",
       [](IndicatorProbe&) { press_keys_in_indicator("ctrl+alt+shift+F12"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(probe.ask("start"), "ready");
    c.act(probe);
    EXPECT_EQ(probe.events_until_window_gone(), std::vector<std::string>{"Stop"});
    EXPECT_TRUE(indicator_x_windows_once(0).empty());
  }
}

TEST_F(IndicatorDesktopTest, PrivateMessagesChangeTheTextsAndCloseWithoutAnyEvent) {
  ASSERT_EQ(probe.ask("start"), "ready");
  probe.tell("set-paused 1");
  EXPECT_EQ(probe.texts_once_shown(HOLD_LIFTED), HOLD_LIFTED);
  probe.tell("set-paused 1");
  EXPECT_EQ(probe.texts_once_shown(HOLD_LIFTED), HOLD_LIFTED);
  probe.tell("set-paused 0");
  EXPECT_EQ(probe.texts_once_shown(RUNNING), RUNNING);

  // A renewed lease rewrites the info text with its new expiry.
  probe.tell("set-expiry 1767312000");
  const std::string info =
      poll([&] { return probe.read_texts().at("info"); },
           [](const std::string& text) { return text.find("1767312000") != std::string::npos; });
  EXPECT_EQ(info,
            "ACTIVE \xE2\x80\x94 requester: Alex from Support\\r\\n"
            "Grants: VIEW_SCREEN, SEND_POINTER, SEND_KEYBOARD\\r\\n"
            "Expires: 1767312000 UTC\\r\\nEmergency Stop: Ctrl+Alt+Shift+F12");

  probe.tell("close");
  EXPECT_EQ(probe.window_once_gone(), "window no");
  EXPECT_TRUE(probe.take_events().empty());
  EXPECT_TRUE(indicator_x_windows_once(0).empty());

  // The window class stays registered; the next indicator reuses it.
  ASSERT_EQ(probe.ask("start"), "ready");
  EXPECT_EQ(probe.read_texts().at("title"), TITLE);
}

// The session lasts only as long as the local user can see it.
TEST_F(IndicatorDesktopTest, EndingTheLoopOrHidingTheWindowSendsStopAndLeavesNoWindow) {
  for (const char* command : {"quit-thread", "hide"}) {
    SCOPED_TRACE(command);
    ASSERT_EQ(probe.ask("start"), "ready");
    ASSERT_NE(shown_indicator(), "");
    probe.tell(command);
    EXPECT_EQ(probe.events_until_window_gone(), std::vector<std::string>{"Stop"});
    EXPECT_TRUE(indicator_x_windows_once(0).empty());
  }
}

// Wine sees the pointer only over its own windows (the tests run it without
// a desktop window of its own), so the local user's pointer moves over the
// indicator's info text, where nothing reacts to it.
constexpr std::pair<int, int> INFO_TEXT_LEFT{40, 60};

// A burst of pointer moves from a screen point to the right, spaced so that
// Wine does not merge them into one.
constexpr int BURST_MOVES = 20;
std::vector<std::string> pointer_burst(std::pair<int, int> from) {
  std::vector<std::string> command{"xdotool"};
  for (int i = 0; i < BURST_MOVES; ++i) {
    for (const std::string& word :
         {std::string("mousemove"), std::to_string(from.first + 25 * i),
          std::to_string(from.second), std::string("sleep"), std::string("0.02")}) {
      command.push_back(word);
    }
  }
  return command;
}

TEST_F(IndicatorDesktopTest, TheLocalUsersInputIsReportedAFewTimesABurst) {
  ASSERT_EQ(probe.ask("start"), "ready");
  ASSERT_NE(shown_indicator(), "");
  const std::pair<int, int> info_text =
      probe.screen_point(INFO_TEXT_LEFT.first, INFO_TEXT_LEFT.second);
  const int before = probe.local_inputs();

  const auto burst_start = std::chrono::steady_clock::now();
  ASSERT_TRUE(run_on_display(pointer_burst(info_text)));
  const auto burst_span = std::chrono::steady_clock::now() - burst_start;
  EXPECT_GT(probe.wait_for_local_inputs(before + 1), before);
  // Room for the last moves to reach the hook; a late one only adds to the
  // count. It is also a quiet interval before the key below.
  std::this_thread::sleep_for(5 * LOCAL_INPUT_REPORT_INTERVAL);
  const int burst_reports = probe.local_inputs() - before;
  // At most one report per interval the burst lasted, and the first (one
  // more for the move Wine makes up when the window appears under the
  // pointer).
  EXPECT_LE(burst_reports, burst_span / LOCAL_INPUT_REPORT_INTERVAL + 2);
  EXPECT_LT(burst_reports, BURST_MOVES);

  const int after_burst = before + burst_reports;
  press_keys_in_indicator("a");
  EXPECT_GT(probe.wait_for_local_inputs(after_burst + 1), after_burst);
}

// Whoever injects input, the host (its mark, 100) or any other program (0),
// it is not the local user's.
TEST_F(IndicatorDesktopTest, InjectedInputIsNotReportedAsTheLocalUsers) {
  // Wine also makes up a move when a window appears under the pointer.
  ASSERT_TRUE(run_on_display({"xdotool", "mousemove", "1800", "1000"}));
  ASSERT_EQ(probe.ask("start"), "ready");
  ASSERT_NE(shown_indicator(), "");
  const std::pair<int, int> info_text =
      probe.screen_point(INFO_TEXT_LEFT.first, INFO_TEXT_LEFT.second);
  // Away from the indicator, where Wine would make up a move of its own for
  // the pointer it warps.
  for (const char* mark : {"100", "0"}) {
    SCOPED_TRACE(std::string("mark ") + mark);
    EXPECT_EQ(probe.ask(std::string("inject-click 1800 1000 ") + mark), "injected 3");
    EXPECT_EQ(probe.ask(std::string("inject-key ") + mark), "injected 2");
  }
  // A quiet interval after the injected input: had it been reported, the
  // local move below would be reported as well.
  std::this_thread::sleep_for(2 * LOCAL_INPUT_REPORT_INTERVAL);
  const int before_local = probe.local_inputs();
  ASSERT_TRUE(run_on_display(
      {"xdotool", "mousemove", std::to_string(info_text.first), std::to_string(info_text.second)}));
  EXPECT_EQ(probe.wait_for_local_inputs(before_local + 1), before_local + 1);
  EXPECT_EQ(before_local, 0) << "injected input was reported as the local user's";
  EXPECT_TRUE(probe.take_events().empty());
}

TEST_F(IndicatorDesktopTest, InjectedClickDoesNotPressAButtonButTheLocalUsersClickDoes) {
  ASSERT_EQ(probe.ask("start"), "ready");
  ASSERT_NE(shown_indicator(), "");
  const std::pair<int, int> pause_button =
      probe.screen_point(PAUSE_BUTTON_CENTRE.first, PAUSE_BUTTON_CENTRE.second);
  EXPECT_EQ(probe.ask("inject-click " + std::to_string(pause_button.first) + " " +
                      std::to_string(pause_button.second) + " 100"),
            "injected 3");

  // Had the host's click pressed the button, this one would lift the hold.
  click(pause_button);
  std::vector<std::string> events = probe.wait_for_event();
  EXPECT_EQ(probe.texts_once_shown(PAUSED), PAUSED);
  for (const std::string& later : probe.take_events()) events.push_back(later);
  EXPECT_EQ(events, std::vector<std::string>{"Pause"});
}

TEST_F(IndicatorDesktopTest, IndicatorWhoseReportNobodyTakesClosesItselfSilently) {
  EXPECT_EQ(probe.ask("start-abandoned"), "abandoned window no");
  EXPECT_EQ(probe.ask("window-exists"), "window no");
  EXPECT_TRUE(probe.take_events().empty());
  EXPECT_TRUE(indicator_x_windows_once(0).empty());
}

TEST_F(IndicatorDesktopTest, ShortcutTakenByAnotherProgramFailsTheStartAndLeavesNoWindow) {
  const std::unique_ptr<browser_peer::HostProcess> holder =
      start_wine_program("indicator_probe", {"hold-hotkey"});
  ASSERT_TRUE(holder);
  ASSERT_EQ(holder->receive_line(LINE_LIMIT), "holding");

  EXPECT_EQ(probe.ask("start"), SHORTCUT_TAKEN);
  EXPECT_EQ(probe.ask("window-exists"), "window no");
  EXPECT_TRUE(indicator_x_windows_once(0).empty());
  EXPECT_TRUE(probe.take_events().empty());

  holder->close_input();
  ASSERT_EQ(holder->wait_for_exit(LINE_LIMIT), 0);
  EXPECT_EQ(probe.ask("start"), "ready") << "once the shortcut is free again";
}

}  // namespace
}  // namespace tandomar::wine_desktop
