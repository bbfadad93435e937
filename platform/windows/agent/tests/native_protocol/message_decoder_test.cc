/*
 * Tests decode_incoming_message, which turns one payload into a typed IncomingMessage: hello,
 * challenge-ack, or a command envelope whose command may wrap a control. It also tests
 * decode_host_config, which reads the host configuration object. Outcomes are collapsed to
 * "decoded", "Json" or "Schema". Json marks what the strict reader refuses: bad syntax, trailing
 * bytes, a byte-order mark, duplicate member names and overly deep nesting. Schema marks
 * well-formed JSON of the wrong shape, tag or range. Helpers splice inner JSON text into the
 * envelopes, and the shape test derives its cases by mutating valid samples at every member,
 * element and object.
 */
#include "native_protocol/message_decoder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tandomar::native_protocol {
namespace {

using namespace std::string_literals;
using ordered_json = nlohmann::ordered_json;

// command_message splices these envelope values into every command, and tests compare decoded
// fields back against them; SESSION_ID also serves as HOST_CONFIG's targetDeviceId.
constexpr const char* REQUEST_ID = "0123456789abcdef0123456789abcdef";
constexpr const char* AGENT_CHALLENGE = "fedcba9876543210fedcba9876543210";
constexpr const char* SESSION_ID = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";

// The command text goes in unchanged and unquoted, so callers can pass any JSON value, even a
// string or an array, and check that it is refused.
std::string command_message(std::string_view command) {
  return std::string(R"({"type":"command","v":1,"requestId":")") + REQUEST_ID +
         R"(","agentChallenge":")" + AGENT_CHALLENGE + R"(","command":)" + std::string(command) +
         "}";
}

// Places a control inside a control command for SESSION_ID, then inside the command envelope,
// giving the three-level message shape.
std::string control_command(std::string_view control) {
  return command_message(std::string(R"({"type":"control","sessionId":")") + SESSION_ID +
                         R"(","control":)" + std::string(control) + "}");
}

// Any error other than DecodeError::Json reads as "Schema".
std::string describe(const Result<IncomingMessage, DecodeError>& result) {
  if (result.ok()) return "decoded";
  return result.error() == DecodeError::Json ? "Json" : "Schema";
}

template <typename T>
std::optional<T> decoded_command(const std::string& payload) {
  // A nullopt result covers a failed decode, a message that is not a command, and a command
  // holding a variant other than T; callers only need the typed value.
  const auto message = decode_incoming_message(payload);
  if (!message.ok()) return std::nullopt;
  const auto* command = std::get_if<CommandMessage>(&*message);
  if (command == nullptr) return std::nullopt;
  const auto* typed = std::get_if<T>(&command->command);
  if (typed == nullptr) return std::nullopt;
  return *typed;
}

template <typename T>
std::optional<T> decoded_control(const std::string& control) {
  const auto command = decoded_command<ControlCommand>(control_command(control));
  if (!command) return std::nullopt;
  const auto* typed = std::get_if<T>(&command->control);
  if (typed == nullptr) return std::nullopt;
  return *typed;
}

// Other tests edit this text by searching for the permissions array, "1700000000000" and the
// encoding member, so each of these must appear exactly once.
const std::string SESSION_START_COMMAND = std::string(R"({"type":"session-start","sessionId":")") +
                                          SESSION_ID +
                                          R"(","requesterName":"Ada Support",)"
                                          R"("permissions":["VIEW_SCREEN","SEND_POINTER"],)"
                                          R"("leaseExpiresAt":1700000000000,"signedTicket":"AAEC",)"
                                          R"("ticketKey":{"keyId":"k1","algorithm":"Ed25519",)"
                                          R"("publicKey":"pk","encoding":"base64url"}})";

// No trusted ticket keys are listed, which the configuration test reads back as absent.
const std::string HOST_CONFIG =
    R"({"allowedExtensionIds":["abcdefghijklmnopabcdefghijklmnop","ponmlkjihgfedcbaponmlkjihgfedcba"],)"
    R"("targetDeviceId":"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b",)"
    R"("targetIdentityFingerprint":"AAAA","deviceName":"Front desk"})";

// ---- Typed results ------------------------------------------------------

