/*
 * Exercises dispatch_command and answer_command. The fixture holds fake process services, a fake
 * desktop with a consent dialog, an indicator channel and the HostState under test. Each test
 * drives commands through run, which returns "" on success or the failure's user-facing text, and
 * then inspects state_.session. The tests cover building the status, the clock and lease checks
 * made before routing, stop and pause matching on the session id, and the size limit on control
 * messages. They also cover the ticket and pinned-key checks that gate a session start, and
 * request-id replay in answer_command.
 */
#include "native_host/command_dispatch.h"

#include <gtest/gtest.h>

#include "native_host/host_config.h"
#include "native_host/host_status.h"
#include "native_host/session/control_command.h"
#include "native_host/trusted_web_origin.h"
#include "native_protocol/message_encoder.h"
#include "support/fake_process_services.h"
#include "support/host_fixtures.h"
#include "support/ticket_fixtures.h"
#include "ticket_issuer/ticket_builder.h"

namespace tandomar::native_host {
namespace {

using namespace native_protocol;

// A fixed clock time, with the lease ending 600 seconds after it.
constexpr std::uint64_t NOW_SECONDS = 1'800'000'000;
constexpr std::uint64_t LEASE_EXPIRY = NOW_SECONDS + 600;

class CommandDispatchTest : public ::testing::Test {
 protected:
  CommandDispatchTest() {
    // The fake clock counts milliseconds, so the seconds are scaled by 1000.
    fakes_.wall_clock.set_unix_milliseconds(NOW_SECONDS * 1000);
    state_.config = testing::valid_host_config();
  }

  // The old session is reset first, so it ends before the new one is placed. The default
  // permissions give a "control" mode, because SendPointer is among them.
  void start_session(std::vector<PermissionName> permissions = {PermissionName::ViewScreen,
                                                                PermissionName::SendPointer}) {
    state_.session.reset();
    state_.session.emplace(
        testing::make_active_session(desktop_, LEASE_EXPIRY, std::move(permissions)));
  }

  // The session ends first, then the indicator windows close and the fake threads are joined. This
  // way anything left running at the session's end is stopped before the members are destroyed.
  ~CommandDispatchTest() override {
    state_.session.reset();
    desktop_.indicators.close_all();
    fakes_.threads.join_all();
  }

  // Bundles the process services, the desktop services and the sending end of the indicator
  // channel.
  CommandServices services() { return {process_, desktop_services_, indicator_channel_.first}; }

  // Runs a command and returns the error text, or "" on success.
  std::string run(const NativeCommand& command) {
    const Result<void, CommandError> result = dispatch_command(command, state_, services());
    return result ? "" : std::string(command_error_text(result.error()));
  }

