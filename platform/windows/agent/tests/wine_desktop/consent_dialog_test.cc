// The local consent dialog under Wine, with xdotool as the local user: what
// the box shows, that only Yes lets a session start, that Yes cannot be
// chosen just after the box appears, and that only the local user, never a
// host's injected input, chooses it.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_user/desktop_user.h"
#include "wine_desktop/wine_program.h"

namespace tandomar::wine_desktop {
namespace {

using namespace std::chrono_literals;

// A safety limit only: Wine is slow, above all on its first window.
constexpr auto LINE_LIMIT = 60s;

constexpr char CAPTION[] = "Tandomar Dedarud \xE2\x80\x94 Local consent required";

// The probe's sample request as the box must show it, CR LF written as \r\n.
constexpr char SHOWN_TEXT[] =
    "Requester: Alex from Support\\r\\n"
    "Requester identity: 404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f\\r\\n"
    "Permissions: VIEW_SCREEN, SEND_POINTER, SEND_KEYBOARD\\r\\n"
    "Input mapping: Display1\\r\\n"
    "Expires: 1767225600 UTC\\r\\n"
    "\\r\\n"
    "Allow this visible session? You can Pause or Stop at any time. "
    "Ctrl+Alt+Shift+F12 is the emergency Stop shortcut.";

// One consent probe: one box, one answer. A probe whose box nobody
// answered is killed when it goes.
class ConsentProbe {
 public:
  explicit ConsentProbe(const std::vector<std::string>& arguments = {"ask"})
      : process_(start_wine_program("consent_probe", arguments)) {}

  bool started() const { return process_ != nullptr; }

  // The probe's report once the box is on the screen: its caption, text,
  // top-most, foreground and Yes lines.
  std::vector<std::string> box_report() {
    constexpr int REPORT_LINES = 5;
    std::vector<std::string> lines;
    lines.reserve(REPORT_LINES);
    for (int i = 0; i < REPORT_LINES; ++i) lines.push_back(next_line());
    return lines;
  }

  // The line the probe writes once the box has closed; the probe must
  // then end cleanly.
  std::string answer() {
    std::string line = next_line();
    const std::optional<int> status = process_->wait_for_exit(LINE_LIMIT);
    if (status != 0)
      return line + " (then exit status " + std::to_string(status.value_or(-1)) + ")";
    return line;
  }

  std::string next_line() {
    const std::optional<std::string> line = process_->receive_line(LINE_LIMIT);
    return line ? *line : "(no line; standard error: " + process_->error_output() + ")";
  }

 private:
  std::unique_ptr<browser_peer::HostProcess> process_;
};

// The report's "yes STATE at X Y" line: whether Yes can be chosen, and
// the middle of the button on the screen.
struct YesButton {
  std::string state;
  int x = -1;
  int y = -1;
};

YesButton yes_button(const std::string& yes_line) {
  std::istringstream words(yes_line);
  std::string yes, at;
  YesButton button;
  words >> yes >> button.state >> at >> button.x >> button.y;
  return button;
}

// The one consent box once X shows it, or "" if there is none.
std::string shown_box() {
  const std::vector<std::string> windows = x_windows_named("Local consent required", 1, true);
  return windows.size() == 1 ? windows.front() : "";
}

class ConsentDialogDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(probe.started()); }
  ConsentProbe probe;
};

TEST_F(ConsentDialogDesktopTest, ShowsTheRequestExactlyInFrontOfTheDesktop) {
  // Wine 8's MessageBoxW ignores MB_TOPMOST (and MB_SETFOREGROUND): the box
  // never gets WS_EX_TOPMOST here, as it does on Windows. It still comes up
  // as the foreground window, in front of everything else.
  std::vector<std::string> report = probe.box_report();
  // Yes can be chosen only a while after the box appeared.
  EXPECT_EQ(yes_button(report.back()).state, "disabled");
  report.pop_back();
  EXPECT_EQ(report, (std::vector<std::string>{std::string("caption: ") + CAPTION,
                                              std::string("text: ") + SHOWN_TEXT, "topmost no",
                                              "foreground yes"}));

  // X shows the same caption, em dash included.
  const std::string box = shown_box();
  ASSERT_NE(box, "");
  EXPECT_EQ(run_on_display({"xdotool", "getwindowname", box}), std::string(CAPTION) + "\n");

  press_keys(box, "n");
  EXPECT_EQ(probe.answer(), "answer 7 consent no");
}