TEST(MessageDecoder, DecodesHandshakeMessages) {
  const auto hello = decode_incoming_message(
      R"({"type":"hello","v":1,"requestId":"r1","extensionOrigin":"chrome-extension://x",)"
      R"("trustedWebOrigin":"https://connect.tandomar.example","extensionChallenge":"c1"})");
  ASSERT_TRUE(hello.ok()) << describe(hello);
  const auto& h = std::get<HelloMessage>(*hello);
  EXPECT_EQ(h.v, 1u);
  EXPECT_EQ(h.request_id, "r1");
  EXPECT_EQ(h.extension_origin, "chrome-extension://x");
  EXPECT_EQ(h.trusted_web_origin, "https://connect.tandomar.example");
  EXPECT_EQ(h.extension_challenge, "c1");

  // Any u32 version decodes; the handshake judges it.
  const auto ack = decode_incoming_message(
      R"({"type":"challenge-ack","v":2,"requestId":"r2","agentChallenge":"a2"})");
  ASSERT_TRUE(ack.ok()) << describe(ack);
  const auto& a = std::get<ChallengeAckMessage>(*ack);
  EXPECT_EQ(a.v, 2u);
  EXPECT_EQ(a.request_id, "r2");
  EXPECT_EQ(a.agent_challenge, "a2");
}

TEST(MessageDecoder, DecodesEveryCommandVariant) {
  const auto command = decode_incoming_message(command_message(R"({"type":"diagnostics"})"));
  ASSERT_TRUE(command.ok()) << describe(command);
  const auto& c = std::get<CommandMessage>(*command);
  EXPECT_EQ(c.v, 1u);
  EXPECT_EQ(c.request_id, REQUEST_ID);
  EXPECT_EQ(c.agent_challenge, AGENT_CHALLENGE);
  EXPECT_TRUE(std::holds_alternative<DiagnosticsCommand>(c.command));

  // Member-less commands carry nothing but their tag, so landing on the right variant is all there
  // is to check.
  EXPECT_TRUE(decoded_command<StatusCommand>(command_message(R"({"type":"status"})")));
  EXPECT_TRUE(decoded_command<StopCommand>(command_message(R"({"type":"stop"})")));

  const auto pause =
      decoded_command<PauseCommand>(command_message(R"({"type":"pause","paused":true})"));
  ASSERT_TRUE(pause);
  EXPECT_TRUE(pause->paused);

  const auto start = decoded_command<SessionStartCommand>(command_message(SESSION_START_COMMAND));
  ASSERT_TRUE(start);
  EXPECT_EQ(start->session_id, SESSION_ID);
  EXPECT_EQ(start->requester_name, "Ada Support");
  // Permission names become PermissionName values in the order written.
  EXPECT_EQ(start->permissions,
            (std::vector<PermissionName>{PermissionName::ViewScreen, PermissionName::SendPointer}));
  EXPECT_EQ(start->lease_expires_at, 1700000000000u);
  EXPECT_EQ(start->signed_ticket, "AAEC");
  EXPECT_EQ(start->ticket_key.key_id, "k1");
  EXPECT_EQ(start->ticket_key.algorithm, "Ed25519");
  EXPECT_EQ(start->ticket_key.public_key, "pk");
  EXPECT_EQ(start->ticket_key.encoding, "base64url");

  const auto session_pause = decoded_command<SessionPauseCommand>(
      command_message(R"({"type":"session-pause","sessionId":"s1","paused":false})"));
  ASSERT_TRUE(session_pause);
  EXPECT_EQ(session_pause->session_id, "s1");
  EXPECT_FALSE(session_pause->paused);

  const auto session_stop = decoded_command<SessionStopCommand>(
      command_message(R"({"type":"session-stop","sessionId":"s2"})"));
  ASSERT_TRUE(session_stop);
  EXPECT_EQ(session_stop->session_id, "s2");

  const auto notification = decoded_command<SessionNotificationCommand>(command_message(
      R"({"type":"session-notification","sessionId":"s3","requesterName":"Bo","expiresAt":42})"));
  ASSERT_TRUE(notification);
  EXPECT_EQ(notification->session_id, "s3");
  EXPECT_EQ(notification->requester_name, "Bo");
  EXPECT_EQ(notification->expires_at, 42u);

  const auto control =
      decoded_command<ControlCommand>(control_command(R"({"type":"release-all","v":1,"seq":9})"));
  ASSERT_TRUE(control);
  EXPECT_EQ(control->session_id, SESSION_ID);
  ASSERT_TRUE(std::holds_alternative<ReleaseAllControl>(control->control));
  EXPECT_EQ(std::get<ReleaseAllControl>(control->control).seq, 9u);
}

TEST(MessageDecoder, DecodesEveryControlVariant) {
  // Pointer coordinates decode to float and buttons to an unsigned field; scroll deltas below are
  // signed.
  const auto pointer = decoded_control<PointerControl>(
      R"({"type":"pointer","v":1,"seq":2,"x":0.25,"y":0.75,"buttons":5})");
  ASSERT_TRUE(pointer);
  EXPECT_EQ(pointer->v, 1u);
  EXPECT_EQ(pointer->seq, 2u);
  EXPECT_EQ(pointer->x, 0.25f);
  EXPECT_EQ(pointer->y, 0.75f);
  EXPECT_EQ(pointer->buttons, 5u);

  const auto scroll = decoded_control<ScrollControl>(
      R"({"type":"scroll","v":1,"seq":3,"horizontal":-120,"vertical":240})");
  ASSERT_TRUE(scroll);
  EXPECT_EQ(scroll->seq, 3u);
  EXPECT_EQ(scroll->horizontal, -120);
  EXPECT_EQ(scroll->vertical, 240);

  const auto key = decoded_control<KeyTransitionControl>(
      R"({"type":"key-transition","v":1,"seq":4,"code":"KeyA","down":true,"modifiers":3})");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->seq, 4u);
  EXPECT_EQ(key->code, "KeyA");
  EXPECT_TRUE(key->down);
  EXPECT_EQ(key->modifiers, 3u);

  const auto pause_input =
      decoded_control<PauseInputControl>(R"({"type":"pause-input","v":1,"seq":5,"paused":true})");
  ASSERT_TRUE(pause_input);
  EXPECT_EQ(pause_input->seq, 5u);
  EXPECT_TRUE(pause_input->paused);

  const auto release =
      decoded_control<ReleaseAllControl>(R"({"type":"release-all","v":1,"seq":6})");
  ASSERT_TRUE(release);
  EXPECT_EQ(release->seq, 6u);

  // The control stop keeps its own version and sequence, and a version of 7 is accepted here like
  // any u32.
  const auto stop = decoded_control<StopControl>(R"({"type":"stop","v":7,"seq":8})");
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->v, 7u);
  EXPECT_EQ(stop->seq, 8u);
}