  // Declaration order matters: process_ and desktop_services_ are initialised from fakes_ and
  // desktop_, which must be constructed before them.
  testing::FakeProcessServices fakes_;
  testing::FakeDesktop desktop_;
  os::ProcessServices process_ = fakes_.services();
  os::DesktopServices desktop_services_ = desktop_.services();
  std::pair<Sender<IndicatorEvent>, Receiver<IndicatorEvent>> indicator_channel_ =
      make_channel<IndicatorEvent>();
  HostState state_;
};

TEST_F(CommandDispatchTest, StatusWithoutSession) {
  EXPECT_EQ(run(StatusCommand{}), "");
  // With no session, the status has null session fields and an empty permission list, and it lists
  // the configured device by its id and name.
  const Result<std::string, EncodeError> json =
      encode_outgoing_message(NativeResponse{"id", build_status(state_)});
  EXPECT_EQ(
      *json,
      R"({"v":1,"type":"response","requestId":"id","ok":true,"status":{"connected":false,)"
      R"("paused":false,"agentVersion":"1.0.0","deviceName":"Front desk PC",)"
      R"("activeSessionId":null,"activeSite":null,"sessionMode":null,"grantedPermissions":[],)"
      R"("devices":[{"id":"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b","name":"Front desk PC"}]}})");
}

// Granted permissions are reported in the order the session was given them, not sorted.
TEST_F(CommandDispatchTest, StatusWithSession) {
  start_session({PermissionName::SendKeyboard, PermissionName::ViewScreen});
  state_.session->gate.paused = true;
  const NativeCommandStatus status = build_status(state_);
  EXPECT_TRUE(status.connected);
  EXPECT_TRUE(status.paused);
  EXPECT_EQ(status.active_session_id, testing::SESSION_ID);
  EXPECT_EQ(status.active_site, TRUSTED_WEB_ORIGIN);
  EXPECT_EQ(status.session_mode, "control");
  EXPECT_EQ(status.granted_permissions,
            (std::vector{PermissionName::SendKeyboard, PermissionName::ViewScreen}));
}

// The mode is "control" when either SendPointer or SendKeyboard is granted. Any other mix, even
// one without ViewScreen, is "view".
TEST_F(CommandDispatchTest, SessionModeFollowsTheInputPermissions) {
  const std::pair<std::vector<PermissionName>, const char*> cases[] = {
      {{PermissionName::ViewScreen}, "view"},
      {{PermissionName::ViewScreen, PermissionName::SendKeyboard}, "control"},
      {{PermissionName::SendPointer}, "control"},
      {{PermissionName::ReceiveAudio, PermissionName::SendTouch}, "view"},
  };
  for (const auto& [permissions, mode] : cases) {
    start_session(permissions);
    EXPECT_EQ(build_status(state_).session_mode, mode);
  }
}

TEST_F(CommandDispatchTest, AnUnreadableClockAnswersEveryCommandAndLeavesTheSession) {
  start_session();
  const NativeCommand commands[] = {StatusCommand{}, DiagnosticsCommand{}, StopCommand{},
                                    SessionStopCommand{std::string(testing::SESSION_ID)}};
  // A file time of 0 makes the clock unreadable. Every command then fails with the clock text
  // before it is routed, so even stop leaves the session in place.
  fakes_.wall_clock.file_time = 0;
  for (const NativeCommand& command : commands) {
    EXPECT_EQ(run(command), "The Windows system clock is invalid.");
  }
  EXPECT_TRUE(state_.session) << "no command ran";
}

TEST_F(CommandDispatchTest, AnExpiredLeaseEndsTheSessionBeforeRouting) {
  start_session();
  // The lease still holds 1 ms before its expiry and ends at the exact expiry millisecond. Status
  // still succeeds after the session has been ended.
  fakes_.wall_clock.set_unix_milliseconds(LEASE_EXPIRY * 1000 - 1);
  EXPECT_EQ(run(StatusCommand{}), "");
  EXPECT_TRUE(state_.session);
  fakes_.wall_clock.set_unix_milliseconds(LEASE_EXPIRY * 1000);
  EXPECT_EQ(run(StatusCommand{}), "");
  EXPECT_FALSE(state_.session);
}

TEST_F(CommandDispatchTest, StopCommands) {
  // Stopping without a session succeeds whatever the id.
  EXPECT_EQ(run(StopCommand{}), "") << "without a session";
  EXPECT_EQ(run(SessionStopCommand{"anything"}), "") << "without a session";

  start_session();
  std::string uppercase(testing::SESSION_ID);
  for (char& c : uppercase) c = static_cast<char>(std::toupper(c));
  // Session ids are compared exactly, so the uppercase form of the id is refused.
  EXPECT_EQ(run(SessionStopCommand{uppercase}),
            "The stop request does not match the active session.");
  EXPECT_TRUE(state_.session);
  EXPECT_EQ(run(SessionStopCommand{std::string(testing::SESSION_ID)}), "");
  EXPECT_FALSE(state_.session);

  start_session();
  EXPECT_EQ(run(StopCommand{}), "");
  EXPECT_FALSE(state_.session);
}

TEST_F(CommandDispatchTest, PauseCommands) {
  EXPECT_EQ(run(PauseCommand{true}), "No locally approved session is active.");
  EXPECT_EQ(run(SessionPauseCommand{std::string(testing::SESSION_ID), true}),
            "No locally approved session is active.");

  start_session();
  EXPECT_EQ(run(SessionPauseCommand{"other", true}),
            "The pause request does not match the active session.");
  EXPECT_FALSE(state_.session->gate.paused);
  EXPECT_EQ(run(SessionPauseCommand{std::string(testing::SESSION_ID), true}), "");
  EXPECT_TRUE(state_.session->gate.paused);
  // PauseCommand carries no id and acts on whatever session is active.
  EXPECT_EQ(run(PauseCommand{false}), "") << "pause acts whatever the session id";
  EXPECT_FALSE(state_.session->gate.paused);

  // Once the gate has ended, its pause state can no longer be changed.
  end_gate(state_.session->gate, GateEndReason::Expired);
  EXPECT_EQ(run(PauseCommand{false}), "The local pause state could not be changed.");
}

TEST_F(CommandDispatchTest, ControlChecksSizeBeforeSession) {
  // "code" filling the re-encoding to exactly 2048 bytes passes the size check.
  const std::string prefix = R"({"type":"key-transition","v":1,"seq":1,"code":")";
  const std::string suffix = R"(","down":true,"modifiers":0})";
  // The code length is chosen so that prefix, code and suffix add up to exactly
  // MAX_CONTROL_MESSAGE_BYTES.
  const std::string fits(MAX_CONTROL_MESSAGE_BYTES - prefix.size() - suffix.size(), 'K');
  const auto control = [](std::string code) {
    return ControlCommand{std::string(testing::SESSION_ID),
                          KeyTransitionControl{1, 1, std::move(code), true, 0}};
  };
  // The size check passes, and then the command fails for want of a session, which shows the size
  // is checked first.
  EXPECT_EQ(run(control(fits)), "No locally approved session is active.");
  EXPECT_EQ(run(control(fits + "K")), "The control message exceeds its size limit.");
  // An escaped character counts as written: a quotation mark takes two bytes.
  EXPECT_EQ(run(control(fits.substr(1) + "\"")), "The control message exceeds its size limit.");

  start_session();
  ControlCommand other = control("KeyA");
  other.session_id = "other";
  // With a session, a control message for another id is refused.
  EXPECT_EQ(run(other), "The control message does not match the active session.");
}