TEST(ConsentDialogAnswerTest, OnlyYesConsentsWhateverKeyCloses) {
  struct Case {
    const char* keys;
    const char* answer;
  };
  const Case cases[] = {
      {"y", "answer 6 consent yes"},
      {"n", "answer 7 consent no"},
      // No is the default button and keeps the focus when Yes comes back:
      // a Return or a Space refuses.
      {"Return", "answer 7 consent no"},
      {"space", "answer 7 consent no"},
      // Wine closes a Yes/No box on Escape and Alt+F4 with IDCANCEL;
      // Windows ignores both keys there. Either way nothing starts.
      {"Escape", "answer 2 consent no"},
      {"alt+F4", "answer 2 consent no"},
  };
  desktop_user::DesktopUser user(x_display());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ConsentProbe probe;
    ASSERT_TRUE(probe.started());
    ASSERT_EQ(probe.box_report()[3], "foreground yes");
    const std::string box = shown_box();
    ASSERT_NE(box, "");
    ASSERT_TRUE(user.answer_consent(box, c.keys));
    EXPECT_EQ(probe.next_line(), "yes enabled");
    EXPECT_EQ(probe.answer(), c.answer);
    EXPECT_TRUE(x_windows_named("Local consent required", 0, false).empty());
  }
}

// A "y" or a click meant for another window, landing just as the box
// appears, must not consent. The box holds Yes for a second; the local user
// here acts at once, well inside it (the trace tells how long it took),
// then refuses once Yes is back: had the early input chosen Yes, that would
// have been the answer.
TEST(ConsentDialogAnswerTest, NothingChoosesYesJustAfterTheBoxAppears) {
  enum class Early { TypeY, ClickYes };
  desktop_user::DesktopUser user(x_display());
  for (const Early early : {Early::TypeY, Early::ClickYes}) {
    SCOPED_TRACE(early == Early::TypeY ? "typed y" : "clicked Yes");
    ConsentProbe probe;
    ASSERT_TRUE(probe.started());
    const YesButton yes = yes_button(probe.box_report().back());
    const auto reported = std::chrono::steady_clock::now();
    EXPECT_EQ(yes.state, "disabled");
    if (early == Early::TypeY) {
      press_keys(shown_box(), "y");
    } else {
      ASSERT_TRUE(user.click(yes.x, yes.y));
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - reported);
    SCOPED_TRACE("acted " + std::to_string(took.count()) + " ms after the box was reported");
    EXPECT_EQ(probe.next_line(), "yes enabled");
    press_keys(shown_box(), "n");
    EXPECT_EQ(probe.answer(), "answer 7 consent no");
  }
}

// Another host's session with pointer and keyboard rights clicks Yes and
// types "y" once Yes can be chosen: the box drops that input, so the local
// user's "n" that follows is what answers. The local user's own click on
// the same point chooses Yes.
TEST(ConsentDialogAnswerTest, OnlyTheLocalUserNotAHostsInputChoosesYes) {
  {
    SCOPED_TRACE("host's marked click and y");
    ConsentProbe probe({"ask", "marked-input"});
    ASSERT_TRUE(probe.started());
    ASSERT_EQ(probe.box_report()[3], "foreground yes");
    const std::string box = shown_box();
    ASSERT_NE(box, "");
    EXPECT_EQ(probe.next_line(), "yes enabled");
    ASSERT_EQ(probe.next_line(), "marked input sent");
    press_keys(box, "n");
    EXPECT_EQ(probe.answer(), "answer 7 consent no");
  }
  {
    SCOPED_TRACE("local user's click");
    ConsentProbe probe;
    ASSERT_TRUE(probe.started());
    const YesButton yes = yes_button(probe.box_report().back());
    ASSERT_EQ(probe.next_line(), "yes enabled");
    ASSERT_TRUE(desktop_user::DesktopUser(x_display()).click(yes.x, yes.y));
    EXPECT_EQ(probe.answer(), "answer 6 consent yes");
  }
}

}  // namespace
}  // namespace tandomar::wine_desktop
