/*
 * Checks that encode_outgoing_message and encode_control_message produce exact JSON text for agent
 * replies and control events, and that both refuse text that is not valid UTF-8 with
 * EncodeError::InvalidText. The two encoded helpers unwrap each result, so a failed encode is
 * reported and then compared as an empty string. Reply tests fix member order, the null and
 * empty-list forms for absent session data, and minimal escaping. Control tests fix tag-first
 * order, shortest float text with null for non-finite values, a round trip through
 * decode_incoming_message, and byte lengths at a size boundary.
 */
#include "native_protocol/message_encoder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "native_protocol/message_decoder.h"

namespace tandomar::native_protocol {
namespace {

using namespace std::string_literals;

// Returns the encoded text, or records a non-fatal failure and returns an empty string, so the
// caller's EXPECT_EQ also fails instead of reading a value from an error result.
std::string encoded(const OutgoingMessage& message) {
  const auto text = encode_outgoing_message(message);
  EXPECT_TRUE(text.ok());
  return text.ok() ? *text : std::string();
}

// Same unwrapping for control events, which go through encode_control_message rather than the
// reply path.
std::string encoded(const ControlMessage& control) {
  const auto text = encode_control_message(control);
  EXPECT_TRUE(text.ok());
  return text.ok() ? *text : std::string();
}

// A NativeResponse built from a string gives the failure form, as the "ok":false output below
// shows; one built from a NativeCommandStatus gives the success form.
NativeResponse failure(std::string sentence) { return NativeResponse{"req", std::move(sentence)}; }

// ---- Replies ------------------------------------------------------------

TEST(MessageEncoder, WritesHandshakeRepliesByteForByte) {
  // The expected text fixes member order: v first, then type and requestId, then the challenges
  // and origin in the order they are constructed.
  EXPECT_EQ(encoded(HelloAckMessage{"0123456789abcdef0123456789abcdef", "ext-challenge",
                                    "agent-challenge", "chrome-extension://abc/"}),
            R"({"v":1,"type":"hello-ack","requestId":"0123456789abcdef0123456789abcdef",)"
            R"("extensionChallenge":"ext-challenge","agentChallenge":"agent-challenge",)"
            R"("origin":"chrome-extension://abc/"})");
  EXPECT_EQ(encoded(ReadyMessage{"r1", "a1"}),
            R"({"v":1,"type":"ready","requestId":"r1","agentChallenge":"a1"})");
}

// Session fields left unset are written as JSON null, and an empty permission set as [], rather
// than being omitted.
TEST(MessageEncoder, WritesASuccessResponseWithoutASessionAsNullsAndAnEmptyList) {
  NativeCommandStatus status;
  status.connected = true;
  status.paused = false;
  status.agent_version = "1.0.0";
  status.device_name = "Front desk";
  status.devices = {DeviceEntry{"dev-1", "Front desk"}};
  EXPECT_EQ(encoded(NativeResponse{"r2", status}),
            R"({"v":1,"type":"response","requestId":"r2","ok":true,"status":{)"
            R"("connected":true,"paused":false,"agentVersion":"1.0.0","deviceName":"Front desk",)"
            R"("activeSessionId":null,"activeSite":null,"sessionMode":null,)"
            R"("grantedPermissions":[],"devices":[{"id":"dev-1","name":"Front desk"}]}})");
}

TEST(MessageEncoder, WritesASuccessResponseWithASession) {
  NativeCommandStatus status;
  status.connected = true;
  status.paused = true;
  status.agent_version = "2.1";
  status.device_name = "Lab";
  status.active_session_id = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";
  status.active_site = "https://connect.tandomar.example";
  status.session_mode = "control";
  // The expected list keeps the order given here, SEND_POINTER before VIEW_SCREEN before
  // REVERSE_SHARE, not alphabetical order.
  status.granted_permissions = {PermissionName::SendPointer, PermissionName::ViewScreen,
                                PermissionName::ReverseShare};
  EXPECT_EQ(
      encoded(NativeResponse{"r3", status}),
      R"({"v":1,"type":"response","requestId":"r3","ok":true,"status":{)"
      R"("connected":true,"paused":true,"agentVersion":"2.1","deviceName":"Lab",)"
      R"("activeSessionId":"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b",)"
      R"("activeSite":"https://connect.tandomar.example","sessionMode":"control",)"
      R"("grantedPermissions":["SEND_POINTER","VIEW_SCREEN","REVERSE_SHARE"],"devices":[]}})");
}

TEST(MessageEncoder, WritesAFailureResponseWithItsSentence) {
  EXPECT_EQ(encoded(failure("The control message is invalid.")),
            R"({"v":1,"type":"response","requestId":"req","ok":false,)"
            R"("error":"The control message is invalid."})");
}

TEST(MessageEncoder, EscapesOnlyWhatJsonRequires) {
  // The NUL case uses the s suffix so the string holds one zero byte; a plain literal would
  // convert to an empty std::string.
  const struct {
    const char* label;
    std::string raw;
    std::string written;
  } cases[] = {
      {"quotation mark", "a\"b", R"(a\"b)"},
      {"reverse solidus", "a\\b", R"(a\\b)"},
      {"solidus", "a/b", "a/b"},
      {"backspace", "\b", R"(\b)"},
      {"tab", "\t", R"(\t)"},
      {"line feed", "\n", R"(\n)"},
      {"form feed", "\f", R"(\f)"},
      {"carriage return", "\r", R"(\r)"},
      {"NUL", "\0"s, R"(\u0000)"},
      {"U+0001", "\x01", R"(\u0001)"},
      {"vertical tab", "\v", R"(\u000b)"},
      {"U+001B", "\x1b", R"(\u001b)"},
      {"U+001F", "\x1f", R"(\u001f)"},
      {"space", " ", " "},
      {"U+007F", "\x7f", "\x7f"},
      {"U+0085", "\xC2\x85", "\xC2\x85"},
      {"e acute", "\xC3\xA9", "\xC3\xA9"},
      {"U+2028", "\xE2\x80\xA8", "\xE2\x80\xA8"},
      {"U+FEFF", "\xEF\xBB\xBF", "\xEF\xBB\xBF"},
      {"emoji", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"mixed", "\"x\"\n\x7f\\",
       R"(\"x\"\n)"
       "\x7f"
       R"(\\)"},
  };
  // Each raw string is put in the error member of a failure response, so the surrounding text
  // stays fixed and only the escaped sentence varies.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(
        encoded(failure(c.raw)),
        R"({"v":1,"type":"response","requestId":"req","ok":false,"error":")" + c.written + "\"}");
  }
}