TEST_F(CommandDispatchTest, SessionStartAnswersWithItsTicketsVerdict) {
  fakes_.wall_clock.set_unix_milliseconds(testing::TICKET_NOW_MS);
  // Session starts are checked against the validated config, so it is built from state_.config
  // first.
  state_.validated = *validate_host_config(state_.config);
  const auto request = [](auto change) {
    SessionStartCommand command = testing::valid_session_start_request();
    change(command);
    return command;
  };
  // Each row breaks a later stage than the one before: the request shape, then the signature, then
  // the permission match. The unchanged request passes all three and reaches the consent dialog,
  // which has no Yes queued.
  const std::pair<SessionStartCommand, const char*> cases[] = {
      {request([](SessionStartCommand& c) { c.ticket_key.algorithm = "ED25519"; }),
       "The native session request is invalid or expired."},
      {request([](SessionStartCommand& c) { c.signed_ticket = "AAAA"; }),
       "The signed session ticket or verification key is invalid or expired."},
      {request([](SessionStartCommand& c) { c.permissions = {PermissionName::ViewScreen}; }),
       "The page permissions do not match the signed ticket."},
      // Verified; the local user did not say Yes.
      {request([](SessionStartCommand&) {}), "The local user rejected the session request."},
  };
  for (const auto& [command, text] : cases) {
    EXPECT_EQ(run(command), text);
    EXPECT_FALSE(state_.session);
  }
}

TEST_F(CommandDispatchTest, SessionStartVerifiesAgainstThisDevice) {
  fakes_.wall_clock.set_unix_milliseconds(testing::TICKET_NOW_MS);
  state_.validated = *validate_host_config(state_.config);
  // Flipping one bit of this device's fingerprint makes an otherwise valid ticket fail
  // verification, so a ticket only verifies against the device it names.
  state_.validated.target_identity_fingerprint[0] ^= 1;
  EXPECT_EQ(run(testing::valid_session_start_request()),
            "The signed session ticket or verification key is invalid or expired.");
}

// The fixtures' ticket with another nonce, signed by `key` under `key_id`.
SessionStartCommand signed_by(const ticket_issuer::SigningKey& key, const std::string& key_id,
                              std::uint8_t nonce) {
  // Only the signing key id and the nonce change. The nonce is 32 copies of one byte, so requests
  // built with different nonce values differ.
  session_ticket::SessionTicket ticket = testing::valid_session_ticket();
  ticket.set_signing_key_id(key_id);
  ticket.set_nonce(std::string(32, static_cast<char>(nonce)));
  const ticket_issuer::MintedTicket minted = ticket_issuer::mint_ticket(ticket, key);
  SessionStartCommand request = testing::session_start_request(minted.signed_ticket);
  // The request names the key that actually signed the ticket, so without a pin it verifies.
  request.ticket_key = minted.ticket_key;
  return request;
}

std::string public_key_text(const ticket_issuer::SigningKey& key) {
  // The "k" id only serves to build the metadata; only the public key text is kept.
  return ticket_issuer::ticket_key_metadata(key, "k").public_key;
}