TEST(MessageDecoder, ReadsTheTagWhereverItStands) {
  // The tag stands last at all three levels, so the decoder must find "type" wherever it is before
  // it can know which members to expect.
  const std::string payload =
      R"({"v":1,"requestId":"r","agentChallenge":"a","command":{"sessionId":"s",)"
      R"("control":{"v":1,"seq":11,"x":1,"y":0,"buttons":1,"type":"pointer"},)"
      R"("type":"control"},"type":"command"})";
  const auto command = decoded_command<ControlCommand>(payload);
  ASSERT_TRUE(command);
  EXPECT_EQ(command->session_id, "s");
  const auto* pointer = std::get_if<PointerControl>(&command->control);
  ASSERT_NE(pointer, nullptr);
  EXPECT_EQ(pointer->seq, 11u);
  EXPECT_EQ(pointer->buttons, 1u);

  // Here the envelope's tag sits between its other members.
  const auto middle = decoded_command<PauseCommand>(
      R"({"v":1,"requestId":"r","type":"command","agentChallenge":"a","command":{"paused":true,"type":"pause"}})");
  ASSERT_TRUE(middle);
  EXPECT_TRUE(middle->paused);
}

// Names are the permission's index, which is also its bit in every
// permission set.
TEST(MessageDecoder, MapsEveryPermissionNameToItsIndexCaseSensitively) {
  // The array order is the expected index order, which the loop below checks.
  const char* const names[] = {
      "VIEW_SCREEN",     "RECEIVE_AUDIO",  "SEND_POINTER",    "SEND_KEYBOARD",
      "SEND_TOUCH",      "SEND_PEN",       "SEND_GAMEPAD",    "READ_CLIPBOARD",
      "WRITE_CLIPBOARD", "SEND_FILE",      "RECEIVE_FILE",    "CREATE_VIRTUAL_DISPLAY",
      "SWITCH_MONITOR",  "REQUEST_REBOOT", "LOCAL_RECORDING", "REVERSE_SHARE",
  };
  // Swaps the sample's permission array, found by search, for `list` spliced in raw, so malformed
  // lists reach the decoder unchanged.
  const auto with_permissions = [](const std::string& list) {
    std::string command = SESSION_START_COMMAND;
    const std::string original = R"(["VIEW_SCREEN","SEND_POINTER"])";
    command.replace(command.find(original), original.size(), list);
    return command_message(command);
  };

  std::string all = "[";
  // all.size() > 1 means a name already follows the opening bracket, so every name but the first
  // gets a comma before it.
  for (const char* name : names) all += std::string(all.size() > 1 ? "," : "") + "\"" + name + "\"";
  all += "]";
  const auto start = decoded_command<SessionStartCommand>(with_permissions(all));
  ASSERT_TRUE(start);
  ASSERT_EQ(start->permissions.size(), 16u);
  for (std::size_t i = 0; i < start->permissions.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(start->permissions[i]), i) << names[i];
  }

  const auto none = decoded_command<SessionStartCommand>(with_permissions("[]"));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->permissions.empty());

  // Refused lists cover other letter case, a trailing space, a hyphen, an escaped NUL, the empty
  // name, one unknown name among known ones, and a bare string. One bad name refuses the whole
  // list.
  for (const char* list : {R"(["send_pointer"])", R"(["Send_Pointer"])", R"(["SEND_POINTER "])",
                           R"(["SEND-POINTER"])", R"(["SEND_POINTER\u0000"])", R"([""])",
                           R"(["VIEW_SCREEN","SEND_CLIPBOARD"])", R"("VIEW_SCREEN")"}) {
    SCOPED_TRACE(list);
    EXPECT_EQ(describe(decode_incoming_message(with_permissions(list))), "Schema");
  }
}

// ---- Value bounds -------------------------------------------------------

// One integer member of a message, written with the value text given.
struct IntegerSlot {
  const char* name;
  // Builds a whole, otherwise valid message with the value text spliced unquoted into one integer
  // member.
  std::function<std::string(const std::string&)> payload;
  // Reads that member back as decimal text, or nullopt if the message did not decode to the
  // expected variant. Text lets fields of every integer width be compared alike.
  std::function<std::optional<std::string>(const std::string&)> decoded;
};

template <typename T, typename Field>
std::function<std::optional<std::string>(const std::string&)> control_field(Field field) {
  // Reads the field through a member pointer from a decoded control of type T. to_string promotes
  // a u8 to int, so 255 reads as "255", not a character.
  return [field](const std::string& payload) -> std::optional<std::string> {
    const auto command = decoded_command<ControlCommand>(payload);
    if (!command) return std::nullopt;
    const auto* control = std::get_if<T>(&command->control);
    if (control == nullptr) return std::nullopt;
    return std::to_string(control->*field);
  };
}

template <typename T, typename Field>
std::function<std::optional<std::string>(const std::string&)> command_field(Field field) {
  // Does the same for a field of a top-level command variant.
  return [field](const std::string& payload) -> std::optional<std::string> {
    const auto command = decoded_command<T>(payload);
    if (!command) return std::nullopt;
    return std::to_string((*command).*field);
  };
}

