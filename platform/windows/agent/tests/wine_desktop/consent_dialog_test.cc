// The local consent dialog under Wine, with xdotool as the local user: what
// the box shows, and that only Yes lets a session start.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  ConsentProbe() : process_(start_wine_program("consent_probe", {"ask"})) {}

  bool started() const { return process_ != nullptr; }

  // The probe's report once the box is on the screen: its caption, text,
  // top-most and foreground lines.
  std::vector<std::string> box_report() {
    constexpr int REPORT_LINES = 4;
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

 private:
  std::string next_line() {
    const std::optional<std::string> line = process_->receive_line(LINE_LIMIT);
    return line ? *line : "(no line; standard error: " + process_->error_output() + ")";
  }

  std::unique_ptr<browser_peer::HostProcess> process_;
};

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
  EXPECT_EQ(probe.box_report(), (std::vector<std::string>{std::string("caption: ") + CAPTION,
                                                          std::string("text: ") + SHOWN_TEXT,
                                                          "topmost no", "foreground yes"}));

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
      // No is the default button: a Return or a Space typed just as the
      // box takes the focus refuses.
      {"Return", "answer 7 consent no"},
      {"space", "answer 7 consent no"},
      // Wine closes a Yes/No box on Escape and Alt+F4 with IDCANCEL;
      // Windows ignores both keys there. Either way nothing starts.
      {"Escape", "answer 2 consent no"},
      {"alt+F4", "answer 2 consent no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ConsentProbe probe;
    ASSERT_TRUE(probe.started());
    ASSERT_EQ(probe.box_report().back(), "foreground yes");
    const std::string box = shown_box();
    ASSERT_NE(box, "");
    press_keys(box, c.keys);
    EXPECT_EQ(probe.answer(), c.answer);
    EXPECT_TRUE(x_windows_named("Local consent required", 0, false).empty());
  }
}

}  // namespace
}  // namespace tandomar::wine_desktop