// Tickets that verify against the key their request names, but not from
// the pinned service: accepted as they stand without a pin, refused before
// the local user sees anything with one.
TEST_F(CommandDispatchTest, PinnedKeysDecideWhichSignedTicketsReachTheLocalUser) {
  fakes_.wall_clock.set_unix_milliseconds(testing::TICKET_NOW_MS);
  const std::string pinned_id(testing::TICKET_KEY_ID);
  const auto next_key = ticket_issuer::SigningKey::from_seed(Bytes32{9});
  HostConfig pinned = testing::valid_host_config();
  // The pin lists two ids, each with its own key. A ticket must match both the id and the key
  // under that id.
  pinned.trusted_ticket_keys = {{"issuer-2027-01", public_key_text(next_key)},
                                {pinned_id, public_key_text(testing::ticket_signing_key())}};
  const std::pair<const char*, SessionStartCommand> cases[] = {
      {"unknown key id", signed_by(testing::stranger_signing_key(), "intruder-1", 1)},
      {"known key id, another key", signed_by(testing::stranger_signing_key(), pinned_id, 1)},
      {"a pinned key under another pinned id",
       signed_by(testing::ticket_signing_key(), "issuer-2027-01", 1)},
  };
  for (const auto& [label, command] : cases) {
    SCOPED_TRACE(label);
    state_.session.reset();
    state_.validated = *validate_host_config(testing::valid_host_config());
    // Without a pin, each case verifies and a queued Yes lets the session start.
    desktop_.consent.answers = {testing::ANSWER_YES};
    EXPECT_EQ(run(command), "") << "without a pin, the request's own key counts";

    state_.session.reset();
    state_.validated = *validate_host_config(pinned);
    // The dialog count is taken before the pinned run, so if it is unchanged afterwards the ticket
    // was refused before the local user was asked.
    const std::size_t boxes = desktop_.consent.shown.size();
    desktop_.consent.answers = {testing::ANSWER_YES};
    EXPECT_EQ(run(command), "The signed session ticket or verification key is invalid or expired.");
    EXPECT_FALSE(state_.session);
    EXPECT_EQ(desktop_.consent.shown.size(), boxes) << "no dialog";
  }
}

// A refresh goes through the same door as a first start.
TEST_F(CommandDispatchTest, APinnedKeyStartsAndRefreshesASessionThatNoOtherKeyCanRefresh) {
  fakes_.wall_clock.set_unix_milliseconds(testing::TICKET_NOW_MS);
  state_.config.trusted_ticket_keys = {
      {std::string(testing::TICKET_KEY_ID), public_key_text(testing::ticket_signing_key())}};
  state_.validated = *validate_host_config(state_.config);
  desktop_.consent.answers = {testing::ANSWER_YES};
  ASSERT_EQ(run(testing::valid_session_start_request()), "");
  ASSERT_TRUE(state_.session);
  // The lease is recorded, so the refresh attempts below can be checked against it.
  const std::uint64_t lease = state_.session->gate.grant->lease_expiry;

  fakes_.wall_clock.set_unix_milliseconds(testing::TICKET_NOW_MS + 1000);
  // The stranger's ticket uses the pinned id but a different key, so the pin refuses it and the
  // lease stays unchanged.
  SessionStartCommand stranger =
      signed_by(testing::stranger_signing_key(), std::string(testing::TICKET_KEY_ID), 2);
  stranger.lease_expires_at += 1000;
  EXPECT_EQ(run(stranger), "The signed session ticket or verification key is invalid or expired.");
  EXPECT_EQ(state_.session->gate.grant->lease_expiry, lease);

  SessionStartCommand pinned =
      signed_by(testing::ticket_signing_key(), std::string(testing::TICKET_KEY_ID), 2);
  // Adding 1000 to lease_expires_at moves lease_expiry by 1, so the request counts in milliseconds
  // and the grant in seconds.
  pinned.lease_expires_at += 1000;
  EXPECT_EQ(run(pinned), "");
  EXPECT_EQ(state_.session->gate.grant->lease_expiry, lease + 1);
  // The refresh asks the local user nothing; the only dialog shown is the one from the first
  // start.
  EXPECT_EQ(desktop_.consent.shown.size(), 1u);
}

TEST_F(CommandDispatchTest, ARejectedRequestIdDoesNotRunTheCommand) {
  start_session();
  // A request id that is not a hex token is answered with an error that echoes the id, and the
  // stop is never run.
  const CommandMessage stop{1, "NOT-A-HEX-TOKEN", "c", StopCommand{}};
  const NativeResponse response = answer_command(stop, state_, services());
  EXPECT_EQ(response.request_id, "NOT-A-HEX-TOKEN");
  EXPECT_EQ(std::get<std::string>(response.outcome),
            "The request identifier is invalid or replayed.");
  EXPECT_TRUE(state_.session);

  // Thirty-two 'a' characters form a valid id. Sending the same id a second time is refused as a
  // replay.
  const CommandMessage valid_stop{1, std::string(32, 'a'), "c", StopCommand{}};
  const NativeResponse stopped = answer_command(valid_stop, state_, services());
  EXPECT_FALSE(std::get<NativeCommandStatus>(stopped.outcome).connected)
      << "the status is built after the command ran";
  EXPECT_EQ(std::get<std::string>(answer_command(valid_stop, state_, services()).outcome),
            "The request identifier is invalid or replayed.");
}

}  // namespace
}  // namespace tandomar::native_host