TEST(MessageDecoder, ChecksTheRangeOfEveryIntegerType) {
  const IntegerSlot buttons{
      "u8 buttons",
      [](const std::string& v) {
        return control_command(R"({"type":"pointer","v":1,"seq":1,"x":0,"y":0,"buttons":)" + v +
                               "}");
      },
      control_field<PointerControl>(&PointerControl::buttons)};
  const IntegerSlot modifiers{
      "u8 modifiers",
      [](const std::string& v) {
        return control_command(
            R"({"type":"key-transition","v":1,"seq":1,"code":"KeyA","down":false,"modifiers":)" +
            v + "}");
      },
      control_field<KeyTransitionControl>(&KeyTransitionControl::modifiers)};
  const IntegerSlot seq{"u32 seq",
                        [](const std::string& v) {
                          return control_command(R"({"type":"stop","v":1,"seq":)" + v + "}");
                        },
                        control_field<StopControl>(&StopControl::seq)};
  const IntegerSlot version{"u32 v",
                            [](const std::string& v) {
                              return R"({"type":"challenge-ack","v":)" + v +
                                     R"(,"requestId":"r","agentChallenge":"a"})";
                            },
                            [](const std::string& payload) -> std::optional<std::string> {
                              const auto message = decode_incoming_message(payload);
                              if (!message.ok()) return std::nullopt;
                              return std::to_string(std::get<ChallengeAckMessage>(*message).v);
                            }};
  const IntegerSlot lease{
      "u64 leaseExpiresAt",
      [](const std::string& v) {
        // Reuses SESSION_START_COMMAND, swapping its lease value for the text under test.
        std::string command = SESSION_START_COMMAND;
        const std::string original = "1700000000000";
        command.replace(command.find(original), original.size(), v);
        return command_message(command);
      },
      command_field<SessionStartCommand>(&SessionStartCommand::lease_expires_at)};
  const IntegerSlot expires{
      "u64 expiresAt",
      [](const std::string& v) {
        return command_message(
            R"({"type":"session-notification","sessionId":"s","requesterName":"n","expiresAt":)" +
            v + "}");
      },
      command_field<SessionNotificationCommand>(&SessionNotificationCommand::expires_at)};
  const IntegerSlot horizontal{
      "i32 horizontal",
      [](const std::string& v) {
        return control_command(R"({"type":"scroll","v":1,"seq":1,"horizontal":)" + v +
                               R"(,"vertical":0})");
      },
      control_field<ScrollControl>(&ScrollControl::horizontal)};
  const IntegerSlot vertical{
      "i32 vertical",
      [](const std::string& v) {
        return control_command(R"({"type":"scroll","v":1,"seq":1,"horizontal":0,"vertical":)" + v +
                               "}");
      },
      control_field<ScrollControl>(&ScrollControl::vertical)};

  // This is 10^400, beyond the range of a double, so a decoder reading integers through double
  // could not hold it.
  const std::string beyond_double_range = "1" + std::string(400, '0');
  struct Case {
    const IntegerSlot& slot;
    std::string text;
    const char* expected;  // nullptr: refused
  };
  // 65537 is 256 × 256 + 1 and 4294967297 is 2^32 + 1, so truncation would yield 1 in both cases;
  // the rows require refusal instead of wrapping. Integral text written with a fraction or
  // exponent is refused too, as are strings and booleans, while "-0" reads as 0 for i32.
  const std::vector<Case> cases = {
      {buttons, "0", "0"},
      {buttons, "255", "255"},
      {buttons, "256", nullptr},
      {buttons, "-1", nullptr},
      {buttons, "65537", nullptr},  // would wrap to 1
      {buttons, "1.0", nullptr},
      {buttons, "1e2", nullptr},
      {buttons, "\"1\"", nullptr},
      {buttons, "true", nullptr},
      {modifiers, "255", "255"},
      {modifiers, "256", nullptr},
      {modifiers, "-1", nullptr},
      {seq, "0", "0"},
      {seq, "4294967295", "4294967295"},
      {seq, "4294967296", nullptr},
      {seq, "-1", nullptr},
      {seq, "1.0", nullptr},
      {seq, "1E2", nullptr},
      {version, "2", "2"},
      {version, "4294967295", "4294967295"},
      {version, "4294967297", nullptr},  // would wrap to 1
      {version, "1.0", nullptr},
      {lease, "0", "0"},
      {lease, "18446744073709551615", "18446744073709551615"},
      {lease, "18446744073709551616", nullptr},
      {lease, beyond_double_range, nullptr},
      {buttons, "1e400", nullptr},
      {lease, "-1", nullptr},
      {lease, "1.5", nullptr},
      {lease, "1e3", nullptr},
      {expires, "18446744073709551615", "18446744073709551615"},
      {expires, "-1", nullptr},
      {horizontal, "-2147483648", "-2147483648"},
      {horizontal, "2147483647", "2147483647"},
      {horizontal, "-2147483649", nullptr},
      {horizontal, "2147483648", nullptr},
      {horizontal, "-0", "0"},
      {horizontal, "-1.0", nullptr},
      {vertical, "-2147483648", "-2147483648"},
      {vertical, "2147483648", nullptr},
      {vertical, "-9223372036854775808", nullptr},
      {vertical, "-1e2", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.slot.name) + " = " + c.text);
    const std::string payload = c.slot.payload(c.text);
    const std::optional<std::string> decoded = c.slot.decoded(payload);
    if (c.expected == nullptr) {
      // The streamed value is only shown when the expectation fails, naming what was wrongly
      // decoded.
      EXPECT_FALSE(decoded) << *decoded;
      // Out-of-range integers are Schema errors, because the text itself is valid JSON.
      EXPECT_EQ(describe(decode_incoming_message(payload)), "Schema");
    } else {
      EXPECT_EQ(decoded, std::optional<std::string>(c.expected));
    }
  }
}

