/*
 * Tests the native host's handshake. A hello from an allowed extension is answered with a fresh
 * agent challenge. The challenge ack must repeat the request id and that challenge, and every
 * later command must carry the challenge. Origin and token formats are also checked, as is the
 * rule that each handshake state accepts only one kind of message. Failures come back as specific
 * fatal errors, which the tests compare.
 */
#include "native_host/handshake.h"

#include <gtest/gtest.h>

#include "native_host/trusted_web_origin.h"
#include "support/fake_process_services.h"
#include "support/host_fixtures.h"

namespace tandomar::native_host {
namespace {

using native_protocol::ChallengeAckMessage;
using native_protocol::CommandMessage;
using native_protocol::HelloMessage;

// 32 zeros make a valid hex token, so the request id passes the format check.
const std::string REQUEST_ID(32, '0');
const std::string EXTENSION_CHALLENGE = "0123456789abcdef0123456789abcdef";
const std::string AGENT_CHALLENGE(32, 'c');

// Version 1; the extension origin has no final slash, unlike the caller origin accepted by
// `is_allowed_caller_origin`.
HelloMessage valid_hello() {
  return {1, REQUEST_ID, "chrome-extension://" + std::string(testing::EXTENSION_ID),
          std::string(TRUSTED_WEB_ORIGIN), EXTENSION_CHALLENGE};
}

TEST(HandshakeTest, CallerOriginMustMatchAnAllowedIdExactly) {
  const native_protocol::HostConfig config = testing::valid_host_config();
  const std::string id(testing::EXTENSION_ID);
  // Only the exact lowercase scheme, the exact id and one final slash pass; the cases below change
  // one detail each.
  EXPECT_TRUE(is_allowed_caller_origin(config, "chrome-extension://" + id + "/"));
  for (const std::string& origin : std::vector<std::string>{
           "chrome-extension://" + id,  // no final slash
           "chrome-extension://" + id + "//",
           "CHROME-EXTENSION://" + id + "/",
           "chrome-extension://ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP/",
           " chrome-extension://" + id + "/",
           "moz-extension://" + id + "/",
           "chrome-extension://" + id.substr(1) + "/",
       }) {
    EXPECT_FALSE(is_allowed_caller_origin(config, origin)) << origin;
  }
}

TEST(HandshakeTest, HexTokensAreThirtyTwoLowercaseDigits) {
  EXPECT_TRUE(is_hex_token(EXTENSION_CHALLENGE));
  EXPECT_FALSE(is_hex_token("0123456789ABCDEF0123456789abcdef"));
  EXPECT_FALSE(is_hex_token(std::string(31, 'a')));
  EXPECT_FALSE(is_hex_token(std::string(33, 'a')));
  EXPECT_FALSE(is_hex_token(std::string(31, 'a') + "g"));
}

TEST(HandshakeTest, HelloAckEchoesTheHelloAndCarriesAFreshChallenge) {
  testing::FakeRandomSource random;
  // The fake appears to count up from `next`: 16 bytes 0xF0…0xFF become 32 lowercase hex digits,
  // "f0f1…ff".
  random.next = 0xF0;
  const auto ack =
      answer_hello(valid_hello(), testing::valid_host_config(), testing::CALLER_ORIGIN, random);
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->request_id, REQUEST_ID);
  EXPECT_EQ(ack->extension_challenge, EXTENSION_CHALLENGE);
  EXPECT_EQ(ack->agent_challenge, "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
  EXPECT_EQ(ack->origin, TRUSTED_WEB_ORIGIN);
}

TEST(HandshakeTest, HelloChecksFailAsTheFreshnessError) {
  using Change = void (*)(HelloMessage&);
  // Each case changes one field of an otherwise valid hello, and every one of them fails with the
  // same error.
  const std::pair<const char*, Change> cases[] = {
      {"version 2", [](HelloMessage& h) { h.v = 2; }},
      {"uppercase request id", [](HelloMessage& h) { h.request_id[5] = 'A'; }},
      {"short challenge", [](HelloMessage& h) { h.extension_challenge.pop_back(); }},
      {"other web origin", [](HelloMessage& h) { h.trusted_web_origin += "/"; }},
      {"origin with its final slash", [](HelloMessage& h) { h.extension_origin += "/"; }},
      {"other extension", [](HelloMessage& h) { h.extension_origin.back() = 'a'; }},
  };
  for (const auto& [label, change] : cases) {
    SCOPED_TRACE(label);
    HelloMessage hello = valid_hello();
    change(hello);
    testing::FakeRandomSource random;
    const auto ack =
        answer_hello(hello, testing::valid_host_config(), testing::CALLER_ORIGIN, random);
    ASSERT_FALSE(ack);
    EXPECT_EQ(ack.error(), FatalError::FreshnessHelloFailed);
  }
}

TEST(HandshakeTest, RandomFailureIsFatal) {
  testing::FakeRandomSource random;
  random.fails = true;
  const auto ack =
      answer_hello(valid_hello(), testing::valid_host_config(), testing::CALLER_ORIGIN, random);
  ASSERT_FALSE(ack);
  EXPECT_EQ(ack.error(), FatalError::RandomGenerationFailed);
}

TEST(HandshakeTest, ChallengeAckMustRepeatTheHelloAndTheChallenge) {
  const AwaitingChallengeAck state{REQUEST_ID, AGENT_CHALLENGE};
  // An ack is a version, the request id and the agent challenge; when all three match, the state
  // moves on to ready and keeps the request id and the challenge.
  const auto ready = answer_challenge_ack({1, REQUEST_ID, AGENT_CHALLENGE}, state);
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->request_id, REQUEST_ID);
  EXPECT_EQ(ready->agent_challenge, AGENT_CHALLENGE);