// Each of the six sequences must be refused in every string member of every reply kind. They cover
// a stray byte, truncation, an overlong form, an encoded surrogate, a code point past U+10FFFF and
// a lone continuation byte.
TEST(MessageEncoder, RefusesTextThatIsNotUtf8InAnyMember) {
  const std::string invalid_texts[] = {
      "\xFF",              // never valid
      "ab\xC3",            // truncated sequence
      "\xC0\xAF",          // overlong "/"
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\x80",              // lone continuation byte
  };
  using Setter = std::function<OutgoingMessage(const std::string&)>;
  // Builds a setter for one status field. It starts from a status holding one device, so that
  // devices[0] exists for the device setters, applies the write and wraps the status in a success
  // response.
  const auto status_with = [](auto set) {
    return [set](const std::string& text) -> OutgoingMessage {
      NativeCommandStatus status;
      status.devices = {DeviceEntry{"id", "name"}};
      set(status, text);
      return NativeResponse{"r", status};
    };
  };
  // clang-format off
  const std::vector<std::pair<const char*, Setter>> members = {
      {"hello-ack requestId", [](const std::string& t) { return HelloAckMessage{t, "e", "a", "o"}; }},
      {"hello-ack extensionChallenge", [](const std::string& t) { return HelloAckMessage{"r", t, "a", "o"}; }},
      {"hello-ack agentChallenge", [](const std::string& t) { return HelloAckMessage{"r", "e", t, "o"}; }},
      {"hello-ack origin", [](const std::string& t) { return HelloAckMessage{"r", "e", "a", t}; }},
      {"ready requestId", [](const std::string& t) { return ReadyMessage{t, "a"}; }},
      {"ready agentChallenge", [](const std::string& t) { return ReadyMessage{"r", t}; }},
      {"response requestId", [](const std::string& t) { return NativeResponse{t, "Sentence."s}; }},
      {"response error", [](const std::string& t) { return NativeResponse{"r", t}; }},
      {"agentVersion", status_with([](NativeCommandStatus& s, const std::string& t) { s.agent_version = t; })},
      {"deviceName", status_with([](NativeCommandStatus& s, const std::string& t) { s.device_name = t; })},
      {"activeSessionId",
       status_with([](NativeCommandStatus& s, const std::string& t) { s.active_session_id = t; })},
      {"activeSite", status_with([](NativeCommandStatus& s, const std::string& t) { s.active_site = t; })},
      {"sessionMode", status_with([](NativeCommandStatus& s, const std::string& t) { s.session_mode = t; })},
      {"device id", status_with([](NativeCommandStatus& s, const std::string& t) { s.devices[0].id = t; })},
      {"device name",
       status_with([](NativeCommandStatus& s, const std::string& t) { s.devices[0].name = t; })},
  };
  // clang-format on
  for (const auto& [member, make] : members) {
    SCOPED_TRACE(member);
    // Encoding "fine" first shows that the setter itself builds a valid message, so the failures
    // below come from the text alone.
    ASSERT_TRUE(encode_outgoing_message(make("fine")).ok());
    for (const std::string& text : invalid_texts) {
      // PrintToString shows the raw bytes in escaped form in the trace, since they are not
      // printable text.
      SCOPED_TRACE(testing::PrintToString(text));
      const auto result = encode_outgoing_message(make(text));
      // ASSERT ends the test here, so result.error() is never read from a successful result.
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), EncodeError::InvalidText);
    }
  }
}