// Floats are rounded once, from the number text, to the nearest float.
TEST(MessageDecoder, RoundsFloatMembersOnceFromTheNumberText) {
  constexpr float INF = std::numeric_limits<float>::infinity();
  // Halfway between 1 and the next float lies 1 + 2^-24, which a double holds
  // exactly. This text is a hair above it: rounded directly it goes up, but
  // through a double it lands on the midpoint and then rounds to even, 1.
  const char* const above_midpoint = "1.00000005960464477539062500001";
  // Converting through strtod gives 1.0f here, so the midpoint row below can only pass if the
  // decoder rounds the text directly to float.
  ASSERT_EQ(static_cast<float>(std::strtod(above_midpoint, nullptr)), 1.0f);
  const std::string huge_integer = "9" + std::string(400, '9');

  // Near 123456789 floats are 8 apart, so it rounds to 123456792. Values beyond float become
  // signed infinity and values below the smallest subnormal become signed zero, instead of being
  // refused. "1" with 40 zeros and e-1 is 10^39, beyond float, while "0." with 50 zeros then "1e2"
  // is 10^-49, which rounds to zero.
  const struct {
    std::string text;
    float expected;
  } cases[] = {
      {"3", 3.0f},
      {"3.5", 3.5f},
      {"-3.5", -3.5f},
      {"0.1", 0.1f},
      {"123456789", 123456792.0f},
      {"18446744073709551616", 18446744073709551616.0f},
      {above_midpoint, std::nextafter(1.0f, 2.0f)},
      {"3.4028235e38", std::numeric_limits<float>::max()},
      {"3.4028236e38", INF},  // beyond float, within double
      {"1e39", INF},
      {"1e400", INF},
      {"-1e400", -INF},
      {huge_integer, INF},
      {"0.00000000001e50", INF},
      // Where the digits stand counts as much as the exponent.
      {"1" + std::string(40, '0') + "e-1", INF},
      {"1" + std::string(400, '0') + "e-1", INF},
      {"0." + std::string(50, '0') + "1e2", 0.0f},
      {"-0." + std::string(400, '0') + "1e5", -0.0f},
      {"1e-40", 1e-40f},  // subnormal, not zero
      {"1.4e-45", std::numeric_limits<float>::denorm_min()},
      {"1e-50", 0.0f},
      {"-1e-50", -0.0f},
      {"1e-400", 0.0f},
      {"-1e-400", -0.0f},
      {"0", 0.0f},
      {"-0", -0.0f},
      {"-0.0", -0.0f},
      {"-0e5", -0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    // The same text goes into both x and y, so both members must round alike.
    const auto pointer =
        decoded_control<PointerControl>(R"({"type":"pointer","v":1,"seq":1,"x":)" + c.text +
                                        R"(,"y":)" + c.text + R"(,"buttons":0})");
    ASSERT_TRUE(pointer);
    // Comparing bits tells -0.0f from 0.0f, which == treats as equal.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(pointer->x), std::bit_cast<std::uint32_t>(c.expected))
        << pointer->x;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(pointer->y), std::bit_cast<std::uint32_t>(c.expected))
        << pointer->y;
  }
}

// ---- Shape --------------------------------------------------------------

struct Sample {
  const char* name;
  std::string text;
  // Marks the sample that decode_sample hands to decode_host_config instead of
  // decode_incoming_message.
  bool host_config = false;
};

// Holds one valid payload per message, command and control variant, plus the host configuration.
// The shape test mutates each, so every variant's members are covered.
std::vector<Sample> valid_samples() {
  return {
      {"hello",
       R"({"type":"hello","v":1,"requestId":"r","extensionOrigin":"o","trustedWebOrigin":"t","extensionChallenge":"c"})"},
      {"challenge-ack", R"({"type":"challenge-ack","v":1,"requestId":"r","agentChallenge":"a"})"},
      {"status", command_message(R"({"type":"status"})")},
      {"diagnostics", command_message(R"({"type":"diagnostics"})")},
      {"stop", command_message(R"({"type":"stop"})")},
      {"pause", command_message(R"({"type":"pause","paused":false})")},
      {"session-start", command_message(SESSION_START_COMMAND)},
      {"session-pause",
       command_message(R"({"type":"session-pause","sessionId":"s","paused":true})")},
      {"session-stop", command_message(R"({"type":"session-stop","sessionId":"s"})")},
      {"session-notification",
       command_message(
           R"({"type":"session-notification","sessionId":"s","requesterName":"n","expiresAt":1})")},
      {"pointer",
       control_command(R"({"type":"pointer","v":1,"seq":1,"x":0.5,"y":0.5,"buttons":0})")},
      {"scroll",
       control_command(R"({"type":"scroll","v":1,"seq":1,"horizontal":0,"vertical":-3})")},
      {"key-transition",
       control_command(
           R"({"type":"key-transition","v":1,"seq":1,"code":"KeyA","down":true,"modifiers":0})")},
      {"pause-input", control_command(R"({"type":"pause-input","v":1,"seq":1,"paused":true})")},
      {"release-all", control_command(R"({"type":"release-all","v":1,"seq":1})")},
      {"control stop", control_command(R"({"type":"stop","v":1,"seq":1})")},
      {"host config", HOST_CONFIG, true},
  };
}

