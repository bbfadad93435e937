/*
 * Tests start_session. It shows the local consent dialog, sets up the gate and the input adapter
 * for the primary display, opens the visible indicator on a thread, and stores the session in a
 * SessionSlot. A start for the running session is treated as a refresh. StartScene supplies the
 * fake desktop, the process fakes and an indicator event channel, and its start helper returns the
 * error sentence or an empty string. The tests cover what the user reads, each failure path in the
 * order checked, and which refreshes may move the lease without new consent.
 */
#include "native_host/session/session_start.h"

#include <gtest/gtest.h>

#include <functional>

#include "native_host/session/local_consent.h"
#include "native_host/session/local_events.h"
#include "native_host/session/session_indicator.h"
#include "native_host/session/session_pause.h"
#include "support/fake_desktop.h"
#include "support/fake_process_services.h"
#include "support/host_fixtures.h"
#include "support/ticket_fixtures.h"

namespace tandomar::native_host {
namespace {

using native_protocol::PermissionName;
using session_ticket::VerifiedSessionRequest;
using testing::ANSWER_NO;
using testing::ANSWER_YES;
using testing::FakeIndicatorWindows;
using PostedMessages = std::vector<FakeIndicatorWindows::PostedMessage>;

// Lease expiries below are offsets from this time, in seconds.
constexpr std::uint64_t NOW_S = testing::TICKET_NOW_S;
// The requester's identity as the consent dialog spells it.
constexpr char IDENTITY_HEX[] = "404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f";

// Session start and refresh on a scripted desktop: the test plays the local
// user at the consent dialog, indicators run on threads joined at the end.
struct StartScene {
  // The wall clock starts at the fixtures' millisecond time; the lease and clock cases change it
  // while the dialog is open.
  StartScene() { fakes.wall_clock.set_unix_milliseconds(testing::TICKET_NOW_MS); }
  ~StartScene() {
    // Teardown order: the session in the slot goes first, then indicator windows still open are
    // closed, and only then are the indicator threads joined.
    slot.reset();
    desktop.indicators.close_all();
    fakes.threads.join_all();
  }

  std::string start(const VerifiedSessionRequest& request, std::uint64_t now_s = NOW_S) {
    os::DesktopServices services = desktop.services();
    // The bundle carries the desktop services, threads, wall clock and the sender end of the
    // scene's indicator channel. now_s is passed separately from the clock.
    const Result<void, CommandError> started = start_session(
        slot, request, {services, fakes.threads, fakes.wall_clock, events.first}, now_s);
    return started ? "" : std::string(command_error_text(started.error()));
  }

  // A running session, started with a Yes.
  void start_running(const VerifiedSessionRequest& request = testing::verified_session_request()) {
    desktop.consent.answers = {ANSWER_YES};
    // A fatal assertion in this void helper only leaves the helper, so the calling test keeps
    // running after a failed start.
    ASSERT_EQ(start(request), "");
    ASSERT_TRUE(slot);
  }

  // The most recently opened indicator window, valid only after a start that opened one.
  os::WindowHandle window() { return desktop.indicators.opened().back(); }

