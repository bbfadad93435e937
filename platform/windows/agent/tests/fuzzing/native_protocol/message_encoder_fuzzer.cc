// Fuzzes the writing side with the replies the host gives to the messages
// it reads. The input is an incoming payload; when it decodes, each reply
// the host could answer it with, echoing its texts, must be valid UTF-8,
// fit in one frame and read back through the strict reader with the echoed
// texts unchanged. Control events must re-encode to a fixed point.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "fuzzing/fuzz_check.h"
#include "fuzzing/json_grammar.h"
#include "native_host/handshake.h"
#include "native_host/host_errors.h"
#include "native_host/native_messaging.h"
#include "native_host/trusted_web_origin.h"
#include "native_protocol/message_decoder.h"
#include "native_protocol/message_encoder.h"
#include "native_protocol/strict_json.h"
#include "support/fake_process_services.h"

namespace {

using namespace tandomar;
using namespace tandomar::native_protocol;
using native_host::MAX_NATIVE_MESSAGE_BYTES;
using tandomar::testing::RecordingOutput;

std::optional<std::string> member_text(const JsonValue& document, std::string_view name) {
  const auto* object = std::get_if<JsonObject>(&document.data);
  if (object == nullptr) return std::nullopt;
  for (const JsonMember& member : *object) {
    const auto* text = std::get_if<std::string>(&member.value.data);
    if (member.name == name && text != nullptr) return *text;
  }
  return std::nullopt;
}

void check_reply(const OutgoingMessage& reply, const std::string& request_id) {
  const auto encoded = encode_outgoing_message(reply);
  FUZZ_CHECK(encoded.ok());  // every decoded text is valid UTF-8
  FUZZ_CHECK(fuzzing::is_utf8(*encoded));
  FUZZ_CHECK(!encoded->empty() && encoded->size() <= MAX_NATIVE_MESSAGE_BYTES);
  const auto document = read_strict_json(*encoded);
  FUZZ_CHECK(document.ok());
  FUZZ_CHECK(member_text(*document, "requestId") == request_id);

  RecordingOutput output;
  FUZZ_CHECK(native_host::write_native_message(output, reply).ok());
  FUZZ_CHECK(output.written.size() == 4 + encoded->size());
  FUZZ_CHECK(std::string_view(output.written).substr(4) == *encoded);
}

// A text that is not UTF-8 is refused before anything is written.
void check_refused_reply(const std::string& request_id) {
  const NativeResponse reply{request_id + "\xFF", std::string("Refused.")};
  FUZZ_CHECK(!encode_outgoing_message(reply).ok());
  RecordingOutput output;
  const auto written = native_host::write_native_message(output, reply);
  FUZZ_CHECK(!written.ok() &&
             written.error() == native_host::FatalError::ResponseSerializationFailed);
  FUZZ_CHECK(output.written.empty());
}

// A full status: the longest one the host can build.
NativeCommandStatus longest_status() {
  NativeCommandStatus status;
  status.connected = true;
  status.agent_version = "1.0.0";
  status.device_name = std::string(128, '"');  // escaped to twice its size
  status.active_session_id = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";
  status.active_site = std::string(native_host::TRUSTED_WEB_ORIGIN);
  status.session_mode = "control";
  for (int i = 0; i < PERMISSION_NAME_COUNT; ++i) {
    status.granted_permissions.push_back(static_cast<PermissionName>(i));
  }
  status.devices.push_back({*status.active_session_id, status.device_name});
  return status;
}

void check_replies(const HelloMessage& hello) {
  // The one configuration that admits this hello's origin, if any does.
  constexpr std::string_view PREFIX = "chrome-extension://";
  HostConfig config;
  if (hello.extension_origin.starts_with(PREFIX)) {
    config.allowed_extension_ids.push_back(hello.extension_origin.substr(PREFIX.size()));
  }
  tandomar::testing::FakeRandomSource random;
  const auto ack = native_host::answer_hello(hello, config, hello.extension_origin + "/", random);
  if (ack) check_reply(*ack, hello.request_id);
}

void check_replies(const ChallengeAckMessage& ack) {
  const auto ready = native_host::answer_challenge_ack(ack, {ack.request_id, ack.agent_challenge});
  if (ready) check_reply(*ready, ack.request_id);
}

// Every text a command can be answered with, and the longest status. A
// request identifier of the wrong form is echoed with its own text only.
// Only a command that repeats the connection's agent challenge, 32 hex
// digits, is answered at all; that length is part of why an echoed
// identifier always fits.
void check_replies(const CommandMessage& command) {
  using native_host::CommandError;
  const native_host::HandshakeReady ready{command.agent_challenge};
  if (!native_host::is_hex_token(command.agent_challenge) ||
      !native_host::check_command_freshness(command, ready)) {
    return;
  }
  check_reply(NativeResponse{command.request_id, std::string(native_host::command_error_text(
                                                     CommandError::RequestIdInvalidOrReplayed))},
              command.request_id);
  check_refused_reply(command.request_id);
  if (!native_host::is_hex_token(command.request_id)) return;
  for (int error = 0; error <= static_cast<int>(CommandError::NotificationWriteFailed); ++error) {
    const std::string text(native_host::command_error_text(static_cast<CommandError>(error)));
    check_reply(NativeResponse{command.request_id, text}, command.request_id);
  }
  check_reply(NativeResponse{command.request_id, longest_status()}, command.request_id);
}

// Re-encoding a control event gives text that decodes to an event that
// encodes to the same text. Non-finite coordinates are written as null,
// which no event decodes from.
void check_control_encoding(const ControlMessage& control) {
  const auto text = encode_control_message(control);
  FUZZ_CHECK(text.ok());
  const std::string message =
      R"({"type":"command","v":1,"requestId":"r","agentChallenge":"a","command":)"
      R"({"type":"control","sessionId":"s","control":)" +
      *text + "}}";
  const auto decoded = decode_incoming_message(message);
  const auto* pointer = std::get_if<PointerControl>(&control);
  if (pointer != nullptr && !(std::isfinite(pointer->x) && std::isfinite(pointer->y))) {
    FUZZ_CHECK(!decoded.ok());
    return;
  }
  FUZZ_CHECK(decoded.ok());
  const auto& again = std::get<ControlCommand>(std::get<CommandMessage>(*decoded).command).control;
  const auto text_again = encode_control_message(again);
  FUZZ_CHECK(text_again.ok() && *text_again == *text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reader never decodes more than one frame holds.
  if (size > MAX_NATIVE_MESSAGE_BYTES) return 0;
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  const auto message = decode_incoming_message(payload);
  if (!message) return 0;
  std::visit([](const auto& m) { check_replies(m); }, *message);
  if (const auto* command = std::get_if<CommandMessage>(&*message)) {
    if (const auto* control = std::get_if<ControlCommand>(&command->command)) {
      check_control_encoding(control->control);
    }
  }
  return 0;
}