// Decodes as a message or as a host configuration; "decoded", "Json" or
// "Schema".
std::string decode_sample(const Sample& sample, const std::string& text) {
  if (!sample.host_config) return describe(decode_incoming_message(text));
  const auto config = decode_host_config(text);
  if (config.ok()) return "decoded";
  return config.error() == DecodeError::Json ? "Json" : "Schema";
}

struct Locations {
  // Pointers to every object, every object member and every array element of a document, as
  // gathered by locate.
  std::vector<ordered_json::json_pointer> objects;
  std::vector<ordered_json::json_pointer> members;
  std::vector<ordered_json::json_pointer> elements;
};

// Walks depth-first from `at`, recording each object before its members, and each member before
// whatever its value contains; scalars record nothing.
void locate(const ordered_json& node, const ordered_json::json_pointer& at, Locations& out) {
  if (node.is_object()) {
    out.objects.push_back(at);
    for (const auto& item : node.items()) {
      out.members.push_back(at / item.key());
      locate(item.value(), at / item.key(), out);
    }
  } else if (node.is_array()) {
    for (std::size_t i = 0; i < node.size(); ++i) {
      out.elements.push_back(at / i);
      locate(node[i], at / i, out);
    }
  }
}

// A value of another JSON type than `value`.
ordered_json other_type(const ordered_json& value) {
  // A string becomes the number 0, and anything else, arrays and objects included, becomes the
  // string "0", so the JSON type always changes.
  return value.is_string() ? ordered_json(0) : ordered_json("0");
}

// Only the member-less commands ignore members besides their tag.
bool ignores_extra_members(const ordered_json& document, const ordered_json::json_pointer& object) {
  // Only the object at /command qualifies, so the control stop at /command/control still refuses
  // extra members.
  if (object.to_string() != "/command") return false;
  const std::string tag = document[object].value("type", "");
  // value() yields "" when the object has no type member.
  return tag == "status" || tag == "diagnostics" || tag == "stop";
}

TEST(MessageDecoder, RequiresEveryMemberOnceWithItsTypeAndNoOthers) {
  for (const Sample& sample : valid_samples()) {
    SCOPED_TRACE(sample.name);
    // The unchanged sample must decode, so each failure below is caused by its single mutation.
    ASSERT_EQ(decode_sample(sample, sample.text), "decoded");
    // ordered_json keeps member order, so each dump() below reproduces the sample's order apart
    // from the mutation.
    const ordered_json document = ordered_json::parse(sample.text);
    Locations locations;
    locate(document, ordered_json::json_pointer(), locations);

    for (const auto& at : locations.members) {
      SCOPED_TRACE(at.to_string());
      ordered_json as_null = document;
      as_null[at] = nullptr;
      EXPECT_EQ(decode_sample(sample, as_null.dump()), "Schema") << "null";

      ordered_json retyped = document;
      retyped[at] = other_type(document[at]);
      EXPECT_EQ(decode_sample(sample, retyped.dump()), "Schema") << "wrong type";

      ordered_json missing = document;
      // The member is erased by name from its parent object.
      missing[at.parent_pointer()].erase(at.back());
      EXPECT_EQ(decode_sample(sample, missing.dump()), "Schema") << "missing";

      // A member name is matched exactly.
      ordered_json renamed = document;
      renamed[at.parent_pointer()].erase(at.back());
      std::string upper = at.back();
      // Only the first letter is upper-cased, so requestId becomes RequestId, which must not
      // match.
      upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
      renamed[at.parent_pointer()][upper] = document[at];
      EXPECT_EQ(decode_sample(sample, renamed.dump()), "Schema") << "renamed";

      // The same member written again at the end of its object.
      std::string text = document.dump();
      // A JSON object cannot hold two members of one name, so the duplicate is written into the
      // text instead. The parent's compact dump, found within the whole dump, gets its closing
      // brace replaced by a second copy of the member. For a root member the parent is the whole
      // text.
      const std::string parent = document[at.parent_pointer()].dump();
      const std::string twice = parent.substr(0, parent.size() - 1) + "," +
                                ordered_json(at.back()).dump() + ":" + document[at].dump() + "}";
      text.replace(text.find(parent), parent.size(), twice);
      // Duplicates are refused by the reader, hence Json rather than Schema.
      EXPECT_EQ(decode_sample(sample, text), "Json") << "duplicate";
    }

    // The only arrays are the permissions list and allowedExtensionIds, so these are the only
    // elements checked.
    for (const auto& at : locations.elements) {
      SCOPED_TRACE(at.to_string());
      ordered_json as_null = document;
      as_null[at] = nullptr;
      EXPECT_EQ(decode_sample(sample, as_null.dump()), "Schema") << "null element";
      ordered_json retyped = document;
      retyped[at] = other_type(document[at]);
      EXPECT_EQ(decode_sample(sample, retyped.dump()), "Schema") << "wrong element type";
    }

    for (const auto& at : locations.objects) {
      SCOPED_TRACE("object " + at.to_string());
      ordered_json extra = document;
      // Every object, the root included, gets an extra member; only the member-less command
      // objects may accept it.
      extra[at]["extra"] = 0;
      EXPECT_EQ(decode_sample(sample, extra.dump()),
                ignores_extra_members(document, at) ? "decoded" : "Schema")
          << "extra member";

      ordered_json reversed = document;
      ordered_json members = ordered_json::object();
      // Reverse iteration into a fresh object reverses the member order, which must not change the
      // result.
      for (auto it = document[at].rbegin(); it != document[at].rend(); ++it) {
        members[it.key()] = it.value();
      }
      reversed[at] = members;
      EXPECT_EQ(decode_sample(sample, reversed.dump()), "decoded") << "reversed members";
    }
  }
}

