// Fuzzes the whole of verify_session_request from the JSON the extension
// sends: the input is a "session-start" command object. Its seeds carry
// tickets signed with the fuzz key, so that mutations of everything around
// the ticket (names, permissions, lease, key metadata) still meet a valid
// signature. Whatever is accepted must keep every rule.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <google/protobuf/stubs/logging.h>

#include "fuzzing/ticket_fuzz_fixture.h"
#include "fuzzing/verified_request_checks.h"
#include "native_protocol/message_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tandomar;
  // protobuf logs each string field that is not UTF-8; mutants are full of them.
  const google::protobuf::LogSilencer quiet_protobuf;
  const std::string message =
      R"({"type":"command","v":1,"requestId":"r","agentChallenge":"a","command":)" +
      std::string(reinterpret_cast<const char*>(data), size) + "}";
  const auto decoded = native_protocol::decode_incoming_message(message);
  if (!decoded) return 0;
  const auto* command = std::get_if<native_protocol::CommandMessage>(&*decoded);
  if (command == nullptr) return 0;
  const auto* request = std::get_if<native_protocol::SessionStartCommand>(&command->command);
  if (request == nullptr) return 0;
  const auto verified = fuzzing::verify_on_fuzz_device(*request);
  if (verified) fuzzing::check_verified_request(*request, *verified);
  return 0;
}