  testing::FakeProcessServices fakes;
  testing::FakeDesktop desktop;
  // start_session gets the sender end; the receiver end stays in the scene.
  std::pair<Sender<IndicatorEvent>, Receiver<IndicatorEvent>> events =
      make_channel<IndicatorEvent>();
  SessionSlot slot;
};

TEST(SessionStartTest, AYesStartsTheSessionWithItsIndicatorAndSendsNoInput) {
  StartScene t;
  t.start_running();
  EXPECT_EQ(t.slot->gate.state, GateState::Active);
  EXPECT_FALSE(t.slot->gate.paused);
  EXPECT_EQ(t.slot->gate.grant->lease_expiry, NOW_S + 301)
      << "the lease in milliseconds, rounded up";
  EXPECT_EQ(t.slot->session_id_text, testing::SESSION_ID);
  EXPECT_EQ(t.slot->display_id, "primary");
  // The default verified request grants viewing and pointer input, and pointer input is what ties
  // the session to the primary display.
  EXPECT_EQ(t.slot->permissions,
            (std::vector{PermissionName::ViewScreen, PermissionName::SendPointer}));
  EXPECT_EQ(t.slot->input_adapter.display().friendly_name, testing::PRIMARY_DISPLAY_NAME);
  ASSERT_EQ(t.desktop.indicators.opened().size(), 1u);
  EXPECT_EQ(t.desktop.indicators.record(t.window()).info_text,
            format_indicator_info_text("Remote helper", "VIEW_SCREEN, SEND_POINTER", NOW_S + 301));
  // Starting sends no input and posts nothing to the indicator; its text is already recorded on
  // the opened window.
  EXPECT_TRUE(t.desktop.input.records.empty());
  EXPECT_TRUE(t.desktop.indicators.posted().empty());
}

TEST(SessionStartTest, TheLocalUserReadsWhoAsksForWhatAndUntilWhen) {
  StartScene t;
  const std::string tail =
      " UTC\r\n\r\nAllow this visible session? You can Pause or Stop at any time. "
      "Ctrl+Alt+Shift+F12 is the emergency Stop shortcut.";
  // Without SendPointer the dialog says no operating-system input is mapped; with it, the dialog
  // names the display.
  const std::pair<std::vector<PermissionName>, std::string> cases[] = {
      {{PermissionName::ViewScreen},
       "Requester: Remote helper\r\nRequester identity: " + std::string(IDENTITY_HEX) +
           "\r\nPermissions: VIEW_SCREEN\r\nInput mapping: No operating-system input\r\nExpires: " +
           std::to_string(NOW_S + 301) + tail},
      {{PermissionName::ViewScreen, PermissionName::SendPointer},
       "Requester: Remote helper\r\nRequester identity: " + std::string(IDENTITY_HEX) +
           "\r\nPermissions: VIEW_SCREEN, SEND_POINTER\r\nInput mapping: Front desk "
           "monitor\r\nExpires: " +
           std::to_string(NOW_S + 301) + tail},
  };
  for (const auto& [permissions, text] : cases) {
    VerifiedSessionRequest request = testing::verified_session_request();
    request.permissions = permissions;
    // No Yes is scripted, so each start is rejected after the dialog is shown once. Clearing the
    // record keeps the second case's check to its own dialog.
    t.desktop.consent.shown.clear();
    EXPECT_EQ(t.start(request), "The local user rejected the session request.");
    ASSERT_EQ(t.desktop.consent.shown.size(), 1u);
    EXPECT_EQ(t.desktop.consent.shown[0].text, text);
    EXPECT_EQ(t.desktop.consent.shown[0].caption,
              "Tandomar Dedarud \xE2\x80\x94 Local consent required");
    EXPECT_EQ(t.desktop.consent.shown[0].style, 0x00050134u);
  }
}

// Every way a start can fail, in the order the checks run. None leaves a
// session, a window or a pressed key behind.
TEST(SessionStartTest, AFailedStartLeavesNothingBehind) {
  struct Case {
    const char* label;
    std::function<void(StartScene&, VerifiedSessionRequest&)> arrange;
    const char* error;
    bool asked;
  };
  const auto yes = [](StartScene& t) { t.desktop.consent.answers = {ANSWER_YES}; };
  // Display problems are found before the dialog, and everything from the answer onward happens
  // after it. Any answer other than Yes counts as a rejection, including a box that could not be
  // shown.
  const Case cases[] = {
      {"enumeration fails",
       [](auto& t, auto&) {
         t.desktop.displays.failures = {
             {testing::FakeDisplayApi::Call::Monitors, 1, os::OsError{5}}};
       },
       "Windows display enumeration failed.", false},
      {"no primary display, even for a request without input",
       [](auto& t, auto& r) {
         t.desktop.displays.desktop[0].flags = 0;
         r.permissions = {PermissionName::ViewScreen};
       },
       "No Windows primary display is available for bounded input mapping.", false},
      {"the local user says No", [](auto& t, auto&) { t.desktop.consent.answers = {ANSWER_NO}; },
       "The local user rejected the session request.", true},
      {"the local user closes the box", [](auto& t, auto&) { t.desktop.consent.answers = {2}; },
       "The local user rejected the session request.", true},
      {"no box could be shown", [](auto& t, auto&) { t.desktop.consent.answers = {0}; },
       "The local user rejected the session request.", true},
      {"the gate refuses the requester",
       [&](auto& t, auto& r) {
         yes(t);
         // A name of only spaces gets through consent but is refused by the gate.
         r.requester_name = "   ";
       },
       "The session request was rejected by the local gate.", true},
      {"the lease runs out while the dialog is open",
       [&](auto& t, auto& r) {
         yes(t);
         t.desktop.consent.while_open = [&t, &r] {
           // The clock is moved to exactly the lease expiry, which already counts as expired.
           t.fakes.wall_clock.set_unix_milliseconds(r.lease_expires_at_s * 1000);
         };
       },
       "The session grant expired before local acceptance.", true},
      {"the clock fails while the dialog is open",
       [&](auto& t, auto&) {
         yes(t);
         t.desktop.consent.while_open = [&t] { t.fakes.wall_clock.file_time = 0; };
       },
       "The Windows system clock is invalid.", true},
      {"the input adapter refuses the display",
       [&](auto& t, auto&) {
         yes(t);
         t.desktop.displays.desktop[0].left = -1920;  // a primary display off the origin
       },
       "The Windows input adapter could not start safely.", true},
      {"the indicator reports a failure",
       [&](auto& t, auto&) {
         yes(t);
         t.desktop.indicators.set_start(FakeIndicatorWindows::Start::Fails);
       },
       "The visible session indicator or emergency shortcut could not start.", true},
      {"the indicator thread cannot start",
       [&](auto& t, auto&) {
         yes(t);
         // A failing indicator and an indicator thread that cannot start give different sentences.
         t.fakes.threads.refuses = true;
       },
       "The visible session indicator could not start.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StartScene t;
    VerifiedSessionRequest request = testing::verified_session_request();
    c.arrange(t, request);
    EXPECT_EQ(t.start(request), c.error);
    // No case leaves a session in the slot, input records, or an opened indicator window.
    EXPECT_FALSE(t.slot);
    EXPECT_EQ(t.desktop.consent.shown.size(), c.asked ? 1u : 0u);
    EXPECT_TRUE(t.desktop.input.records.empty());
    EXPECT_TRUE(t.desktop.indicators.opened().empty());
  }
}

// A session-start for the running session moves its lease without asking
// again; anything but the lease and the name needs a new session.
TEST(SessionStartTest, ARefreshMovesTheLeaseOnlyForTheSameGrant) {
  StartScene t;
  t.start_running();
  const VerifiedSessionRequest first = testing::verified_session_request();
  // second differs in its ticket digest, a lease 60 seconds longer, and the name, which a refresh
  // may change.
  VerifiedSessionRequest second = first;
  second.ticket_digest[0] ^= 1;
  second.lease_expires_at_s += 60;
  second.requester_name = "Remote helper, second shift";

  // Resending the ticket that started the session is refused as already used.
  EXPECT_EQ(t.start(first), "The session refresh ticket was already used by the companion.");
  EXPECT_EQ(t.start(second), "");
  // The lease moved from NOW_S + 301 to NOW_S + 361 without asking for consent again.
  EXPECT_EQ(t.slot->gate.grant->lease_expiry, NOW_S + 361);
  EXPECT_EQ(t.start(second), "The session refresh ticket was already used by the companion.");

  // Each changed request flips another digest byte, so its digest differs from both first and
  // second, and then applies one change.
  const auto changed = [&](auto change) {
    VerifiedSessionRequest request = first;
    request.ticket_digest[1] ^= 1;
    change(request);
    return request;
  };
  // Changing the permissions, device, identity fingerprint, session id or display needs a new
  // session. An empty name or a lease that ends now is refused as a bad refresh. All of these
  // share one digest, and each still gets its own sentence.
  const std::pair<VerifiedSessionRequest, const char*> refusals[] = {
      {changed([](auto& r) { r.permission_bits |= 8; }),
       "Stop the active session before accepting a different requester or grant."},
      {changed([](auto& r) { r.requester_device_id[0] ^= 1; }),
       "Stop the active session before accepting a different requester or grant."},
      {changed([](auto& r) { r.requester_identity_fingerprint[31] ^= 1; }),
       "Stop the active session before accepting a different requester or grant."},
      {changed([](auto& r) { r.session_id[15] ^= 1; }),
       "Stop the active session before accepting a different requester or grant."},
      {changed([](auto& r) { r.display_id = "secondary"; }),
       "Stop the active session before accepting a different requester or grant."},
      {changed([](auto& r) { r.requester_name = ""; }),
       "The refreshed session request was rejected."},
      {changed([](auto& r) { r.lease_expires_at_s = NOW_S; }),
       "The refreshed session grant was rejected."},
  };
  for (const auto& [request, error] : refusals) {
    EXPECT_EQ(t.start(request), error);
    EXPECT_EQ(t.slot->gate.state, GateState::Active) << "the session keeps running as it was";
    EXPECT_EQ(t.slot->gate.grant->lease_expiry, NOW_S + 361);
  }
  EXPECT_EQ(t.desktop.consent.shown.size(), 1u) << "only the first start asks";
  EXPECT_EQ(t.desktop.indicators.opened().size(), 1u);

  end_gate(t.slot->gate, GateEndReason::Expired);
  // Once the gate has ended, even an otherwise acceptable refresh is refused.
  EXPECT_EQ(t.start(changed([](auto&) {})), "The active session gate is unavailable.");
}

// A refresh moves the lease and lifts the remote side's pause, never the
// local user's hold, and the indicator shows both: the new expiry and
// whether remote input is paused.
TEST(SessionStartTest, ARefreshLiftsOnlyTheRemotePauseAndShowsTheNewExpiry) {
  StartScene t;
  t.start_running();
  VerifiedSessionRequest request = testing::verified_session_request();
  request.ticket_digest[0] ^= 1;
  request.lease_expires_at_s += 60;
  const os::WindowHandle window = t.window();
  const PostedMessages paused{{window, os::WM_INDICATOR_SET_PAUSED, true}};
  const PostedMessages running{{window, os::WM_INDICATOR_SET_PAUSED, false}};
  const PostedMessages expiry{
      {window, os::WM_INDICATOR_SET_EXPIRY, false, request.lease_expires_at_s}};
  const auto posted_since = [&](std::size_t first) {
    const PostedMessages all = t.desktop.indicators.posted();
    return PostedMessages(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
  };

  // The remote pause is set through the browser-side command before the refresh.
  ASSERT_TRUE(set_session_paused(t.slot, std::nullopt, true));
  std::size_t first = t.desktop.indicators.posted().size();
  ASSERT_EQ(t.start(request), "");
  EXPECT_FALSE(input_paused(*t.slot));
  EXPECT_EQ(t.slot->gate.grant->lease_expiry, request.lease_expires_at_s);
  // Lifting the remote pause posts running first, then the new expiry.
  EXPECT_EQ(posted_since(first), PostedMessages({running[0], expiry[0]}));

  // The local user's Pause sets a hold; the duration argument is empty here.
  apply_indicator_event(t.slot, IndicatorEvent::Pause, {});
  // Flipping a second byte gives a digest that neither earlier start used.
  request.ticket_digest[1] ^= 1;
  first = t.desktop.indicators.posted().size();
  ASSERT_EQ(t.start(request), "");
  EXPECT_TRUE(t.slot->local_hold);
  EXPECT_TRUE(input_paused(*t.slot)) << "the local user's hold outlives the old gate";
  // Because the hold is kept, the indicator is told paused before it gets the new expiry.
  EXPECT_EQ(posted_since(first), PostedMessages({paused[0], expiry[0]}));
}

}  // namespace
}  // namespace tandomar::native_host