TEST(MessageDecoder, MemberlessCommandsIgnoreFurtherMembersOthersDoNot) {
  // Ignored extras may be any JSON value: null, a name that belongs to another command, a number
  // beyond double range, or nested values.
  const char* const ignored_values[] = {
      R"("extra":1)",
      R"("extra":null)",
      R"("paused":true)",
      R"("extra":1e400)",
      R"("a":{"b":[1,{"c":null}]},"d":"e")",
  };
  for (const char* tag : {"status", "diagnostics", "stop"}) {
    for (const char* extra : ignored_values) {
      SCOPED_TRACE(std::string(tag) + " " + extra);
      // Each extra is tried both before and after the tag, so the decoder must read the whole
      // object either way.
      const std::string before = std::string("{") + extra + R"(,"type":")" + tag + "\"}";
      const std::string after = std::string(R"({"type":")") + tag + "\"," + extra + "}";
      EXPECT_EQ(describe(decode_incoming_message(command_message(before))), "decoded");
      EXPECT_EQ(describe(decode_incoming_message(command_message(after))), "decoded");
    }
  }
  // A "paused" member does not turn stop into pause, because the tag alone picks the variant.
  const auto stop = decode_incoming_message(command_message(R"({"type":"stop","paused":true})"));
  ASSERT_TRUE(stop.ok());
  EXPECT_TRUE(std::holds_alternative<StopCommand>(std::get<CommandMessage>(stop.value()).command));

  // The leniency stays with the three member-less commands. The pause and session-stop commands,
  // the control stop, release-all and a top-level message all refuse an extra member.
  for (
      const std::string& payload :
      {command_message(R"({"type":"pause","paused":true,"extra":1})"),
       command_message(R"({"type":"session-stop","sessionId":"s","extra":1})"),
       control_command(R"({"type":"stop","v":1,"seq":1,"extra":1})"),
       control_command(R"({"type":"release-all","v":1,"seq":1,"paused":true})"),
       std::string(
           R"({"type":"challenge-ack","v":1,"requestId":"r","agentChallenge":"a","command":{"type":"status"}})")}) {
    SCOPED_TRACE(payload);
    EXPECT_EQ(describe(decode_incoming_message(payload)), "Schema");
  }
}

TEST(MessageDecoder, RefusesUnknownTagsAndMisshapenValues) {
  // Tags match exactly, and only at their own level. pause-input and release-all are control tags
  // and fail as commands, while status and pause are command tags and fail as controls.
  // Well-formed JSON of the wrong shape, such as null, 1 or {}, is Schema, not Json.
  const std::vector<std::string> payloads = {
      // Message tags.
      R"({"type":"Challenge-ack","v":1,"requestId":"r","agentChallenge":"a"})",
      R"({"type":"hello-ack","v":1,"requestId":"r","agentChallenge":"a"})",
      R"({"type":"ready","v":1,"requestId":"r","agentChallenge":"a"})",
      R"({"type":"","v":1,"requestId":"r","agentChallenge":"a"})",
      R"({"type":"challenge-ack ","v":1,"requestId":"r","agentChallenge":"a"})",
      // Command tags.
      command_message(R"({"type":"Status"})"),
      command_message(R"({"type":"session_stop","sessionId":"s"})"),
      command_message(R"({"type":"Session-stop","sessionId":"s"})"),
      command_message(R"({"type":"PAUSE","paused":true})"),
      command_message(R"({"type":"pause-input","paused":true})"),
      command_message(R"({"type":"release-all"})"),
      command_message(R"({"type":"command"})"),
      // Control tags.
      control_command(R"({"type":"Pointer","v":1,"seq":1,"x":0,"y":0,"buttons":0})"),
      control_command(
          R"({"type":"keyTransition","v":1,"seq":1,"code":"KeyA","down":true,"modifiers":0})"),
      control_command(R"({"type":"status","v":1,"seq":1})"),
      control_command(R"({"type":"pause","v":1,"seq":1,"paused":true})"),
      // Values of the wrong shape.
      command_message(R"("status")"),
      command_message(R"([{"type":"status"}])"),
      control_command(R"([{"type":"stop","v":1,"seq":1}])"),
      R"([{"type":"challenge-ack","v":1,"requestId":"r","agentChallenge":"a"}])",
      R"("hello")",
      "null",
      "1",
      "{}",
  };
  for (const std::string& payload : payloads) {
    SCOPED_TRACE(payload);
    EXPECT_EQ(describe(decode_incoming_message(payload)), "Schema");
  }
}

