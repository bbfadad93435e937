/*
 * Tests the visible session indicator. format_indicator_info_text builds the text the window
 * shows. start_visible_indicator launches the window on its own thread and waits for a readiness
 * report, returning the window handle or a CommandError. The running window then forwards the
 * local user's Pause, Resume and Stop to the main thread through an IndicatorEvent channel.
 * abandon_indicator_readiness handles a report that arrives after the starter has given up.
 * FakeIndicatorWindows lets the test play window actions and choose how a start goes, and
 * JoiningThreadLauncher records or refuses thread starts.
 */
#include "native_host/session/session_indicator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <vector>

#include "support/fake_indicator_windows.h"
#include "support/fake_process_services.h"

namespace tandomar::native_host {
namespace {

using testing::FakeIndicatorWindows;

// Only a safety limit for a test that would otherwise hang.
constexpr std::chrono::seconds EVENT_WAIT_LIMIT{30};

TEST(IndicatorInfoTextTest, FourLinesJoinedByCrLf) {
  struct Case {
    const char* requester;
    const char* grants;
    std::uint64_t expiry;
    const char* expected;
  };
  // Empty inputs still yield all four lines with empty fields. The expiry is printed as the full
  // unsigned decimal, up to the u64 maximum, and requester bytes pass through unchanged.
  const Case cases[] = {
      {"Alex from Support", "VIEW_SCREEN, SEND_POINTER", 1767225600,
       "ACTIVE \xE2\x80\x94 requester: Alex from Support\r\nGrants: VIEW_SCREEN, SEND_POINTER\r\n"
       "Expires: 1767225600 UTC\r\nEmergency Stop: Ctrl+Alt+Shift+F12"},
      {"", "", 0,
       "ACTIVE \xE2\x80\x94 requester: \r\nGrants: \r\nExpires: 0 UTC\r\n"
       "Emergency Stop: Ctrl+Alt+Shift+F12"},
      {"Zo\xC3\xAB", "VIEW_SCREEN", std::numeric_limits<std::uint64_t>::max(),
       "ACTIVE \xE2\x80\x94 requester: Zo\xC3\xAB\r\nGrants: VIEW_SCREEN\r\n"
       "Expires: 18446744073709551615 UTC\r\nEmergency Stop: Ctrl+Alt+Shift+F12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requester);
    EXPECT_EQ(format_indicator_info_text(c.requester, c.grants, c.expiry), c.expected);
  }
}

// The starter on the test thread, indicators on threads the test joins, and
// the main thread's event channel.
class VisibleIndicatorTest : public ::testing::Test {
 protected:
  // Every window is closed before the indicator threads are joined, so no thread a test started
  // outlives the fixture.
  ~VisibleIndicatorTest() override {
    windows.close_all();
    threads.join_all();
  }

  // Each start passes the sender half of main_events, so whatever the window forwards arrives at
  // next_event.
  Result<os::WindowHandle, CommandError> start() {
    return start_visible_indicator(threads, windows, "Alex from Support", "VIEW_SCREEN", 1767225600,
                                   main_events.first);
  }

  std::optional<IndicatorEvent> next_event() {
    // The second member of receive_for's pair holds the event, so a missing event fails the
    // comparison within EVENT_WAIT_LIMIT instead of hanging the test.
    return main_events.second.receive_for(EVENT_WAIT_LIMIT).second;
  }

  FakeIndicatorWindows windows;
  testing::JoiningThreadLauncher threads;
  std::pair<Sender<IndicatorEvent>, Receiver<IndicatorEvent>> main_events =
      make_channel<IndicatorEvent>();
};

TEST_F(VisibleIndicatorTest, ReadyWindowCarriesTheLocalUsersActionsToTheMainThread) {
  const Result<os::WindowHandle, CommandError> window = start();
  ASSERT_TRUE(window);
  // Exactly one thread is launched, and it carries this name.
  EXPECT_EQ(threads.names, std::vector<std::string>{"tandomar-visible-indicator"});
  EXPECT_EQ(windows.record(*window).info_text,
            format_indicator_info_text("Alex from Support", "VIEW_SCREEN", 1767225600));

  // All three actions are played before any is read, so the channel must queue them and deliver
  // them in the order played.
  windows.play(*window, IndicatorEvent::Pause);
  windows.play(*window, IndicatorEvent::Resume);
  windows.play(*window, IndicatorEvent::Stop);
  EXPECT_EQ(next_event(), IndicatorEvent::Pause);
  EXPECT_EQ(next_event(), IndicatorEvent::Resume);
  EXPECT_EQ(next_event(), IndicatorEvent::Stop);
  // After Stop the window closes without the test closing it.
  EXPECT_TRUE(windows.wait_until_closed(*window));
}

TEST_F(VisibleIndicatorTest, FailedStartsAnswerWithTheirSentence) {
  struct Case {
    const char* label;
    FakeIndicatorWindows::Start start;
    bool spawn_refused;
    CommandError expected;
  };
  const Case cases[] = {
      {"failure report", FakeIndicatorWindows::Start::Fails, false,
       CommandError::IndicatorOrShortcutStartFailed},
      {"thread ends without a report", FakeIndicatorWindows::Start::EndsSilently, false,
       CommandError::IndicatorOrShortcutStartFailed},
      {"thread not spawned", FakeIndicatorWindows::Start::Ready, true,
       CommandError::IndicatorThreadStartFailed},
  };
  // The cases share one fixture, so the fake's start mode and the launcher's refusal are set anew
  // each time. A thread that ends silently is reported like an explicit failure, while a refused
  // spawn has its own error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    windows.set_start(c.start);
    threads.refuses = c.spawn_refused;
    const Result<os::WindowHandle, CommandError> window = start();
    ASSERT_FALSE(window);
    EXPECT_EQ(window.error(), c.expected);
  }
  // No failed start leaves a window in the fake's opened list.
  EXPECT_TRUE(windows.opened().empty());
}

// Waits out the whole readiness limit.
TEST_F(VisibleIndicatorTest, WindowReportingAfterTheStarterGaveUpClosesItselfSilently) {
  // The window holds back its readiness report until release(), so start gives up first and
  // returns the same error as an explicit failure.
  windows.set_start(FakeIndicatorWindows::Start::WaitsForRelease);
  const Result<os::WindowHandle, CommandError> window = start();
  ASSERT_FALSE(window);
  EXPECT_EQ(window.error(), CommandError::IndicatorOrShortcutStartFailed);

  // Released after the starter has gone, the window opens, finds nobody taking its report and
  // closes itself. report_taken stays false, and nothing reaches the main thread's channel.
  windows.release();
  ASSERT_EQ(windows.opened().size(), 1u);
  const os::WindowHandle late = windows.opened().front();
  ASSERT_TRUE(windows.wait_until_closed(late));
  EXPECT_FALSE(windows.record(late).report_taken);
  EXPECT_EQ(main_events.second.try_receive(), std::nullopt);
}

TEST(AbandonIndicatorReadinessTest, ClosesAWindowThatReportedJustBeforeAndRefusesLaterReports) {
  FakeIndicatorWindows windows;
  const auto window = static_cast<os::WindowHandle>(0x2002);
  struct Case {
    const char* label;
    IndicatorReadiness queued;
    std::vector<FakeIndicatorWindows::PostedMessage> closed;
  };
  const Case cases[] = {
      {"window", window, {{window, os::WM_INDICATOR_CLOSE, false}}},
      {"failure", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh channel per case holds one queued readiness: either a window handle, or nullopt for
    // a failed start.
    auto [reports, starter] = make_channel<IndicatorReadiness>();
    ASSERT_TRUE(reports.send(c.queued));
    // Both cases share the windows fake, so only messages posted after this count are compared.
    const std::size_t before = windows.posted().size();
    // Drains the queued report, posting a close to a reported window and nothing for a failure,
    // and leaves the channel refusing further sends.
    abandon_indicator_readiness(starter, windows);
    const std::vector<FakeIndicatorWindows::PostedMessage> posted = windows.posted();
    EXPECT_EQ(std::vector(posted.begin() + static_cast<std::ptrdiff_t>(before), posted.end()),
              c.closed);
    EXPECT_FALSE(reports.send(window)) << "a later report must fail, so that window closes itself";
  }
}

}  // namespace
}  // namespace tandomar::native_host