// ---- Control events -----------------------------------------------------

TEST(ControlEncoder, WritesTheTagFirstThenTheMembersInOrder) {
  // Unlike replies, control events begin with type and then v. The cases cover uint32 maximum for
  // v and seq, int32 extremes for scroll, and a key code with a quote, backslash, newline, control
  // byte and two-byte letter, escaped as in replies.
  const struct {
    ControlMessage control;
    const char* text;
  } cases[] = {
      {PointerControl{1, 2, 0.25f, 1.0f, 3},
       R"({"type":"pointer","v":1,"seq":2,"x":0.25,"y":1,"buttons":3})"},
      {ScrollControl{1, 4294967295u, std::numeric_limits<std::int32_t>::min(),
                     std::numeric_limits<std::int32_t>::max()},
       R"({"type":"scroll","v":1,"seq":4294967295,"horizontal":-2147483648,"vertical":2147483647})"},
      {KeyTransitionControl{1, 5, "KeyA", true, 255},
       R"({"type":"key-transition","v":1,"seq":5,"code":"KeyA","down":true,"modifiers":255})"},
      {KeyTransitionControl{1, 6, "Shift\"\\\n\x01\xC3\xA9", false, 0},
       R"({"type":"key-transition","v":1,"seq":6,"code":"Shift\"\\\n\u0001)"
       "\xC3\xA9"
       R"(","down":false,"modifiers":0})"},
      {PauseInputControl{4294967295u, 7, false},
       R"({"type":"pause-input","v":4294967295,"seq":7,"paused":false})"},
      {ReleaseAllControl{1, 8}, R"({"type":"release-all","v":1,"seq":8})"},
      {StopControl{1, 0}, R"({"type":"stop","v":1,"seq":0})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(encoded(c.control), c.text);
  }
}

TEST(ControlEncoder, WritesCoordinatesInTheShortestTextOrNullWhenNotFinite) {
  // Each float is written in the shortest text that reads back to the same value. 0.1f prints as
  // 0.1 rather than its exact binary expansion, 1.0 drops its fraction, -0 keeps its sign, and
  // very large or tiny values use exponent form such as 1e+30. Infinities and NaN become null.
  constexpr float INF = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.1f, "0.1"},
      {0.3f, "0.3"},
      {1.0f, "1"},
      {0.0f, "0"},
      {-0.0f, "-0"},
      {16777216.0f, "16777216"},
      {std::nextafter(1.0f, 2.0f), "1.0000001"},
      {1e30f, "1e+30"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {INF, "null"},
      {-INF, "null"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each value is tried in x and then in y, with 0.5 in the other slot, so both members go
    // through the same formatting.
    EXPECT_EQ(encoded(PointerControl{1, 1, c.value, 0.5f, 0}),
              std::string(R"({"type":"pointer","v":1,"seq":1,"x":)") + c.text +
                  R"(,"y":0.5,"buttons":0})");
    EXPECT_EQ(encoded(PointerControl{1, 1, 0.5f, c.value, 0}),
              std::string(R"({"type":"pointer","v":1,"seq":1,"x":0.5,"y":)") + c.text +
                  R"(,"buttons":0})");
  }
}