// A nested mistake spoils the whole message; nothing is half decoded.
TEST(MessageDecoder, RefusesTheWholeMessageForADeepMistake) {
  std::string bad_key = SESSION_START_COMMAND;
  // 22 is the length of the replaced text, so the encoding string becomes the number 7.
  bad_key.replace(bad_key.find(R"("encoding":"base64url")"), 22, R"("encoding":7)");
  // Each payload is wrong only deep inside: a number for the ticket key encoding, a button value
  // of 256, or a number for a boolean.
  for (const std::string& payload : {
           command_message(bad_key),
           control_command(R"({"type":"pointer","v":1,"seq":1,"x":0,"y":0,"buttons":256})"),
           control_command(
               R"({"type":"key-transition","v":1,"seq":1,"code":"KeyA","down":1,"modifiers":0})"),
       }) {
    SCOPED_TRACE(payload);
    EXPECT_EQ(describe(decode_incoming_message(payload)), "Schema");
  }
}

TEST(MessageDecoder, AppliesTheStrictReaderToTheWholePayload) {
  const std::string status = command_message(R"({"type":"status"})");
  // The message and command objects are two levels; the arrays in an
  // ignored member make up the rest.
  const auto status_with_depth = [](int depth) {
    // A depth of 127 gives 125 nested arrays, which with the message and command objects makes 127
    // levels; 128 is the first depth the reader refuses.
    const auto arrays = static_cast<std::size_t>(depth - 2);
    return command_message(R"({"type":"status","deep":)" + std::string(arrays, '[') +
                           std::string(arrays, ']') + "}");
  };
  // Only space, tab, carriage return and line feed may trail the value. Other white space, bytes
  // after a NUL, a second value and a leading byte-order mark are Json errors. The duplicate tag
  // is written with an escape, so names must be compared after unescaping. A duplicate inside an
  // ignored member is still refused, because the reader checks the whole payload.
  const struct {
    const char* label;
    std::string payload;
    const char* outcome;
  } cases[] = {
      {"space", status + " ", "decoded"},
      {"tab", status + "\t", "decoded"},
      {"carriage return", status + "\r", "decoded"},
      {"line feed", status + "\n", "decoded"},
      {"mixed white space", status + "\r\n\t  \n", "decoded"},
      {"form feed", status + "\f", "Json"},
      {"vertical tab", status + "\v", "Json"},
      {"no-break space", status + "\xC2\xA0", "Json"},
      {"a second value", status + status, "Json"},
      {"garbage", status + "x", "Json"},
      {"NUL then garbage", status + "\0garbage"s, "Json"},
      {"byte-order mark", "\xEF\xBB\xBF" + status, "Json"},
      {"duplicate tag",
       R"({"type":"challenge-ack","v":1,"requestId":"r","agentChallenge":"a","\u0074ype":"hello"})",
       "Json"},
      {"duplicate member in an ignored member",
       command_message(R"({"type":"status","x":{"a":1,"a":1}})"), "Json"},
      {"127 levels", status_with_depth(127), "decoded"},
      {"128 levels", status_with_depth(128), "Json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(describe(decode_incoming_message(c.payload)), c.outcome);
  }
}

// ---- Host configuration -------------------------------------------------

TEST(HostConfigDecoder, DecodesTheConfigurationObject) {
  const auto config = decode_host_config(HOST_CONFIG);
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->allowed_extension_ids,
            (std::vector<std::string>{"abcdefghijklmnopabcdefghijklmnop",
                                      "ponmlkjihgfedcbaponmlkjihgfedcba"}));
  EXPECT_EQ(config->target_device_id, SESSION_ID);
  EXPECT_EQ(config->target_identity_fingerprint, "AAAA");
  EXPECT_EQ(config->device_name, "Front desk");
  EXPECT_FALSE(config->trusted_ticket_keys) << "no keys pinned";

  // Member order does not matter, and the allowed extension list may be empty.
  const auto empty_list = decode_host_config(
      R"({"deviceName":"d","allowedExtensionIds":[],"targetIdentityFingerprint":"f","targetDeviceId":"t"})");
  ASSERT_TRUE(empty_list.ok());
  EXPECT_TRUE(empty_list->allowed_extension_ids.empty());
}

TEST(HostConfigDecoder, RefusesOtherShapes) {
  // Wrong shapes, including an extra type member and a string where the list belongs, are Schema
  // errors. Trailing bytes, a byte-order mark and a duplicate deviceName are Json errors, as for
  // messages.
  const struct {
    std::string text;
    DecodeError error;
  } cases[] = {
      {"[" + HOST_CONFIG + "]", DecodeError::Schema},
      {R"({"type":"config",)" + HOST_CONFIG.substr(1), DecodeError::Schema},
      {R"({"allowedExtensionIds":"abc","targetDeviceId":"t","targetIdentityFingerprint":"f","deviceName":"d"})",
       DecodeError::Schema},
      {HOST_CONFIG + " x", DecodeError::Json},
      {"\xEF\xBB\xBF" + HOST_CONFIG, DecodeError::Json},
      {R"({"deviceName":"a","deviceName":"b",)" + HOST_CONFIG.substr(1), DecodeError::Json},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto config = decode_host_config(c.text);
    ASSERT_FALSE(config.ok());
    // Each case must fail with its exact category, not just fail.
    EXPECT_EQ(config.error(), c.error);
  }
  // Trailing line breaks are fine in the file, as in messages.
  EXPECT_TRUE(decode_host_config(HOST_CONFIG + "\r\n").ok());
}

}  // namespace
}  // namespace tandomar::native_protocol
