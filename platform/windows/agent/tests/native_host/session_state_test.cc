/*
 * Tests the session gate and the active-session slot. open_gate turns a GateRequest and the
 * current second into either an active SessionGate holding a grant or a GateRejection. end_gate
 * reduces a gate to its ended state. check_lease and end_session act on a SessionSlot built over a
 * fake desktop, whose injected input and posted indicator messages are read back afterwards. The
 * cases pin the order of checks, the lease boundary and what survives the end of a session.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "native_host/session/active_session.h"
#include "native_host/session/session_gate.h"
#include "support/host_fixtures.h"

namespace tandomar::native_host {
namespace {

// The defaults give a request that opens at any second below 1000, and the permissions 0b1101
// reappear unchanged in the grant; each case overrides only the part it probes.
GateRequest request(std::string name = "Remote helper", std::uint64_t lease_expiry = 1000,
                    std::uint32_t permissions = 0b1101) {
  GateRequest r;
  r.requester_name = std::move(name);
  r.lease_expiry = lease_expiry;
  r.requested_permissions = permissions;
  return r;
}

TEST(SessionGateTest, OpensOnlyForAVisibleNameAndALeaseNotYetPassed) {
  struct Case {
    const char* label;
    GateRequest request;
    std::uint64_t now_seconds;
    std::optional<GateRejection> rejection;
  };
  // The 129-byte row shows that the length limit counts raw bytes before any trimming. The "past
  // its lease" row shows that validity is judged before the lease, so an empty name at second 1000
  // reports InvalidRequest rather than Expired. A lease expiry of 0 is refused even when now is
  // also 0.
  const Case cases[] = {
      {"plain name", request(), 999, std::nullopt},
      {"128 bytes", request(std::string(128, 'n')), 999, std::nullopt},
      {"129 bytes, even if trimming would shorten it", request(std::string(127, 'n') + "  "), 999,
       GateRejection::InvalidRequest},
      {"spaces only", request("   "), 999, GateRejection::InvalidRequest},
      {"ideographic space only", request("\u3000"), 999, GateRejection::InvalidRequest},
      {"empty", request(""), 999, GateRejection::InvalidRequest},
      {"lease expiry 0", request("Remote helper", 0), 0, GateRejection::InvalidRequest},
      {"an invalid request, even past its lease", request(""), 1000, GateRejection::InvalidRequest},
      {"the lease passes at its expiry second", request(), 1000, GateRejection::Expired},
      {"long past the lease", request(), 5000, GateRejection::Expired},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Result<SessionGate, GateRejection> gate = open_gate(c.request, c.now_seconds);
    // ok() must be the exact negation of an expected rejection, so a case expecting success fails
    // if open_gate refuses.
    EXPECT_EQ(gate.ok(), !c.rejection);
    if (c.rejection) {
      EXPECT_EQ(gate.error(), *c.rejection);
    }
  }
}

TEST(SessionGateTest, AnOpenGateIsActiveWithTheRequestedPermissionsAtEpochOne) {
  const Result<SessionGate, GateRejection> gate = open_gate(request(), 999);
  ASSERT_TRUE(gate);
  EXPECT_EQ(gate->state, GateState::Active);
  EXPECT_EQ(gate->end_reason, GateEndReason::None);
  EXPECT_FALSE(gate->paused);
  EXPECT_FALSE(gate->replay_window);
  ASSERT_TRUE(gate->grant);
  EXPECT_EQ(gate->grant->requester_name, "Remote helper");
  // A freshly opened gate starts its permission epoch at 1.
  EXPECT_EQ(gate->grant->permission_epoch, 1u);
  EXPECT_EQ(gate->grant->lease_expiry, 1000u);
  EXPECT_EQ(gate->grant->granted_permissions, 0b1101u);
}

TEST(SessionGateTest, EndGateDropsTheGrantAndPausesButKeepsTheReplayWindow) {
  Result<SessionGate, GateRejection> opened = open_gate(request(), 0);
  ASSERT_TRUE(opened);
  SessionGate gate = std::move(opened).value();
  // The replay window is set by hand so the test can see that end_gate keeps it while dropping the
  // grant.
  gate.replay_window = input::ReplayWindow{7, 1};
  end_gate(gate, GateEndReason::RemoteStop);
  EXPECT_EQ(gate.state, GateState::Ended);
  EXPECT_EQ(gate.end_reason, GateEndReason::RemoteStop);
  EXPECT_TRUE(gate.paused);
  EXPECT_FALSE(gate.grant);
  ASSERT_TRUE(gate.replay_window);
  EXPECT_EQ(gate.replay_window->highest, 7u);
}

class ActiveSessionTest : public ::testing::Test {
 protected:
  testing::FakeDesktop desktop;
};

TEST_F(ActiveSessionTest, LeaseEndsTheSessionAtItsExpirySecond) {
  // The slot's lease expires at 1000, so it survives second 999 and is emptied at 1000, the same
  // boundary as open_gate's Expired.
  SessionSlot slot = testing::make_active_session(desktop, 1000);
  check_lease(slot, 999);
  EXPECT_TRUE(slot);
  check_lease(slot, 1000);
  EXPECT_FALSE(slot);
}

TEST_F(ActiveSessionTest, LeaseLeavesASessionWithoutGrantAlone) {
  SessionSlot slot = testing::make_active_session(desktop, 1000);
  // Once end_gate has dropped the grant, check_lease has no lease to compare, so even the largest
  // second leaves the slot occupied.
  end_gate(slot->gate, GateEndReason::Expired);
  check_lease(slot, std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(slot);
}

TEST_F(ActiveSessionTest, EndSessionReleasesHeldInputAndClosesTheIndicatorOnce) {
  SessionSlot slot = testing::make_active_session(desktop, 1000);
  ASSERT_TRUE(slot->input_adapter.apply_input_event(input::Key{0x04, 0x01, true}));
  ASSERT_TRUE(slot->input_adapter.apply_input_event(input::PointerButton{1, true}));
  // Counting the records after the presses lets records_since isolate what end_session injects.
  const std::size_t pressed = desktop.input.records.size();

  end_session(slot);
  EXPECT_FALSE(slot);
  const std::vector<testing::InjectedRecord> released = desktop.input.records_since(pressed);
  EXPECT_EQ(released.size(), 3u) << "A, left Ctrl and the left button go up";
  EXPECT_EQ(desktop.indicators.posted(),
            (std::vector<testing::FakeIndicatorWindows::PostedMessage>{
                {testing::SESSION_INDICATOR, os::WM_INDICATOR_CLOSE, false}}));

  end_session(slot);  // an empty slot stays empty, and nothing more is posted or sent
  EXPECT_EQ(desktop.indicators.posted().size(), 1u);
  // pressed + 3 confirms that the second call injected nothing beyond the three releases of the
  // first.
  EXPECT_EQ(desktop.input.records.size(), pressed + 3);
}

}  // namespace
}  // namespace tandomar::native_host