// What the host measures is what the decoder reads back: every finite
// coordinate survives the trip bit for bit.
TEST(ControlEncoder, ReEncodedEventsDecodeToTheSameEvent) {
  // Covers both zeros, the neighbours of 1 on either side, the largest and lowest finite values,
  // the smallest normal and subnormal values, and values with no short decimal form.
  const float coordinates[] = {
      0.1f,
      -0.0f,
      0.0f,
      1.0f / 3.0f,
      std::nextafter(1.0f, 2.0f),
      std::nextafter(1.0f, 0.0f),
      std::numeric_limits<float>::max(),
      std::numeric_limits<float>::lowest(),
      std::numeric_limits<float>::min(),
      std::numeric_limits<float>::denorm_min(),
      123456.789f,
  };
  for (const float x : coordinates) {
    SCOPED_TRACE(x);
    // y is -x, so each pass also checks a negated value; for -0.0f this gives +0 in y.
    const std::string control = encoded(PointerControl{1, 42, x, -x, 7});
    // The event is placed as the control of a control command inside a command message, which is
    // the framing decode_incoming_message reads.
    const auto message = decode_incoming_message(
        R"({"type":"command","v":1,"requestId":"r","agentChallenge":"a","command":)"
        R"({"type":"control","sessionId":"s","control":)" +
        control + "}}");
    ASSERT_TRUE(message.ok()) << control;
    const auto& command = std::get<ControlCommand>(std::get<CommandMessage>(*message).command);
    const auto& pointer = std::get<PointerControl>(command.control);
    // bit_cast compares stored bits, which tells -0 from +0; float == would treat them as equal.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(pointer.x), std::bit_cast<std::uint32_t>(x));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(pointer.y), std::bit_cast<std::uint32_t>(-x));
    // Re-encoding the decoded event gives the same text, so encode and decode agree in both
    // directions.
    EXPECT_EQ(encoded(command.control), control);
  }
}

// The control handler allows 2048 bytes and refuses more; the length it
// measures includes the escapes of the key code.
TEST(ControlEncoder, KeyTransitionLengthFollowsTheCodeExactly) {
  // {"type":"key-transition","v":1,"seq":1,"code":"","down":true,"modifiers":0}
  // is 75 bytes, so a code of 1973 plain bytes makes 2048.
  constexpr std::size_t FRAME_BYTES = 75;
  // 2048 - 75 = 1973 'K' bytes put the text exactly at the limit.
  constexpr std::size_t LIMIT = 2048;
  const auto key = [](std::string code) {
    return KeyTransitionControl{1, 1, std::move(code), true, 0};
  };

  const std::string at_limit = encoded(key(std::string(LIMIT - FRAME_BYTES, 'K')));
  EXPECT_EQ(at_limit.size(), LIMIT);
  EXPECT_EQ(at_limit, R"({"type":"key-transition","v":1,"seq":1,"code":")" +
                          std::string(LIMIT - FRAME_BYTES, 'K') +
                          R"(","down":true,"modifiers":0})");
  // One more plain byte gives 2049, so the two checks sit on either side of the boundary.
  EXPECT_EQ(encoded(key(std::string(LIMIT - FRAME_BYTES + 1, 'K'))).size(), LIMIT + 1);

  // A quotation mark takes two bytes, a control character six.
  EXPECT_EQ(encoded(key("\"" + std::string(LIMIT - FRAME_BYTES - 2, 'K'))).size(), LIMIT);
  EXPECT_EQ(encoded(key("\x01" + std::string(LIMIT - FRAME_BYTES - 6, 'K'))).size(), LIMIT);
  EXPECT_EQ(encoded(key("\x01" + std::string(LIMIT - FRAME_BYTES - 5, 'K'))).size(), LIMIT + 1);
}

TEST(ControlEncoder, RefusesAKeyCodeThatIsNotUtf8) {
  // Reuses three reply-test forms: a never-valid byte, a sequence cut off at the end and an
  // encoded surrogate.
  for (const std::string code : {"\xFF", "Key\xC3", "\xED\xA0\x80"}) {
    SCOPED_TRACE(testing::PrintToString(code));
    const auto result = encode_control_message(KeyTransitionControl{1, 1, code, true, 0});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), EncodeError::InvalidText);
  }
}

}  // namespace
}  // namespace tandomar::native_protocol
