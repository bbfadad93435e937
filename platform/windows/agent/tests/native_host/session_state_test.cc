#include <gtest/gtest.h>

#include "native_host/session/active_session.h"
#include "native_host/session/session_gate.h"
#include "support/host_fixtures.h"

namespace tandomar::native_host {
namespace {

GateRequest request(std::string name = "Remote helper", std::uint64_t lease_expiry = 1000,
                    std::uint32_t permissions = 0b1101) {
  GateRequest r;
  r.requester_name = std::move(name);
  r.lease_expiry = lease_expiry;
  r.requested_permissions = permissions;
  return r;
}

TEST(SessionGateTest, RequestGrantChecksNameAndLease) {
  struct Case {
    const char* label;
    GateRequest request;
    bool accepted;
  };
  const Case cases[] = {
      {"plain name", request(), true},
      {"128 bytes", request(std::string(128, 'n')), true},
      {"129 bytes, even if trimming would shorten it", request(std::string(127, 'n') + "  "),
       false},
      {"spaces only", request("   "), false},
      {"ideographic space only", request("\u3000"), false},
      {"empty", request(""), false},
      {"lease expiry 0", request("Remote helper", 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SessionGate gate;
    const Result<void, GateRejection> result = request_grant(gate, c.request);
    EXPECT_EQ(result.ok(), c.accepted);
    EXPECT_EQ(gate.state, c.accepted ? GateState::Pending : GateState::Idle);
    if (!result) {
      EXPECT_EQ(result.error(), GateRejection::InvalidRequest);
    }
  }
}

TEST(SessionGateTest, RequestGrantRefusesPendingAndActiveGates) {
  SessionGate gate;
  ASSERT_TRUE(request_grant(gate, request()));
  EXPECT_EQ(request_grant(gate, request()).error(), GateRejection::WrongState);
  ASSERT_TRUE(accept_grant(gate, 0b0101, 10));
  EXPECT_EQ(request_grant(gate, request()).error(), GateRejection::WrongState);
}

TEST(SessionGateTest, AcceptGrantMakesTheGateActiveWithEpochOne) {
  SessionGate gate;
  ASSERT_TRUE(request_grant(gate, request()));
  const Result<SessionGrant, GateRejection> grant = accept_grant(gate, 0b0101, 999);
  ASSERT_TRUE(grant);
  EXPECT_EQ(grant->permission_epoch, 1u);
  EXPECT_EQ(grant->lease_expiry, 1000u);
  EXPECT_EQ(grant->granted_permissions, 0b0101u);
  EXPECT_EQ(gate.state, GateState::Active);
  EXPECT_FALSE(gate.pending);
  EXPECT_FALSE(gate.paused);
}

TEST(SessionGateTest, AcceptGrantRefusals) {
  SessionGate idle;
  EXPECT_EQ(accept_grant(idle, 0, 0).error(), GateRejection::WrongState);

  SessionGate widened;
  ASSERT_TRUE(request_grant(widened, request()));
  EXPECT_EQ(accept_grant(widened, 0b0010, 0).error(), GateRejection::NotPermitted);
  EXPECT_EQ(widened.state, GateState::Pending) << "the request stays pending";

  SessionGate expired;
  ASSERT_TRUE(request_grant(expired, request()));
  EXPECT_EQ(accept_grant(expired, 0b0101, 1000).error(), GateRejection::Expired);
  EXPECT_EQ(expired.state, GateState::Ended);
  EXPECT_EQ(expired.end_reason, GateEndReason::Expired);
  EXPECT_FALSE(expired.pending);
}

TEST(SessionGateTest, EndGateDropsTheGrantAndPausesButKeepsTheReplayWindow) {
  SessionGate gate;
  ASSERT_TRUE(request_grant(gate, request()));
  ASSERT_TRUE(accept_grant(gate, 0b0101, 0));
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
  SessionSlot slot = testing::make_active_session(desktop, 1000);
  check_lease(slot, 999);
  EXPECT_TRUE(slot);
  check_lease(slot, 1000);
  EXPECT_FALSE(slot);
}

TEST_F(ActiveSessionTest, LeaseLeavesASessionWithoutGrantAlone) {
  SessionSlot slot = testing::make_active_session(desktop, 1000);
  end_gate(slot->gate, GateEndReason::Expired);
  check_lease(slot, std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(slot);
}

TEST_F(ActiveSessionTest, EndSessionReleasesHeldInputAndClosesTheIndicatorOnce) {
  SessionSlot slot = testing::make_active_session(desktop, 1000);
  ASSERT_TRUE(slot->input_adapter.apply_input_event(input::Key{0x04, 0x01, true}));
  ASSERT_TRUE(slot->input_adapter.apply_input_event(input::PointerButton{1, true}));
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
  EXPECT_EQ(desktop.input.records.size(), pressed + 3);
}

}  // namespace
}  // namespace tandomar::native_host