  std::string other_challenge = AGENT_CHALLENGE;
  // Changing only the last character is enough for the comparison to refuse the ack.
  other_challenge[31] = 'd';
  for (const ChallengeAckMessage& ack :
       {ChallengeAckMessage{2, REQUEST_ID, AGENT_CHALLENGE},
        ChallengeAckMessage{1, std::string(32, '1'), AGENT_CHALLENGE},
        ChallengeAckMessage{1, REQUEST_ID, other_challenge}}) {
    const auto refused = answer_challenge_ack(ack, state);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), FatalError::HandshakeSequenceFailed);
  }
}

TEST(HandshakeTest, CommandsMustRepeatTheAgentChallenge) {
  const HandshakeReady state{AGENT_CHALLENGE};
  // A command is checked on its version and its copy of the agent challenge; the "x" field and the
  // empty payload have no effect on the result here.
  EXPECT_TRUE(check_command_freshness({1, "x", AGENT_CHALLENGE, {}}, state));
  std::string one_off = AGENT_CHALLENGE;
  one_off[0] = 'd';
  EXPECT_FALSE(check_command_freshness({1, "x", one_off, {}}, state));
  // Version 0 is refused even when the challenge matches.
  EXPECT_FALSE(check_command_freshness({0, "x", AGENT_CHALLENGE, {}}, state));
}

TEST(HandshakeTest, EachStateAcceptsOneKindOfMessage) {
  // The messages are default-built, so `is_expected_message` can be seen to decide on the kind of
  // message alone.
  const native_protocol::IncomingMessage hello = HelloMessage{};
  const native_protocol::IncomingMessage ack = ChallengeAckMessage{};
  const native_protocol::IncomingMessage command = CommandMessage{};
  const HandshakeState awaiting_hello = AwaitingHello{};
  const HandshakeState awaiting_ack = AwaitingChallengeAck{};
  const HandshakeState ready = HandshakeReady{};
  EXPECT_TRUE(is_expected_message(awaiting_hello, hello));
  EXPECT_FALSE(is_expected_message(awaiting_hello, command));
  EXPECT_TRUE(is_expected_message(awaiting_ack, ack));
  EXPECT_FALSE(is_expected_message(awaiting_ack, hello));
  EXPECT_TRUE(is_expected_message(ready, command));
  EXPECT_FALSE(is_expected_message(ready, hello));
  EXPECT_FALSE(is_expected_message(ready, ack));
}

}  // namespace
}  // namespace tandomar::native_host
